// The table of forked child processes of the server role, its SIGCHLD handler and the reaping
// step that every main-loop pass runs. The client starts no child, so the table stays empty and
// the reaping step returns at once.
#pragma once

constexpr int FORKED_PROCESS_SLOTS = 32;
constexpr int FORKED_PROCESS_NAME_SIZE = 64;

struct forked_process {
  int process_id;
  int exit_code;  // -1 while running or free
  int signal;     // terminating signal, 0 when none
  char name[FORKED_PROCESS_NAME_SIZE];  // empty when the slot is free
};

// Starts a child in a free slot: 1 in the parent, 0 in the child, -1 on failure (reported).
int start_forked_process(const char *name);
// The SIGCHLD handler; reaps every finished child (signals of children that end together merge),
// and writes nothing for a signal whose child an earlier pass already reaped.
void child_handler(int signal_number);
// Reports and frees the finished slots (every pass).
void server_reap_children();
int forked_process_name_in_use(const char *name);
forked_process *forked_process_slot(int index);
int forked_process_count();
