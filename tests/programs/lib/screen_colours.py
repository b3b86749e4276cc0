#!/usr/bin/env python3
"""Checks a screenshot (binary PPM) for text drawn in one colour: every pixel of that hue must
be the colour scaled by the glyph's coverage (r, g, b all the same fraction of the colour), and
enough pixels must be strongly covered (at least 60 % of the colour) to tell the colour apart
from its neighbours in the palette. Prints the counts; exit status 0 when both hold.
Usage: screen_colours.py SHOT.ppm RRGGBB"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM"
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    want = int(sys.argv[2], 16)
    wr, wg, wb = want >> 16, (want >> 8) & 255, want & 255
    same_hue = matching = strong = brightest = 0
    for i in range(0, width * height * 3, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r < 24 or r - g < 24 or abs(g - b) > 8:
            continue  # not this hue (or too faint to tell)
        same_hue += 1
        k = r / wr
        if abs(g - k * wg) <= 3 and abs(b - k * wb) <= 3:
            matching += 1
        if k >= 0.6:
            strong += 1
        brightest = max(brightest, r)
    print(f"pixels of the hue: {same_hue}, at the colour times coverage: {matching}, "
          f"strongly covered: {strong}, brightest red {brightest} of {wr}")
    sys.exit(0 if same_hue >= 20 and matching == same_hue and strong >= 20 else 1)


if __name__ == "__main__":
    main()
