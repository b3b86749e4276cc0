#include "tests/sound/sound_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/string_buffer.h"
#include "sound/audio/oggdec_stream.h"
#include "tests/support/test_deadline.h"

namespace {

constexpr const char *kHelperLifetime = "120";

void remove_tree(const std::string &path) {
  if (path.empty()) return;
  run_program({"rm", "-rf", path});
}

pid_t spawn(const std::vector<std::string> &argv, const std::string &out_path, const std::string &err_path) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.empty() ? "/dev/null" : err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open("/dev/null", O_RDONLY);
  if (out >= 0) dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  if (in >= 0) dup2(in, 0);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void end_process(pid_t &pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; i++) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

off_t file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

sound_scratch_dir::sound_scratch_dir() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-sound-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  const char *made = mkdtemp(buffer.data());
  dir = made ? made : "";
}

sound_scratch_dir::~sound_scratch_dir() { remove_tree(dir); }

int run_program(const std::vector<std::string> &argv, const std::string &out_path) {
  pid_t pid = spawn(argv, out_path, "");
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int make_ogg(const std::string &path, int rate, int channels, double seconds,
             const std::vector<std::string> &synth, int quality) {
  std::string wav = path + ".wav";
  // Repeatable (-R): a noise is the same noise in every run, so a case that fails fails again.
  std::vector<std::string> argv = {"sox", "-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                   "-b", "16", wav, "synth", std::to_string(seconds)};
  argv.insert(argv.end(), synth.begin(), synth.end());
  if (run_program(argv) != 0) return 0;
  int ok = run_program({"oggenc", "-Q", "-q", std::to_string(quality), "-o", path, wav}) == 0;
  unlink(wav.c_str());
  return ok;
}

std::vector<int16_t> read_samples(const std::string &path) {
  std::string bytes = read_bytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  return samples;
}

std::vector<int16_t> oggdec_samples(const std::string &path) {
  std::string raw = path + ".raw";
  if (run_program({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw, path}) != 0) return {};
  std::vector<int16_t> samples = read_samples(raw);
  unlink(raw.c_str());
  return samples;
}

std::vector<int16_t> stereo_decode(const std::string &path) {
  vesk_oggdec_stream stream;
  vesk_fixed_string error;
  std::vector<int16_t> all;
  if (!stream.open(path.c_str(), error)) return all;
  int16_t piece[4096];
  while (int n = stream.read_stereo(piece, 4096)) all.insert(all.end(), piece, piece + n);
  return all;
}

void write_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int max_sample_difference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

working_directory::working_directory(const std::string &path) {
  char here[4096];
  if (!getcwd(here, sizeof here)) return;
  saved = here;
  changed = chdir(path.c_str()) == 0;
}

working_directory::~working_directory() {
  if (changed && chdir(saved.c_str()) != 0) perror("working_directory");
}

int64_t find_samples(const std::vector<int16_t> &hay, const std::vector<int16_t> &needle) {
  if (needle.empty() || hay.size() < needle.size()) return -1;
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? -1 : int64_t(it - hay.begin());
}

private_pulseaudio::private_pulseaudio() {
  const std::string dir = scratch.path();
  const std::string runtime = dir + "/runtime";
  mkdir(runtime.c_str(), 0700);
  mkdir((dir + "/home").c_str(), 0700);
  write_bytes(dir + "/client.conf", "autospawn = no\n");
  const std::string socket = runtime + "/native";
  const std::pair<const char *, std::string> env[] = {
      {"XDG_RUNTIME_DIR", runtime},
      {"PULSE_RUNTIME_PATH", runtime + "/pulse"},
      {"PULSE_STATE_PATH", dir + "/state"},
      {"PULSE_CLIENTCONFIG", dir + "/client.conf"},
      {"PULSE_SERVER", "unix:" + socket},
      {"PULSE_COOKIE", dir + "/cookie"},
      {"HOME", dir + "/home"},
  };
  for (const auto &e : env) {
    const char *old = getenv(e.first);
    saved_env.emplace_back(e.first, old ? std::string("=") + old : std::string());
    setenv(e.first, e.second.c_str(), 1);
  }
  start_server();
}

int private_pulseaudio::start_server() {
  const std::string dir = scratch.path();
  const std::string socket = dir + "/runtime/native";
  // Each helper ends by itself should this process die before its destructor runs.
  server = spawn({"timeout", kHelperLifetime, "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--system=no", "--disable-shm=yes", "--log-target=stderr",
                  "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                  "-L", "module-null-sink sink_name=qmsink rate=44100 format=s16le channels=2",
                  "-L", "module-always-sink"},
                 "", dir + "/pulseaudio.log");
  is_ready = 0;
  for (test_deadline limit; server > 0 && !limit.passed();) {
    if (run_program({"pactl", "info"}) == 0) {
      is_ready = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return is_ready;
}

pid_t private_pulseaudio::server_process() const {
  if (server <= 0) return 0;
  std::string children = read_bytes("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
  return pid_t(atoi(children.c_str()));
}

int private_pulseaudio::freeze() {
  const pid_t pid = server_process();
  if (pid <= 0 || kill(pid, SIGSTOP) != 0) return 0;
  frozen = pid;
  // Stopped once the system says so: from then on it answers nothing.
  for (test_deadline limit; !limit.passed();) {
    std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    if (at != std::string::npos && at + 2 < stat.size() && stat[at + 2] == 'T') return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

void private_pulseaudio::thaw() {
  if (frozen > 0) kill(frozen, SIGCONT);
  frozen = 0;
}

void private_pulseaudio::kill_server() {
  thaw();
  const pid_t pid = server_process();
  if (pid > 0) kill(pid, SIGKILL);
  end_process(recorder);
  end_process(server);
  is_ready = 0;
}

private_pulseaudio::~private_pulseaudio() {
  thaw();
  end_process(recorder);
  end_process(server);
  for (const auto &e : saved_env) {
    if (e.second.empty())
      unsetenv(e.first.c_str());
    else
      setenv(e.first.c_str(), e.second.c_str() + 1, 1);
  }
}

int private_pulseaudio::start_recording() {
  end_process(recorder);
  const std::string raw = scratch.file("recording.raw");
  recorder = spawn({"timeout", kHelperLifetime, "parec", "-d", "qmsink.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw",
                    "--latency-msec=20"},
                   raw, "");
  // The monitor of a null sink delivers silence from the start, so growth means it records.
  for (test_deadline limit; !limit.passed();) {
    if (file_size(raw) > 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return 0;
}

std::vector<int16_t> private_pulseaudio::stop_recording() {
  end_process(recorder);
  return read_samples(scratch.file("recording.raw"));
}

int private_pulseaudio::wait_for_samples(const std::vector<int16_t> &needle, int timeout_ms,
                                         const std::function<void()> &each_poll) {
  for (test_deadline limit(timeout_ms); !limit.passed();) {
    if (each_poll) each_poll();
    if (find_samples(read_samples(scratch.file("recording.raw")), needle) >= 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

no_audio_devices::no_audio_devices() {
  const char *old = getenv("ALSA_CONFIG_PATH");
  had = old != nullptr;
  if (old) saved = old;
  // Only a default device on a card that no machine has: PortAudio finds no output.
  write_bytes(scratch.file("no-cards.conf"),
              "pcm.!default { type hw card 99 device 0 }\nctl.!default { type hw card 99 }\n");
  setenv("ALSA_CONFIG_PATH", scratch.file("no-cards.conf").c_str(), 1);
}

no_audio_devices::~no_audio_devices() {
  if (had)
    setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
  else
    unsetenv("ALSA_CONFIG_PATH");
}
