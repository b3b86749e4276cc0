// Counts a process's waits on the X server: every call through which the X library blocks until
// the server has answered (a reply, or the next event) while that answer has not come yet, and
// the time spent in them. The
// counting stands in front of the connection library's blocking calls, so it sees every round
// trip, whoever makes it (cairo's, GTK's, ours); one call of the X library that waits for
// several answers in turn (an earlier request's reply, then its own) counts once.
//
// Linked into a test program (whose symbols the libraries see first), or loaded into another
// program with LD_PRELOAD as libqm_x_wait_counter.so: then, with QM_X_WAITS_FILE naming a file,
// the counts are kept in that file (two native 64-bit words: waits, nanoseconds waited), so that
// a benchmark reads them while the program runs.
//
// Threads: any; the counts are atomic.
#pragma once

#include <cstdint>

// Waits so far, and nanoseconds spent in them.
uint64_t x_wait_count();
uint64_t x_wait_nanoseconds();
