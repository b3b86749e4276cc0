"""Which of the given tone frequencies sound in a raw s16le stereo recording at 44100 Hz.

Usage: tones_in_recording.py [--tail SECONDS] FILE FREQ... -> prints each frequency that is
present (clearly above the rest of the spectrum in some 50 ms window of the left channel), one a
line. --tail looks only at the last SECONDS of the recording.
"""
import math
import struct
import sys

RATE = 44100
WINDOW = 2205  # 50 ms


def power(samples, freq):
    k = 2.0 * math.cos(2.0 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + k * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - k * s1 * s2


def main():
    args = sys.argv[1:]
    tail = None
    if args[0] == "--tail":
        tail = float(args[1])
        args = args[2:]
    data = open(args[0], "rb").read()
    freqs = [float(f) for f in args[1:]]
    if tail is not None:
        keep = int(tail * RATE) * 4
        data = data[-keep:] if len(data) > keep else data
        data = data[len(data) % 4:]
    count = len(data) // 4
    left = struct.unpack("<%dh" % (count * 2), data[: count * 4])[0::2]
    found = set()
    for start in range(0, count - WINDOW, WINDOW):
        window = left[start:start + WINDOW]
        if max(abs(x) for x in window) < 500:
            continue
        energy = sum(x * x for x in window) * WINDOW / 2.0
        for f in freqs:
            if f not in found and power(window, f) > 0.3 * energy:
                found.add(f)
    for f in freqs:
        if f in found:
            print(int(f))


main()
