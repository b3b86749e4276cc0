/*
 * Starts named child processes and follows each through a fixed table until its end is reported.
 * start_forked_process claims a slot and forks; child_handler, on SIGCHLD, stores the exit status
 * in the slot and raises children_changed; server_reap_children, in normal code, writes the report
 * and frees the slot. A non-empty name marks a slot as taken, and an exit_code of -1 in a taken
 * slot means that the child still runs. The handler leaves the reports to the main loop, since
 * snprintf does not belong in a signal handler.
 */
#include "net/forked_process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "foundation/text_copy.h"

// Set by the foundation's system() wrapper while it waits for its child; such children are not ours.
extern int system_call_running __attribute__((weak));

namespace {

// The symbol is weak, so its address is null when no definition is linked; the address test must
// come before the value is read.
bool in_system_call() { return &system_call_running != nullptr && system_call_running; }

forked_process table[FORKED_PROCESS_SLOTS];
std::atomic<int> children_changed{0};

// Static storage starts as zeros, and an exit_code of 0 would read as a finished child, so the
// slots are set to -1 before main runs.
struct table_initialiser {
  table_initialiser() {
    for (forked_process &slot : table) {
      slot.process_id = 0;
      slot.exit_code = -1;
      slot.signal = 0;
      slot.name[0] = 0;
    }
  }
} initialise_table;

void notify_core(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }

void free_slot(forked_process &slot) {
  slot.process_id = 0;
  slot.exit_code = -1;
  slot.signal = 0;
  slot.name[0] = 0;
}

void write_error_tail(int saved_errno, int status) {
  logfile_write(", errno was ");
  logfile_write_int(saved_errno);
  logfile_write(", status was ");
  logfile_write_int(status);
  logfile_write(".\n");
}

}  // namespace

int forked_process_name_in_use(const char *name) {
  if (!name) name = "(unknown)";
  for (forked_process &slot : table)
    if (slot.name[0] && std::strcmp(slot.name, name) == 0) return 1;
  return 0;
}

// Points into the table itself: once server_reap_children frees the slot, the caller sees an empty
// name there.
forked_process *forked_process_slot(int index) {
  if (index < 0 || index >= FORKED_PROCESS_SLOTS || !table[index].name[0]) return nullptr;
  return &table[index];
}

// Children that have ended but are not yet reported still count, as their names are still set.
int forked_process_count() {
  int count = 0;
  for (forked_process &slot : table)
    if (slot.name[0]) count++;
  return count;
}

int start_forked_process(const char *name) {
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
  // and could write it a second time.
  std::fflush(nullptr);
  if (!name) name = "(unknown)";
  // A name stays taken until server_reap_children frees its slot, not just until the child ends.
  // Null names share "(unknown)", so two unnamed children cannot be in the table together.
  if (forked_process_name_in_use(name)) {
    notify_core("Error in start_forked_process(), fork already in progress.  Process name was:", NOTIFY_HARDFAIL);
    notify_core(name, NOTIFY_HARDFAIL);
    return -1;
  }
  forked_process *slot = nullptr;
  for (forked_process &candidate : table)
    if (!candidate.name[0]) {
      slot = &candidate;
      break;
    }
  if (!slot) {
    notify_core("Error in start_forked_process(), out of available process fork slots?  Process name was:",
                NOTIFY_HARDFAIL);
    notify_core(name, NOTIFY_HARDFAIL);
    return -1;
  }
  slot->exit_code = -1;
  safe_strcpy(slot->name, name, FORKED_PROCESS_NAME_SIZE);
  struct sigaction action {};
  action.sa_handler = child_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
  // A child that ends at once must find its process id already in the slot.
  sigset_t child_signal, previous;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_signal, &previous);
  pid_t child = fork();
  if (child > 0) slot->process_id = child;
  // Runs in parent and child alike, because the child inherits the blocked mask. In the parent, a
  // SIGCHLD held back since the block is delivered here, when the slot already has its process id.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) {
    slot->name[0] = 0;
    notify_core("Error in start_forked_process(), fork failed?  Process name was:", NOTIFY_HARDFAIL);
    notify_core(name, NOTIFY_HARDFAIL);
    return -1;
  }
  return child > 0 ? 1 : 0;
}

namespace {

// Stores one reaped child's status in its slot; 1 when the child was ours.
int record_child(pid_t reaped, int status) {
  for (forked_process &slot : table) {
    if (slot.process_id != reaped || !slot.name[0]) continue;
    // A killed child gets 0 here, so that it no longer looks like a running one (-1). Exit status
    // 3 is stored as 3 with signal 0, a kill by signal 9 as 0 with signal 9; exit(-1) arrives as
    // 255 and cannot be taken for -1.
    slot.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    slot.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return 1;
  }
  return 0;
}

}  // namespace

// Signals of several children that end together arrive as one SIGCHLD, so every finished child
// is reaped here, not just one per signal. A signal may thus find its child already taken by the
// pass before: no child left (ECHILD) or none finished (0) is then no fault.
void child_handler(int) {
  int saved_errno = errno;
  int reaped_any = 0;
  for (;;) {
    int status = 0;
    // WNOHANG keeps the handler from blocking while other children still run: it then gets 0,
    // which ends the loop.
    pid_t reaped = waitpid(-1, &status, WNOHANG);
    int wait_errno = errno;
    if (reaped < 1) {
      if (reaped_any) break;
      const int nothing_to_reap = reaped == 0 || wait_errno == ECHILD;
      if (in_system_call() && wait_errno == ECHILD) {
        logfile_write("\nInfo in child_handler() - ignoring probable system() call child signal.");
      } else if (!nothing_to_reap) {
        logfile_write("\nError in child_handler(), waitpid call returned ");
        logfile_write_int(reaped);
        write_error_tail(wait_errno, status);
      }
      break;
    }
    reaped_any = 1;
    children_changed.store(1);
    if (record_child(reaped, status)) continue;
    if (in_system_call() && wait_errno == EINTR) {
      logfile_write("\nInfo in child_handler() 2 - ignoring probable system() call child signal.");
    } else {
      logfile_write("\nError in child_handler(), waitpid call got bad process id ");
      logfile_write_int(reaped);
      write_error_tail(wait_errno, status);
    }
  }
  errno = saved_errno;
}

void server_reap_children() {
  if (!children_changed.load()) return;
  // Cleared before the scan: a child that ends during the scan raises the flag again, and the next
  // pass looks at it. Clearing afterwards could lose that child's report.
  children_changed.store(0);
  for (forked_process &slot : table) {
    if (!slot.name[0] || slot.exit_code == -1) continue;
    char text[256];
    if (slot.signal) {
      std::snprintf(text, sizeof text, "Process [%d] '%s' failed with return code %d, killed by signal %d.",
                    slot.process_id, slot.name, slot.exit_code, slot.signal);
      notify_core(text, NOTIFY_SOFTFAIL);
    } else if (slot.exit_code) {
      std::snprintf(text, sizeof text, "Process [%d] '%s' failed with return code %d.", slot.process_id, slot.name,
                    slot.exit_code);
      notify_core(text, NOTIFY_SOFTFAIL);
    } else {
      std::snprintf(text, sizeof text, "Process [%d] '%s' completed successfully.", slot.process_id, slot.name);
      notify_core(text, NOTIFY_INFO);
    }
    free_slot(slot);
  }
}
