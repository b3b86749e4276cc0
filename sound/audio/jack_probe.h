// Keeps the program out of JACK's client library, whatever the machine holds.
//
// PortAudio's initialisation asks JACK for a server three times over: once for its own JACK host
// API and twice while it probes ALSA's devices, whose "jack" device (the alsa-plugins PCM) opens
// a JACK client too. Every such attempt of JACK 2's client library starts a message thread and
// waits at most a second for it to run; on a loaded machine the thread can start later than
// that, and then the library has already freed what the thread runs on: the thread crashes in
// libjack, seconds after a start-up that stalled in the audio start. A server's socket in the
// shared-memory folder says nothing of a server that answers: one that crashed leaves its socket
// behind, and any local user may make one.
//
// The client plays through ALSA's default device and never through JACK, so the program defines
// jack_client_open itself, ahead of libjack in the dynamic lookup, and it always answers that no
// server runs (JackFailure and JackServerFailed, no client), as libjack does when it finds none,
// without entering the library: PortAudio then leaves its JACK host API out and ALSA its jack
// device. Where a JACK server is the only sound server, ALSA's default device is the card the
// server holds, and the audio start fails as without a device (the card is busy: logged, and the
// sound switches go off); sound reaches such a machine only through a sound server that serves
// ALSA's default device beside JACK (PipeWire, or PulseAudio with its JACK sink).
//
// Threads: any.
#pragma once

// JACK's status bits for the answer (jack/types.h): JackFailure | JackServerFailed.
constexpr int kJackNoServerStatus = 0x01 | 0x10;

// 1 when the jack_client_open that the process's libraries find is the program's own; 0 when
// another definition stands before it (a static or reordered link, a library preloaded with its
// own): PortAudio's probes may then enter libjack.
int jack_client_open_is_the_programs();
// Says in the log which open is found, once in the process's life: the first audio start calls it.
void jack_probe_tell_once();
// For the tests: the open the libraries are supposed to find (null: the one they find), and the
// next jack_probe_tell_once says it again.
void jack_probe_suppose_found(void *found);
