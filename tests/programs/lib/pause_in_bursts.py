#!/usr/bin/env python3
"""Slows a process down by pausing it: it runs RUN_MS milliseconds, is stopped (SIGSTOP) for
STOP_MS, is resumed (SIGCONT), and so on, until it exits, this script is told to end (SIGTERM,
SIGINT) or LIFETIME seconds have passed. Every path out resumes the process first, so it is never
left stopped.

The signals go through a pidfd taken at the start: once the process has ended its pid may name
another process, which must never receive them. (A pidfd still names the ended process.)

Usage: pause_in_bursts.py PID RUN_MS STOP_MS LIFETIME
"""
import os
import select
import signal
import sys
import time


def main():
    pid, run_ms, stop_ms, lifetime = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), \
        float(sys.argv[4])
    try:
        pidfd = os.pidfd_open(pid)
    except ProcessLookupError:
        return 0
    ending = []
    signal.signal(signal.SIGTERM, lambda *_: ending.append(1))
    signal.signal(signal.SIGINT, lambda *_: ending.append(1))
    poller = select.poll()
    # Readable once the process has exited.
    poller.register(pidfd, select.POLLIN)

    def send(sig):
        try:
            signal.pidfd_send_signal(pidfd, sig)
            return True
        except ProcessLookupError:
            return False

    def exited_within(ms):
        return bool(poller.poll(ms))

    deadline = time.monotonic() + lifetime
    try:
        while not ending and time.monotonic() < deadline:
            if exited_within(run_ms) or ending:
                break
            if not send(signal.SIGSTOP):
                break
            exited = exited_within(stop_ms)
            if not send(signal.SIGCONT) or exited:
                break
    finally:
        send(signal.SIGCONT)
        os.close(pidfd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
