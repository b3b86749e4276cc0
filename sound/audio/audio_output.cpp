#include "sound/audio/audio_output.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QM_LEAK_CHECKER 1
#endif
#endif

#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/jack_probe.h"

namespace {

// Written by the GUI thread, read by the callback.
std::atomic<int> audio_enabled{0};
std::atomic<int> first_callback_pending{0};
PaStream *audio_stream = nullptr;  // GUI thread only

constexpr int kFirstCallbackPolls = 10;
constexpr int kFirstCallbackPollMs = 100;

void notify(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT);
}

// ALSA writes a line to stderr for every configured device it cannot open while PortAudio
// enumerates them; a machine without sound would greet the player with a screenful. Failures
// that matter reach us as PortAudio error codes and are logged from there.
void quiet_alsa_errors(const char *, int, const char *, int, const char *, ...) {}

int stream_callback(const void *, void *output, unsigned long frame_count,
                    const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *) {
  if (!audio_enabled) return paComplete;
  if (first_callback_pending) {
    memset(output, 0, frame_count * 4);
    first_callback_pending = 0;
    return paContinue;
  }
  vesk_audio_mixer_mix_buffer(static_cast<int16_t *>(output), frame_count);
  return audio_enabled ? paContinue : paComplete;
}

// ALSA loads its plugins while PortAudio starts and unloads them again in Pa_Terminate; what a
// plugin's initialiser allocated then looks leaked to the sanitizer build's leak checker, with no
// frame of ours to tell it apart. Allocations on this thread are not checked while one of these
// lives; other builds ignore it.
struct library_start_allocations {
#if QM_LEAK_CHECKER
  library_start_allocations() { __lsan_disable(); }
  ~library_start_allocations() { __lsan_enable(); }
#endif
};

void quiet_audio_libraries() { snd_lib_error_set_handler(quiet_alsa_errors); }

// The warm-up thread's result, handed to the GUI thread under the lock.
struct warm_up_state {
  std::mutex lock;
  std::condition_variable finished;
  int started = 0;  // GUI thread only: a warm-up runs or waits to be taken up
  int done = 0;
  int holds_reference = 0;  // its Pa_Initialize succeeded: one reference to give back
};

warm_up_state &warm_up() {
  static warm_up_state *state = new warm_up_state;  // the thread may outlive static destructors
  return *state;
}

// Waits for a warm-up under way. 1 when it left a PortAudio reference, which the caller now
// owns.
int finish_warm_up() {
  warm_up_state &w = warm_up();
  if (!w.started) return 0;
  std::unique_lock<std::mutex> hold(w.lock);
  w.finished.wait(hold, [&w] { return w.done != 0; });
  int held = w.holds_reference;
  w.holds_reference = 0;
  w.done = 0;
  w.started = 0;
  return held;
}

// The warm-up's reference is given back when the start is over, whichever way it ended: after
// a failure PortAudio ends up terminated, after a success initialised once, as without it.
struct warm_up_reference {
  int held;
  ~warm_up_reference() {
    if (held) Pa_Terminate();
  }
};

}  // namespace

void portaudio_begin_warm_up() {
  warm_up_state &w = warm_up();
  if (w.started) return;
  w.started = 1;
  std::thread([] {
    PaError err;
    {
      [[maybe_unused]] library_start_allocations third_party;
      quiet_audio_libraries();
      err = Pa_Initialize();
    }
    warm_up_state &state = warm_up();
    std::lock_guard<std::mutex> hold(state.lock);
    state.holds_reference = err == paNoError;
    state.done = 1;
    state.finished.notify_all();
  }).detach();
}

void portaudio_report_error(const char *function, const char *what, int code) {
  std::string text;
  if (code != 0) {
    const char *reason = Pa_GetErrorText(PaError(code));
    text = std::string("Error in ") + function + "(), '" + what + "' - err code " + std::to_string(code) +
           " '" + (reason ? reason : "(null)") + "'.";
    notify(text.c_str(), NOTIFY_SANITY);
  } else {
    text = std::string("Warning in ") + function + "() - " + what + ".";
    notify(text.c_str(), NOTIFY_SOFTFAIL);
  }
  Pa_Terminate();
}

int vesk_portaudio_driver_start() {
  const char *self = "vesk_portaudio_driver_start";
  [[maybe_unused]] warm_up_reference warmed{finish_warm_up()};
  [[maybe_unused]] library_start_allocations third_party;
  quiet_audio_libraries();
  // PortAudio's probes of JACK are answered by the program itself (jack_probe.h).
  if (jack_client_open_is_the_programs())
    notify("vesk_portaudio_driver_start() - JACK is not used: the output is ALSA's default device.",
           NOTIFY_INFO);
  else
    notify("Warning in vesk_portaudio_driver_start() - JACK's own client open stands before the "
           "program's: JACK may be probed.",
           NOTIFY_SOFTFAIL);
  PaError err = Pa_Initialize();
  if (err != paNoError) {
    portaudio_report_error(self, "unable to initialize", err);
    return 0;
  }
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) {
    portaudio_report_error(self, "no device available", 0);
    return 0;
  }
  char text[200];
  snprintf(text, sizeof text, "vesk_portaudio_driver_start() - got audio device index %d.", device);
  notify(text, NOTIFY_INFO);
  const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
  if (!info) {
    portaudio_report_error(self, "bad device index", 0);
    return 0;
  }
  PaStreamParameters out{};
  out.device = device;
  out.channelCount = 2;
  out.sampleFormat = paInt16;
  out.suggestedLatency = info->defaultLowOutputLatency;
  out.hostApiSpecificStreamInfo = nullptr;
  snprintf(text, sizeof text, "Requested output latency = %.4f seconds, %d frames per buffer.",
           out.suggestedLatency, kAudioFramesPerBuffer);
  notify(text, NOTIFY_INFO);
  err = Pa_OpenStream(&audio_stream, nullptr, &out, double(kAudioSampleRate), kAudioFramesPerBuffer,
                      paClipOff | paDitherOff, stream_callback, nullptr);
  if (err != paNoError) {
    audio_stream = nullptr;
    portaudio_report_error(self, "unable to open stream", err);
    return 0;
  }
  first_callback_pending = 1;
  err = Pa_StartStream(audio_stream);
  if (err != paNoError) {
    first_callback_pending = 0;
    Pa_CloseStream(audio_stream);
    audio_stream = nullptr;
    portaudio_report_error(self, "unable to start stream", err);
    return 0;
  }
  for (int i = 0; i < kFirstCallbackPolls && first_callback_pending; i++)
    vesk_sleep_ms(kFirstCallbackPollMs);
  if (first_callback_pending) {
    notify("Error in start_portaudio(), interrupt handler did not start?  Continuing anyway.", NOTIFY_SANITY);
    first_callback_pending = 0;
  }
  return 1;
}

int start_portaudio() {
  if (audio_enabled) {
    notify("Error in start_portaudio(), audio already enabled.", NOTIFY_SANITY);
    return 0;
  }
  vesk_audio_mixer_start();
  audio_enabled = 1;
  audio_enabled = vesk_portaudio_driver_start();
  if (!audio_enabled) {
    audio_stream = nullptr;
    vesk_audio_mixer_stop();
  }
  return audio_enabled;
}

void stop_portaudio() {
  if (!audio_enabled) notify("stop_portaudio() called, but audio not enabled.  Retrying stop.", NOTIFY_INFO);
  audio_enabled = 0;
  if (audio_stream) {
    PaError err = Pa_StopStream(audio_stream);
    if (err != paNoError) {
      portaudio_report_error("vesk_portaudio_driver_stop", "unable to stop stream", err);
    } else {
      err = Pa_CloseStream(audio_stream);
      if (err != paNoError)
        portaudio_report_error("vesk_portaudio_driver_stop", "unable to close stream", err);
      else
        audio_stream = nullptr;
    }
  }
  vesk_audio_mixer_stop();
}

int is_audio_enabled() { return audio_enabled; }

int vesk_audio_mixer_restart_if_enabled() {
  if (!audio_enabled || vesk_audio_mixer_is_running()) return 0;
  vesk_audio_mixer_start();
  return 1;
}
