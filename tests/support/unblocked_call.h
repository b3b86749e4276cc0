// A call that must not wait for a named pipe's other end (a reader or a writer given a pipe in
// place of a file) is run where its failure to return cannot hold up the test program: on a
// thread of its own, watched until it returns or waits on the pipe.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Runs call on a thread and waits until it returns: success. A failure as soon as the thread is
// seen waiting on the pipe at fifo_path (in its open for the other end, or in a read or a write
// of it), or when the call is still running after kTestWaitLimitMs, which is taken for a wait on
// the pipe; the message says which. The pipe is then opened for reading and drained until the
// call has returned, and opened for writing and closed again, which lets the open go on; the
// call has returned when this does. Neither end is ever opened while the call keeps off the pipe.
// Once a call has been let go this way, writing to a pipe without a reader no longer ends the
// test program (SIGPIPE is ignored): the call's file may still be written after it returned.
::testing::AssertionResult call_returns_unblocked(const std::string &fifo_path,
                                                  const std::function<void()> &call);
