"""Listens on loopback ports and records every connection it is offered, for tests that check
that a program connects nowhere.

    connection_listener.py PORT_FILE RECORD DONE_FILE PORT...

Each PORT is a port to listen on (0: a free one); a port that is taken already is left out. The
ports listened on go into PORT_FILE, one a line, in the order given (written whole, by rename).
Each connection adds "connection to port N" to RECORD. Once DONE_FILE exists the listener takes
what is still waiting in the queues (a connection made before then is there by now: the system
completes a loopback connect at once), adds "done" to RECORD and ends.
"""

import os
import select
import socket
import sys


def main():
    port_file, record_file, done_file = sys.argv[1:4]
    listeners = []
    for wanted in sys.argv[4:]:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", int(wanted)))
        except OSError:
            listener.close()
            continue
        listener.listen(16)
        listener.setblocking(False)
        listeners.append(listener)
    with open(port_file + ".new", "w") as out:
        for listener in listeners:
            out.write("%d\n" % listener.getsockname()[1])
    os.rename(port_file + ".new", port_file)

    with open(record_file, "a", buffering=1) as record:
        def take_waiting(ready):
            for listener in ready:
                while True:
                    try:
                        connection, _ = listener.accept()
                    except (BlockingIOError, InterruptedError):
                        break
                    record.write("connection to port %d\n" % listener.getsockname()[1])
                    connection.close()

        while not os.path.exists(done_file):
            ready, _, _ = select.select(listeners, [], [], 0.05)
            take_waiting(ready)
        take_waiting(listeners)
        record.write("done\n")


if __name__ == "__main__":
    main()
