#!/usr/bin/env python3
"""Loopback HTTP server with faulty answers for the download tests.

Serves the files of the directory given as the first argument (the current one without it),
each connection on its own thread. The first path component chooses the answer for the file
named by the rest of the path:
  /<file>            200 with Content-Length
  /404/<file>        404 Not Found
  /truncate/<file>   Content-Length of the whole file, half the bytes, then close
  /cut/<file>        the first half of the file as a complete response (Content-Length = half)
  /chunked/<file>    HTTP/1.1 chunked in three pieces, chunk extensions and a trailer
  /nolength/<file>   HTTP/1.0 without Content-Length; the body ends with the connection
  /stall/<file>      headers and three body bytes, then silence until the client goes
  /overflow/<file>   a chunk size beyond any integer
  /reset/<file>      chunked with a Content-Length as well, the whole file in one chunk, then a
                     reset instead of the last chunk: every byte the length names has come, the
                     body has not ended
  /hold/<file>       Content-Length and the first half of the body, then "held <file>" in
                     requests.log; the rest once a file named "release" is in the directory (or
                     after 300 s): a test changes what it likes while a download is under way
A file whose name begins with "truncate." is always answered as under /truncate/, one whose name
begins with "hold." as under /hold/.
Prints "port=N" once it listens. Every request line is appended to requests.log in the directory.
"""
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
LOG_LOCK = threading.Lock()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        data = b""
        while b"\r\n\r\n" not in data:
            piece = conn.recv(4096)
            if not piece:
                return
            data += piece
        request_line = data.split(b"\r\n", 1)[0].decode("latin-1")
        with LOG_LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(request_line + "\n")
        parts = request_line.split(" ")
        path = urllib.parse.unquote(parts[1]) if len(parts) == 3 else "/"
        pieces = path.lstrip("/").split("/", 1)
        mode, rest = (pieces[0], pieces[1]) if len(pieces) == 2 else ("", pieces[0])
        if mode not in ("404", "truncate", "cut", "chunked", "nolength", "stall", "overflow",
                        "reset", "hold"):
            mode, rest = "", path.lstrip("/")
        full = os.path.abspath(os.path.join(ROOT, rest))
        if not full.startswith(ROOT + os.sep) or not os.path.isfile(full) or mode == "404":
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
            return
        with open(full, "rb") as f:
            body = f.read()
        ok = b"HTTP/1.1 200 OK\r\n"
        if os.path.basename(full).startswith("truncate."):
            mode = "truncate"
        if os.path.basename(full).startswith("hold."):
            mode = "hold"
        if mode == "":
            conn.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif mode == "truncate":
            conn.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[: len(body) // 2])
        elif mode == "cut":
            half = body[: len(body) // 2]
            conn.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(half) + half)
        elif mode == "chunked":
            out = ok + b"Transfer-Encoding: chunked\r\n\r\n"
            third = max(1, len(body) // 3)
            for i in range(0, len(body), third):
                piece = body[i : i + third]
                out += b"%x;ext=1\r\n" % len(piece) + piece + b"\r\n"
            out += b"0\r\nX-Checksum: none\r\nX-Other: 1\r\n\r\n"
            conn.sendall(out)
        elif mode == "nolength":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body)
        elif mode == "stall":
            conn.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[:3])
            while conn.recv(4096):
                pass
        elif mode == "reset":
            conn.sendall(ok + b"Content-Length: %d\r\nTransfer-Encoding: chunked\r\n\r\n" % len(body)
                         + b"%x\r\n" % len(body) + body + b"\r\n")
            # Closed with a reset (no linger), which the client reads as a failed read.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        elif mode == "hold":
            half = len(body) // 2
            conn.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[:half])
            with LOG_LOCK:
                with open(os.path.join(ROOT, "requests.log"), "a") as log:
                    log.write("held %s\n" % rest)
            release = os.path.join(ROOT, "release")
            for _ in range(6000):
                if os.path.exists(release):
                    break
                time.sleep(0.05)
            conn.sendall(body[half:])
        elif mode == "overflow":
            conn.sendall(ok + b"Transfer-Encoding: chunked\r\n\r\n1000000000000000000\r\nabc")
            while conn.recv(4096):
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("port=%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
