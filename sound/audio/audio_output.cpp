#include "sound/audio/audio_output.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QM_LEAK_CHECKER 1
#endif
#endif

#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "foundation/thread.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/jack_probe.h"

namespace {

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The player's wish, written by the GUI thread: output on. The callback completes the stream
// when it sees 0.
std::atomic<int> audio_enabled{0};
std::atomic<int> first_callback_pending{0};
// When the callback last ran (steady clock): an output that takes no sound shows by it.
std::atomic<int64_t> last_callback_ms{0};
PaStream *audio_stream = nullptr;  // the output thread only


constexpr int kFirstCallbackPolls = 10;
constexpr int kFirstCallbackPollMs = 100;

// While a stream is open the output thread looks at it this often.
constexpr int kWatchIntervalMs = 1000;
// Reopening a lost output: the first try after this long, each next one after twice the wait
// before it, never longer apart than the longest.
constexpr int kReopenFirstMs = 250;
constexpr int kReopenLongestMs = 4000;

void notify(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT);
}

// ALSA writes a line to stderr for every configured device it cannot open while PortAudio
// enumerates them; a machine without sound would greet the player with a screenful. Failures
// that matter reach us as PortAudio error codes and are logged from there.
void quiet_alsa_errors(const char *, int, const char *, int, const char *, ...) {}

int stream_callback(const void *, void *output, unsigned long frame_count,
                    const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *) {
  last_callback_ms.store(steady_ms(), std::memory_order_relaxed);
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

// What the GUI thread asks of the output thread, and what that answers; under the lock.
struct output_control {
  std::mutex lock;
  std::condition_variable work;      // the output thread waits here
  std::condition_variable answered;  // the GUI thread's bounded waits
  int thread_started = 0;
  // Asked by the GUI thread; want is also dropped by the output thread when a start finds no
  // output at all.
  int want = 0;
  int warm_up = 0;
  uint64_t asked = 0;    // generation of the latest start or stop
  int64_t asked_at = 0;  // when it was asked for
  // Answered by the output thread.
  uint64_t done = 0;     // the generation brought about
  int start_result = 0;  // of that generation, when a start: 0 no output
  int stream_open = 0;
  int stream_ended = 0;  // PortAudio ended the stream (its finished callback)
  int lost = 0;          // wanted, but the stream went: being reopened
  std::string lost_reason;
  std::string no_output_reason;  // why a start found no output
  int64_t busy_since = 0;        // a PortAudio call under way since (0: none)
  // The GUI thread's own: the player was told of the present outage.
  int told = 0;
};

output_control &control() {
  static output_control *c = new output_control;  // the thread outlives static destructors
  return *c;
}

// The output thread's own.
int warm_up_held = 0;      // the warm-up's PortAudio reference, given back after a start
uint64_t answering = 0;    // the start being opened, answered as soon as its stream runs
int reports_quiet = 0;     // reopening: failures are not logged one by one
std::string last_failure;  // what the last report said

// The start under way runs: the GUI thread need not wait for its first callback.
void answer_started() {
  output_control &c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.done < answering) {
    c.done = answering;
    c.start_result = 1;
    c.answered.notify_all();
  }
}

// PortAudio ended the stream: asked to (a stop) or by itself (its device or server went).
void stream_finished(void *) {
  output_control &c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  c.stream_ended = 1;
  c.work.notify_all();
}

// The warm-up's reference is given back when the start is over, whichever way it ended: after
// a failure PortAudio ends up terminated, after a success initialised once, as without it.
struct warm_up_reference {
  int held;
  ~warm_up_reference() {
    if (held) Pa_Terminate();
  }
};

// Stops and closes the stream; failures are logged unless quiet. The stream is let go of
// either way.
void close_stream(int quiet) {
  if (!audio_stream) return;
  reports_quiet = quiet;
  PaError err = Pa_StopStream(audio_stream);
  if (err != paNoError && err != paStreamIsStopped) {
    portaudio_report_error("vesk_portaudio_driver_stop", "unable to stop stream", err);
  } else {
    err = Pa_CloseStream(audio_stream);
    if (err != paNoError) portaudio_report_error("vesk_portaudio_driver_stop", "unable to close stream", err);
  }
  reports_quiet = 0;
  audio_stream = nullptr;
}

void *output_thread_main(void *);

// GUI thread, under the lock: the output thread runs from the first request on.
int ensure_output_thread(output_control &c) {
  if (!c.thread_started) c.thread_started = vesk_thread_create("audio output", output_thread_main, nullptr);
  return c.thread_started;
}

// Asks for the output on or off and waits for the answer at most kAudioAnswerWaitMs: 1 the
// output runs (or is closed), 0 a start found no output, -1 no answer in time.
int ask_output(int want) {
  output_control &c = control();
  std::unique_lock<std::mutex> hold(c.lock);
  if (!want && !c.thread_started) return 1;
  if (!ensure_output_thread(c)) {
    notify("Error in start_portaudio(), unable to start the audio output thread.", NOTIFY_SANITY);
    return 0;
  }
  c.want = want;
  const uint64_t g = ++c.asked;
  c.asked_at = steady_ms();
  c.work.notify_all();
  if (!c.answered.wait_for(hold, std::chrono::milliseconds(kAudioAnswerWaitMs), [&c, g] { return c.done >= g; }))
    return -1;
  return want ? c.start_result : 1;
}

// The output thread: every PortAudio call of the program but the callback's. It brings the
// output to what was asked last, watches the stream while it runs and reopens it with a
// backoff when it went away. It ends once the output is closed and nothing more is asked.
void *output_thread_main(void *) {
  output_control &c = control();
  std::unique_lock<std::mutex> hold(c.lock);
  int64_t reopen_wait = kReopenFirstMs;
  int64_t reopen_at = 0;
  int reopen_tries = 0;
  for (;;) {
    if (c.warm_up) {
      c.warm_up = 0;
      if (!warm_up_held && !c.stream_open) {
        c.busy_since = steady_ms();
        hold.unlock();
        PaError err;
        {
          [[maybe_unused]] library_start_allocations third_party;
          quiet_audio_libraries();
          err = Pa_Initialize();
        }
        hold.lock();
        c.busy_since = 0;
        warm_up_held = err == paNoError;
      }
      continue;
    }
    const uint64_t asked = c.asked;
    const int fresh = asked != c.done;  // a request not answered yet
    if (!c.want) {
      if (c.stream_open) {
        c.busy_since = steady_ms();
        hold.unlock();
        close_stream(0);
        hold.lock();
        c.busy_since = 0;
        c.stream_open = 0;
      }
      c.lost = 0;
      c.done = asked;
      c.answered.notify_all();
      // Nothing to hold or watch: the thread ends, and the next request starts another.
      if (c.asked == asked && !c.warm_up) {
        c.thread_started = 0;
        return nullptr;
      }
      continue;
    }
    if (c.stream_open) {
      hold.unlock();
      const int active = Pa_IsStreamActive(audio_stream) == 1;
      hold.lock();
      if (!c.stream_ended && active) {
        if (fresh) {  // a stop and a start in a row found it running
          c.done = asked;
          c.start_result = 1;
          c.answered.notify_all();
        }
        c.work.wait_for(hold, std::chrono::milliseconds(kWatchIntervalMs),
                        [&c, asked] { return c.asked != asked || c.stream_ended || c.warm_up; });
        continue;
      }
      // Ended while wanted: by itself, or by the callback of a stop that a start followed.
      c.busy_since = steady_ms();
      hold.unlock();
      close_stream(1);
      Pa_Terminate();  // the next open finds the devices afresh
      hold.lock();
      c.busy_since = 0;
      c.stream_open = 0;
      if (!fresh) {
        c.lost = 1;
        c.lost_reason = "the stream to the sound device ended by itself";  // logged as told
        reopen_wait = kReopenFirstMs;
        reopen_at = steady_ms() + reopen_wait;
        reopen_tries = 0;
      }
    }
    if (!fresh && c.lost && steady_ms() < reopen_at) {
      c.work.wait_for(hold, std::chrono::milliseconds(reopen_at - steady_ms()),
                      [&c, asked] { return c.asked != asked || c.warm_up; });
      continue;
    }
    // Open the output: a start asked for, or a reopen.
    const int64_t asked_at = c.asked_at;
    const int reopening = c.lost;
    answering = fresh ? asked : 0;
    c.busy_since = steady_ms();
    c.stream_ended = 0;
    hold.unlock();
    reports_quiet = reopening;
    const int ok = vesk_portaudio_driver_start();
    reports_quiet = 0;
    hold.lock();
    c.busy_since = 0;
    answering = 0;
    if (ok) {
      c.stream_open = 1;
      if (fresh) {
        c.done = asked;
        c.start_result = 1;
        c.answered.notify_all();
      }
      if (reopening) {
        char text[160];
        snprintf(text, sizeof text, "vesk_portaudio_driver_start() - the output is back, reopened at try %d.",
                 reopen_tries + 1);
        notify(text, NOTIFY_INFO);
      }
      c.lost = 0;
      continue;
    }
    if (fresh && !reopening && steady_ms() - asked_at <= kAudioNoOutputAnswerMs) {
      // Answered at once: there is no output to open. The wish goes, unless asked anew meanwhile.
      if (c.asked == asked) c.want = 0;
      c.no_output_reason = last_failure;
      c.done = asked;
      c.start_result = 0;
      c.answered.notify_all();
      continue;
    }
    if (fresh) {
      c.done = asked;
      c.start_result = 1;  // taken on: it opens when the output answers
      c.answered.notify_all();
    }
    if (!c.lost) {
      c.lost = 1;
      c.lost_reason = "it answered late and did not open (" + last_failure + ")";
      reopen_wait = kReopenFirstMs;
      reopen_tries = 0;
    } else {
      reopen_tries++;
      reopen_wait = std::min<int64_t>(reopen_wait * 2, kReopenLongestMs);
    }
    reopen_at = steady_ms() + reopen_wait;
  }
}

}  // namespace

void portaudio_begin_warm_up() {
  output_control &c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!ensure_output_thread(c)) return;
  c.warm_up = 1;
  c.work.notify_all();
}

void portaudio_report_error(const char *function, const char *what, int code) {
  std::string text;
  if (code != 0) {
    const char *reason = Pa_GetErrorText(PaError(code));
    last_failure = std::string(what) + ": " + (reason ? reason : "(null)");
    text = std::string("Error in ") + function + "(), '" + what + "' - err code " + std::to_string(code) +
           " '" + (reason ? reason : "(null)") + "'.";
    if (!reports_quiet) notify(text.c_str(), NOTIFY_SANITY);
  } else {
    last_failure = what;
    text = std::string("Warning in ") + function + "() - " + what + ".";
    if (!reports_quiet) notify(text.c_str(), NOTIFY_SOFTFAIL);
  }
  Pa_Terminate();
}

int vesk_portaudio_driver_start() {
  const char *self = "vesk_portaudio_driver_start";
  [[maybe_unused]] warm_up_reference warmed{warm_up_held};
  warm_up_held = 0;
  [[maybe_unused]] library_start_allocations third_party;
  quiet_audio_libraries();
  const int quiet = reports_quiet;
  // PortAudio's probes of JACK are answered by the program itself (jack_probe.h); the log says
  // once whether that holds in this process.
  if (!quiet) jack_probe_tell_once();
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
  if (!quiet) notify(text, NOTIFY_INFO);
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
  if (!quiet) notify(text, NOTIFY_INFO);
  err = Pa_OpenStream(&audio_stream, nullptr, &out, double(kAudioSampleRate), kAudioFramesPerBuffer,
                      paClipOff | paDitherOff, stream_callback, nullptr);
  if (err != paNoError) {
    audio_stream = nullptr;
    portaudio_report_error(self, "unable to open stream", err);
    return 0;
  }
  Pa_SetStreamFinishedCallback(audio_stream, stream_finished);
  first_callback_pending = 1;
  last_callback_ms = steady_ms();
  err = Pa_StartStream(audio_stream);
  if (err != paNoError) {
    first_callback_pending = 0;
    Pa_CloseStream(audio_stream);
    audio_stream = nullptr;
    portaudio_report_error(self, "unable to start stream", err);
    return 0;
  }
  answer_started();
  for (int i = 0; i < kFirstCallbackPolls && first_callback_pending; i++) vesk_sleep_ms(kFirstCallbackPollMs);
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
  const int answer = ask_output(1);
  if (answer == 0) {
    audio_enabled = 0;
    vesk_audio_mixer_stop();
    return 0;
  }
  if (answer < 0) {
    char text[200];
    snprintf(text, sizeof text,
             "start_portaudio() - the output has not answered within %d ms; it opens when its sound server answers.",
             kAudioAnswerWaitMs);
    notify(text, NOTIFY_INFO);
  }
  return 1;
}

void stop_portaudio() {
  if (!audio_enabled) notify("stop_portaudio() called, but audio not enabled.  Retrying stop.", NOTIFY_INFO);
  audio_enabled = 0;
  if (ask_output(0) < 0) {
    char text[200];
    snprintf(text, sizeof text,
             "stop_portaudio() - the output has not closed within %d ms; it closes when its sound server answers.",
             kAudioAnswerWaitMs);
    notify(text, NOTIFY_INFO);
  }
  vesk_audio_mixer_stop();
}

int is_audio_enabled() { return audio_enabled; }

int audio_output_watch(std::string &notice) {
  output_control &c = control();
  const int64_t now = steady_ms();
  const int64_t silent = now - last_callback_ms.load(std::memory_order_relaxed);
  if (!audio_enabled) {
    c.told = 0;
    return kAudioOutputFine;
  }
  std::string trouble;
  std::string no_output;
  int start_failed = 0;
  int healthy = 0;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    const std::string seconds = std::to_string(kAudioSilenceToldMs / 1000);
    if (!c.want) {
      // The output thread gave up a start that answered after the wait: there is no output.
      start_failed = 1;
      no_output = c.no_output_reason;
    } else if (c.lost) {
      trouble = c.lost_reason;
    } else if (c.busy_since && now - c.busy_since > kAudioSilenceToldMs) {
      trouble = "its sound server has not answered for " + seconds + " seconds";
    } else if (c.stream_open && silent > kAudioSilenceToldMs) {
      trouble = "its sound server has taken no sound for " + seconds + " seconds";
    }
    healthy = c.stream_open && !c.lost && silent <= kAudioSilenceToldMs;
  }
  if (start_failed) {
    notify(("Warning in start_portaudio() - no output to open: " + no_output + ".").c_str(), NOTIFY_SOFTFAIL);
    audio_enabled = 0;
    c.told = 0;
    vesk_audio_mixer_stop();
    return kAudioOutputNone;
  }
  if (!trouble.empty() && !c.told) {
    c.told = 1;
    notify(("Warning in audio_output_watch() - the output stopped: " + trouble + ".").c_str(), NOTIFY_SOFTFAIL);
    notice = "Sound output lost: " + trouble + ". Sounds and music return by themselves once it answers again.";
    return kAudioOutputStopped;
  }
  if (c.told && healthy) {
    c.told = 0;
    notify("audio_output_watch() - the output takes sound again.", NOTIFY_INFO);
  }
  return kAudioOutputFine;
}

int audio_output_is_open() {
  output_control &c = control();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.want && c.stream_open && !c.lost && c.done == c.asked && !c.busy_since;
}

int audio_output_wait_settled(int timeout_ms) {
  output_control &c = control();
  std::unique_lock<std::mutex> hold(c.lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (c.done == c.asked && !c.busy_since && !c.warm_up && (!c.want || c.stream_open || c.lost)) return 1;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    hold.unlock();
    vesk_sleep_ms(10);
    hold.lock();
  }
}

int vesk_audio_mixer_restart_if_enabled() {
  if (!audio_enabled || vesk_audio_mixer_is_running()) return 0;
  vesk_audio_mixer_start();
  return 1;
}
