// The one audio output stream: PortAudio's default output device, 44100 frames per second,
// interleaved 16-bit stereo, 4410 frames (100 ms) per buffer, fed by the mixer from PortAudio's
// callback thread.
//
// Every PortAudio call but the callback runs on an output thread of its own, so that a sound
// server that hangs (frozen, or slow to answer) holds the sound and nothing else. start_portaudio
// and stop_portaudio run on the GUI thread and wait for the output thread's answer at most
// kAudioAnswerWaitMs; what has not finished by then finishes when the server answers. While
// output is wanted the output thread watches the stream: a stream that ends by itself (its
// device or sound server went away) is reopened with a backoff until it opens again. The
// player's switches stay as they are meanwhile.
//
// A machine without an output device answers at once that there is none: the start fails with
// one log line (module 802) and returns 0, and the caller switches sound off. A sound server
// that is there but does not answer is not that case: a start that has no answer within the
// wait is taken on (1) and opens when the server answers; one that fails later than
// kAudioNoOutputAnswerMs after it was asked for is an output that went away, reopened as above.
#pragma once

#include <string>

constexpr int kAudioSampleRate = 44100;
constexpr int kAudioFramesPerBuffer = 4410;

// The GUI thread's longest wait on the output thread.
constexpr int kAudioAnswerWaitMs = 300;
// A start that failed within this long of being asked for found no output to open.
constexpr int kAudioNoOutputAnswerMs = 2000;
// An output that takes no sound, or a call to it that does not return, for this long is told.
constexpr int kAudioSilenceToldMs = 5000;

// 1 output running or taken on (see above); 0 when already enabled or when there is no output
// to start (the mixer is then stopped again).
int start_portaudio();
// Starts PortAudio's own initialisation (the enumeration of every audio device, the slow part
// of opening the output) on the output thread ahead of the first start, so that it runs while
// the program does other start-up work. Afterwards PortAudio is initialised exactly as if the
// start had done all the work itself. Does nothing while a warm-up is under way. The boot calls
// it when sound or music is switched on.
void portaudio_begin_warm_up();
// Stops and closes the stream (failures logged), then stops the mixer. Waits for the close at
// most kAudioAnswerWaitMs (logged when it has to go on without).
void stop_portaudio();
// The player's wish: output started and not stopped since.
int is_audio_enabled();

// Once a second on the GUI thread (the main loop's per-second hook): what the player must be
// told about the output. kAudioOutputStopped once for each time it stops taking sound (it went
// away, takes no sound or does not answer for kAudioSilenceToldMs), with the text for the main
// display in notice; kAudioOutputNone when a start answered only after start_portaudio's wait
// that there is no output (as a failed start: sound is off, the caller switches it off);
// otherwise kAudioOutputFine. Every change is logged once.
enum { kAudioOutputFine = 0, kAudioOutputStopped = 1, kAudioOutputNone = 2 };
int audio_output_watch(std::string &notice);
// Wanted, and a stream is open: not lost, and nothing asked for is still under way.
int audio_output_is_open();
// Waits until the output thread has done what was asked last (the stream runs, is closed, or
// is being reopened); 1, or 0 after timeout_ms. For tests.
int audio_output_wait_settled(int timeout_ms);

// Steps of start_portaudio, on the output thread: opens and starts the stream and waits up to
// 1 s for the first callback. 1/0.
int vesk_portaudio_driver_start();
// Logs a PortAudio failure (code 0: a warning about what) and terminates PortAudio.
void portaudio_report_error(const char *function, const char *what, int code);

// After the disconnected screen stopped the mixer while the output kept running, the first
// sound or music of the next connection starts the mixer again. 1 when it was started.
int vesk_audio_mixer_restart_if_enabled();
