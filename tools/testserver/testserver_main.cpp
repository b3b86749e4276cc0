// quellmoor-testserver: a game server for tests and demonstrations, on loopback only.
//
//   quellmoor-testserver [--port N] [--port-file FILE] [--record FILE] [--script FILE]
//                        [--fault MODE] [--once] [--max-seconds S] [--record-delay S]
//   quellmoor-testserver --print-script FILE
//
// Keys come from the key directory (QUELLMOOR_KEY_DIR; the key tool makes one). Every packet a
// client sends is recorded as one line "packet service=... type=... <fields> payload=<hex>";
// lines starting with '#' tell what happened to the connections. Fault modes: ignore-pings,
// unsigned-key, client-key, noauth, wrong-type, unknown-service, corrupt-block, close-abruptly.
// --record-delay writes each record line S seconds after what it tells (the record lags, as
// behind a slow client). --print-script checks a session script and prints each step with its
// payload in hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "net/crash_report.h"
#include "net/server_main_app_hooks.h"
#include "test_server.h"
#include "wire_fields.h"

void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}
void app_hook_pre_startup(int, char **) {}
void app_hook_startup() { crash_report_set_section("test server"); }
void app_hook_main_loop_start() {}
void app_hook_after_command_parsing() {}
void app_hook_per_second() {}
void app_hook_stall_select() {}
int app_hook_exit_code() { return 0; }
void app_hook_print_crash_info() { crash_report_write_info(); }
void app_hook_crash_dump(int) {}
void app_hook_watchdog_tick() { crash_report_watchdog_tick(); }
void app_hook_stall_report(double seconds) { crash_report_stall_report(seconds); }

namespace {

int usage() {
  fprintf(stderr,
          "usage: quellmoor-testserver [--port N] [--port-file FILE] [--record FILE]\n"
          "                            [--script FILE] [--fault MODE] [--once] [--max-seconds S]\n"
          "                            [--record-delay S]\n"
          "       quellmoor-testserver --print-script FILE\n"
          "fault modes: ignore-pings unsigned-key client-key noauth wrong-type unknown-service\n"
          "             corrupt-block close-abruptly\n");
  return 2;
}

// One step as --print-script shows it: its line, its kind, and for a message its service, type
// and payload in hex; the steps of an answer follow it, indented.
void print_step(const script_step &step, const char *indent) {
  static const char digits[] = "0123456789abcdef";
  auto message = [&](const char *kind, const std::string &payload) {
    std::string hex;
    for (unsigned char c : payload) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    printf("%d %s%s %s %s %s\n", step.line, indent, kind, step.service.c_str(), step.type.c_str(),
           hex.c_str());
  };
  switch (step.kind) {
    case script_step::WAIT:
      printf("%d %swait %g\n", step.line, indent, step.seconds);
      break;
    case script_step::NOTE:
      printf("%d %snote %s\n", step.line, indent, step.payload.c_str());
      break;
    case script_step::CLOSE:
      printf("%d %sclose\n", step.line, indent);
      break;
    case script_step::DROP:
      printf("%d %sdrop\n", step.line, indent);
      break;
    case script_step::HOLD:
      printf("%d %shold\n", step.line, indent);
      break;
    case script_step::SEND:
      message("send", step.payload);
      break;
    case script_step::AWAIT:
      message(step.any_case ? "await-any-case" : "await", step.payload);
      break;
    case script_step::OTHERWISE:
      printf("%d %sotherwise\n", step.line, indent);
      for (const script_step &reply : step.answer) print_step(reply, "  ");
      break;
    case script_step::ANSWER:
      for (const std::string &answered : step.answered) message("answer", answered);
      for (const script_step &reply : step.answer) print_step(reply, "  ");
      break;
  }
}

int print_script(const char *path) {
  std::vector<script_step> steps;
  std::string error;
  if (!load_session_script(path, steps, error)) {
    fprintf(stderr, "quellmoor-testserver: %s\n", error.c_str());
    return 1;
  }
  for (const auto &step : steps) print_step(step, "");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  test_server_options options;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    const char *v = nullptr;
    if (arg == "--print-script") {
      if (!(v = value())) return usage();
      return print_script(v);
    } else if (arg == "--port") {
      if (!(v = value())) return usage();
      options.port = atoi(v);
    } else if (arg == "--port-file") {
      if (!(v = value())) return usage();
      options.port_file = v;
    } else if (arg == "--record") {
      if (!(v = value())) return usage();
      options.record_file = v;
    } else if (arg == "--script") {
      if (!(v = value())) return usage();
      options.script_file = v;
    } else if (arg == "--fault") {
      if (!(v = value()) || !test_server_fault_by_name(v, &options.fault)) return usage();
    } else if (arg == "--once") {
      options.once = 1;
    } else if (arg == "--max-seconds") {
      if (!(v = value())) return usage();
      options.max_seconds = atof(v);
    } else if (arg == "--record-delay") {
      char *end = nullptr;
      if (!(v = value())) return usage();
      options.record_delay = strtod(v, &end);
      if (end == v || *end || !(options.record_delay >= 0 && options.record_delay <= 60))
        return usage();
    } else {
      return usage();
    }
  }
  if (options.port < 0 || options.port > 65535) return usage();
  // The library's log goes to standard error, apart from a record on standard output. A log
  // named by a path is only ever a regular file, and /dev/stderr is a link: the log is opened on
  // standard output while standard error stands in for it.
  const int record_output = dup(1);
  dup2(2, 1);
  global_logfile.open(nullptr);
  dup2(record_output, 1);
  close(record_output);
  return run_test_server(options);
}
