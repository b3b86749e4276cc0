// The one audio output stream: PortAudio's default output device, 44100 frames per second,
// interleaved 16-bit stereo, 4410 frames (100 ms) per buffer, fed by the mixer from PortAudio's
// callback thread.
//
// start_portaudio and stop_portaudio run on the GUI thread. A machine without an output device
// simply runs without sound: the start fails with one log line (module 802) and returns 0.
#pragma once

constexpr int kAudioSampleRate = 44100;
constexpr int kAudioFramesPerBuffer = 4410;

// 1 output running; 0 when already enabled or when the device could not be started (the mixer
// is then stopped again).
int start_portaudio();
// Starts PortAudio's own initialisation (the enumeration of every audio device, the slow part
// of opening the output) on a thread of its own, so that it runs while the program does other
// start-up work. The next start_portaudio waits for it and then finds PortAudio initialised;
// afterwards PortAudio is initialised exactly as if it had done all the work itself. Does
// nothing while a warm-up is under way. The boot calls it when sound or music is switched on;
// nothing may touch PortAudio between it and the next start_portaudio.
void portaudio_begin_warm_up();
// Stops and closes the stream (failures logged), then stops the mixer.
void stop_portaudio();
int is_audio_enabled();

// Steps of start_portaudio: opens and starts the stream and waits up to 1 s for the first
// callback. 1/0.
int vesk_portaudio_driver_start();
// Logs a PortAudio failure (code 0: a warning about what) and terminates PortAudio.
void portaudio_report_error(const char *function, const char *what, int code);

// After the disconnected screen stopped the mixer while the output kept running, the first
// sound or music of the next connection starts the mixer again. 1 when it was started.
int vesk_audio_mixer_restart_if_enabled();
