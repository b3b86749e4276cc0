#!/usr/bin/env python3
"""Draws the client's seven built-in images (five status icons, the scroll-lock icon and the
logo) and writes them as 8-bit RGBA PNG files into data/images/. The build embeds those files;
run this script again only to change a drawing, and commit its output.

Standard library only: the PNG chunks are written by hand with zlib."""

import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def set(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 3:
                c = (c[0], c[1], c[2], 255)
            self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, width, c):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.set(x, y, c)

    def rect(self, x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.set(x, y, c)

    def polygon(self, points, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(points, x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def line(self, x1, y1, x2, y2, c, width=1.0):
        for y in range(self.h):
            for x in range(self.w):
                if segment_distance(x + 0.5, y + 0.5, x1, y1, x2, y2) <= width / 2:
                    self.set(x, y, c)

    def png(self):
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside(points, x, y):
    result = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def segment_distance(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((px - x1) * dx + (py - y1) * dy) / length))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def not_wielding():
    c = Canvas(17, 17)
    c.line(4, 13, 13, 4, (200, 200, 210), 2.2)        # blade
    c.line(3, 10, 7, 14, (150, 110, 60), 2.0)         # guard
    c.line(2, 15, 4, 13, (120, 80, 40), 2.0)          # grip
    c.ring(8.5, 8.5, 8.3, 1.8, (230, 40, 40))
    c.line(3, 3, 14, 14, (230, 40, 40), 1.8)
    return c


def asleep():
    c = Canvas(17, 17)
    c.disc(7, 9, 6.5, (200, 200, 140))
    c.disc(9.5, 7, 5.5, (0, 0, 0, 0))                 # crescent moon
    for (x, y, s) in ((10, 2, 4), (13, 8, 3)):
        c.line(x, y, x + s, y, (150, 190, 255), 1.2)
        c.line(x + s, y, x, y + s, (150, 190, 255), 1.2)
        c.line(x, y + s, x + s, y + s, (150, 190, 255), 1.2)
    return c


def burning_hands():
    c = Canvas(17, 17)
    c.polygon([(8.5, 0.5), (12, 6), (14.5, 4), (15, 11), (12.5, 16), (4.5, 16), (2, 11),
               (2.5, 4), (5, 6.5)], (220, 60, 10))
    c.polygon([(8.5, 5), (11, 9), (12, 13), (10, 16), (7, 16), (5, 13), (6, 9)], (255, 160, 20))
    c.polygon([(8.5, 10), (10, 13), (9.5, 16), (7.5, 16), (7, 13)], (255, 240, 140))
    return c


def shocking_grasp():
    c = Canvas(17, 17)
    bolt = [(10, 0.5), (3, 9.5), (8, 9.5), (5.5, 16.5), (14, 6.5), (9, 6.5), (12.5, 0.5)]
    c.polygon(bolt, (255, 230, 40))
    c.polygon([(10, 2), (5.5, 8.5), (8.5, 8.5)], (255, 255, 200))
    c.line(1, 3, 3, 5, (120, 170, 255), 1.0)
    c.line(14, 12, 16, 14, (120, 170, 255), 1.0)
    return c


def sickening_touch():
    c = Canvas(17, 17)
    c.disc(8.5, 10.5, 5.8, (60, 170, 40))
    c.polygon([(8.5, 1), (13.5, 9), (3.5, 9)], (60, 170, 40))
    c.disc(6.5, 9.5, 1.6, (150, 230, 110))
    for (x, y) in ((3, 14), (14, 13), (13, 3)):
        c.disc(x + 0.5, y + 0.5, 1.1, (110, 200, 60))
    return c


def scroll_lock():
    c = Canvas(21, 21)
    c.ring(10.5, 8, 5.5, 2.0, (200, 200, 210))        # shackle
    c.rect(3, 8, 17, 19, (220, 170, 30))               # body
    c.rect(4, 9, 16, 9, (255, 220, 90))
    c.disc(10.5, 13, 2.0, (60, 40, 0))
    c.rect(10, 13, 11, 17, (60, 40, 0))
    return c


# 5 x 7 letters of the logo, one string per row.
LETTERS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
}


def logo():
    c = Canvas(172, 43)
    word, scale, gap = "QUELLMOOR", 3, 3
    width = len(word) * (5 * scale + gap) - gap
    x0, y0 = (172 - width) // 2, 3
    for i, letter in enumerate(word):
        for row, bits in enumerate(LETTERS[letter]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(scale):
                    y = y0 + row * scale + dy
                    shade = 255 - (y - y0) * 5                # gold, darker towards the foot
                    for dx in range(scale):
                        x = x0 + i * (5 * scale + gap) + col * scale + dx
                        c.set(x + 1, y + 1, (40, 20, 0))      # shadow
                        c.set(x, y, (shade, int(shade * 0.78), 40))
    # A line of rolling moor under the name.
    for x in range(8, 164):
        top = 29 + int(2.2 * math.sin(x / 13.0) + 1.2 * math.sin(x / 5.0))
        for y in range(top, 34):
            c.set(x, y, (50, 90 + (y - top) * 8, 50))
    return c


IMAGES = [
    ("icon_not_wielding.png", not_wielding),
    ("icon_asleep.png", asleep),
    ("icon_burning_hands.png", burning_hands),
    ("icon_shocking_grasp.png", shocking_grasp),
    ("icon_sickening_touch.png", sickening_touch),
    ("scroll_lock.png", scroll_lock),
    ("logo.png", logo),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "images")
    out = sys.argv[1] if len(sys.argv) > 1 else root
    os.makedirs(out, exist_ok=True)
    for name, draw in IMAGES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
