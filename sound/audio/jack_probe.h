// Keeps the audio start out of JACK's client library while no JACK server is running.
//
// PortAudio's initialisation asks JACK for a server three times over: once for its own JACK host
// API and twice while it probes ALSA's devices, whose "jack" device (the alsa-plugins PCM) opens
// a JACK client too. Every such attempt of JACK 2's client library starts a message thread and
// waits at most a second for it to run; on a loaded machine (two clients starting under the
// sanitizers on two busy cores) the thread can start later than that, and then the library has
// already freed what the thread runs on: the thread crashes in libjack (a SIGSEGV seconds after
// a start-up that stalled in vesk_portaudio_driver_start and found no device). The attempts
// start no server (all three ask with JackNoStartServer), and none can succeed without one.
//
// So the program defines jack_client_open itself, ahead of libjack in the dynamic lookup: while
// no JACK server is running it answers at once that there is none (JackFailure and
// JackServerFailed, no client), as libjack would, without entering the library; PortAudio then
// leaves its JACK host API out and ALSA its jack device, exactly as they do after libjack's own
// refusal. While a server may be running (a JACK server's socket is in the shared-memory folder)
// or the library is another JACK implementation (PipeWire's), the call goes on to the library
// unchanged. The client plays through ALSA's default device either way.
//
// Threads: any.
#pragma once

// The folder a JACK server makes its sockets in (JACK's shared-memory folder on Linux).
constexpr const char *kJackServerFolder = "/dev/shm";

// 1 when a JACK server may be running: a socket whose name begins "jack_" (JACK 2), or a folder
// whose name begins "jack-" (JACK 1's per-user folder), in folder; 0 when there is surely none
// (nothing of the kind, or no such folder).
int jack_server_may_be_running(const char *folder = kJackServerFolder);

// 1 when jack_client_open goes on to the JACK library: a server may be running, or the library
// that defines it after this program is not JACK's own (PipeWire's stands in for it).
int jack_client_open_reaches_library();
