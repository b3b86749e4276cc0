"""Which of the given tone frequencies sound in a raw s16le stereo recording at 44100 Hz.

Usage: tones_in_recording.py [--tail SECONDS] FILE FREQ... -> prints each frequency that is
present (clearly above the rest of the spectrum in some 50 ms window of the left channel), one a
line. --tail looks only at the last SECONDS of the recording.

tones_in_recording.py --peak-before FREQ FILE -> prints the loudest sample (either channel)
recorded before FREQ first sounds, or nothing when it never does: a tone the client plays after
an event marks how far its output has come since. The tone may be quiet (a peak of 100 is
enough), so that it adds little to the peak of what came just before it.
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


def sounds(window, freq, floor=500):
    if max(abs(x) for x in window) < floor:
        return False
    energy = sum(x * x for x in window) * WINDOW / 2.0
    return power(window, freq) > 0.3 * energy


def peak_before(path, freq):
    data = open(path, "rb").read()
    count = len(data) // 4
    both = struct.unpack("<%dh" % (count * 2), data[: count * 4])
    left = both[0::2]
    for start in range(0, count - WINDOW, WINDOW):
        if sounds(left[start:start + WINDOW], freq, floor=100):
            print(max((abs(x) for x in both[: start * 2]), default=0))
            return


def main():
    args = sys.argv[1:]
    if args[0] == "--peak-before":
        peak_before(args[2], float(args[1]))
        return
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
        for f in freqs:
            if f not in found and sounds(window, f):
                found.add(f)
    for f in freqs:
        if f in found:
            print(int(f))


main()
