#!/usr/bin/env python3
"""Stands in for other programs' shared memory: makes COUNT System V segments of BYTES bytes each
in the IPC namespace it runs in, every 32-bit word of them the pixel RRGGBB (opaque, in the
machine's byte order), so that an X server that paints from one shows that colour. Anyone may
read them (mode 0644), as some programs leave theirs: an X server lets any client attach them for
reading, also one whose user it cannot tell (over TCP). Their numbers
are those a fresh IPC namespace hands out first, the same a client in a namespace of its own
gets for its first segments. Writes the numbers, one a line, to OUT once all are made, then
holds the segments until it is ended (SIGTERM). They are marked for removal at once: they go
with the last program that has them attached, and with the namespace.

Usage: foreign_segments.py COUNT BYTES RRGGBB OUT"""
import ctypes
import os
import signal
import sys

IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0


def main():
    count, size, colour, out = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 16), sys.argv[4]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.shmget.restype = ctypes.c_int
    libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
    libc.shmat.restype = ctypes.c_void_p
    libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
    word = (0xff000000 | colour).to_bytes(4, sys.byteorder)
    # One block of the pattern, copied over each segment a block at a time.
    block = word * (1 << 18)
    numbers = []
    for _ in range(count):
        number = libc.shmget(IPC_PRIVATE, size, IPC_CREAT | 0o644)
        if number < 0:
            sys.exit(f"foreign_segments.py: shmget: {os.strerror(ctypes.get_errno())}")
        address = libc.shmat(number, None, 0)
        if address in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"foreign_segments.py: shmat: {os.strerror(ctypes.get_errno())}")
        libc.shmctl(number, IPC_RMID, None)
        for offset in range(0, size, len(block)):
            piece = block[:min(len(block), size - offset)]
            ctypes.memmove(address + offset, piece, len(piece))
        numbers.append(number)
    with open(out + ".part", "w") as f:
        f.write("".join(f"{n}\n" for n in numbers))
    os.rename(out + ".part", out)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
