// A call that must not wait for a named pipe's other end (a reader or a writer given a pipe in
// place of a file) is run where its failure to return cannot hold up the test program: on a
// thread of its own, watched for the shared wait limit.
#pragma once

#include <functional>
#include <string>

// Runs call on a thread and waits until it returns, up to kTestWaitLimitMs. 1 when it returned
// within the limit. 0 when it was still running then: it is taken to be held in an open (or a
// write) of the pipe at fifo_path, so the pipe is opened for reading and drained until the call
// has returned, and opened for writing and closed again, which lets the open go on; the call has
// returned when this does. Neither end is ever opened while the call keeps within the limit.
int call_returns_unblocked(const std::string &fifo_path, const std::function<void()> &call);
