#!/usr/bin/env python3
"""Loopback TLS peer for the socket tests: one connection, one behaviour (see net_test_support.h)."""
import socket
import ssl
import struct
import sys


def serve(cert, key, mode, args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if mode == "rst":
        # Nothing but the reset follows the handshake: no session tickets ahead of it.
        context.num_tickets = 0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("port=%d" % listener.getsockname()[1], flush=True)
    raw, _ = listener.accept()
    if mode == "hangup":
        raw.close()
        print("done", flush=True)
        return
    try:
        conn = context.wrap_socket(raw, server_side=True, suppress_ragged_eofs=False)
    except (ssl.SSLError, OSError):
        print("bytes=0 handshake=failed", flush=True)
        return
    if mode == "close_notify":
        conn.sendall(b"bye\n")
        conn.unwrap()
        raw.close()
    elif mode == "abrupt":
        conn.sendall(b"bye\n")
        raw2 = socket.socket(fileno=conn.detach())
        raw2.shutdown(socket.SHUT_RDWR)
        raw2.close()
    elif mode == "rst":
        raw2 = socket.socket(fileno=conn.detach())
        raw2.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        raw2.close()
    elif mode == "sink":
        total = 0
        clean = 0
        data = b""
        try:
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    clean = 1
                    break
                total += len(chunk)
                data += chunk
        except (ssl.SSLEOFError, ConnectionResetError, ssl.SSLError):
            clean = 0
        ok = 1
        for i in range(len(data)):
            if data[i] != i % 251:
                ok = 0
                break
        print("bytes=%d clean=%d pattern=%d" % (total, clean, ok), flush=True)
    elif mode == "stream":
        count = int(args[0])
        block = bytes(i % 251 for i in range(65536 - 65536 % 251))
        sent = 0
        while sent < count:
            piece = block[: min(len(block), count - sent)]
            conn.sendall(piece)
            sent += len(piece)
        conn.unwrap()
        raw.close()
    print("done", flush=True)


def client(port):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection(("127.0.0.1", port))
    conn = context.wrap_socket(raw, suppress_ragged_eofs=True)
    conn.sendall(b"ping\n")
    got = b""
    while not got.endswith(b"\n"):
        chunk = conn.recv(100)
        if not chunk:
            break
        got += chunk
    print("got=" + got.decode().strip(), flush=True)
    conn.close()


if __name__ == "__main__":
    if sys.argv[1] == "client":
        client(int(sys.argv[2]))
    else:
        serve(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
