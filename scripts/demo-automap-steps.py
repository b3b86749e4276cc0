#!/usr/bin/env python3
"""Writes the automap steps of the demonstration session: the terrain colours and the map text
around the player at each place of a short walk over a small generated moor (crossroads, a road,
the Elderwood to the north, a tarn to the south-east). Paste the output into
data/demo/session.txt.

    scripts/demo-automap-steps.py > /tmp/steps.txt
"""

GRASS, ROAD, FOREST, WATER, STONE = range(5)
COLOURS = [0x5A7F3A, 0x8B7355, 0x1F5A2A, 0x2A5A9A, 0x8A8A80]


def terrain(wx, wy):
    """Terrain of the room at world (wx, wy), or None where there is no room."""
    if wx == 0 or wy == 0:
        return ROAD
    if (wx - 4) ** 2 + (wy - 3) ** 2 <= 4:
        return WATER
    if wy < -2:
        return FOREST
    if (wx * 7 + wy * 13) % 11 == 0:
        return None
    if (wx * wx + wy * 3) % 17 == 0:
        return STONE
    return GRASS


def room_id(wx, wy):
    return (wx * 7 + wy * 13) % 62 + 1


def connected(a, b):
    ta, tb = terrain(*a), terrain(*b)
    if ta is None or tb is None:
        return False
    return (ta == WATER) == (tb == WATER)


def char(value):
    c = chr(64 + value)
    return '\\\\' if c == '\\' else c  # the script's escape character, escaped


def map_text(px, py, letter, zoom=''):
    """The map text around the player at (px, py): lattice room (x, y), x and y odd, is world
    (px + (x - 11) // 2, py + (y - 11) // 2)."""
    def world(x, y):
        return px + (x - 11) // 2, py + (y - 11) // 2

    def passage(a, b):
        if connected(a, b):
            return 0
        if terrain(*a) is None and terrain(*b) is None:
            return 0
        return 4

    rows = []
    # Section 1: passages between a room and the one below (x odd, y even).
    for y in range(0, 23, 2):
        rows.append(''.join(char(passage(world(x, y - 1), world(x, y + 1))) for x in range(1, 23, 2)))
    # Section 2: passages between a room and the one to the right (x even, y odd).
    for y in range(1, 23, 2):
        rows.append(''.join(char(passage(world(x - 1, y), world(x + 1, y))) for x in range(0, 23, 2)))
    # Sections 2a and 2b: the corners' diagonals (no diagonal ways on this moor: walls).
    for _ in range(2):
        for y in range(0, 23, 2):
            rows.append('D' * 12)
    # Section 3: the rooms.
    for y in range(1, 23, 2):
        line = ''
        for x in range(1, 23, 2):
            wx, wy = world(x, y)
            t = terrain(wx, wy)
            if t is None:
                line += '@@@@'
                continue
            marks = 0x2 if t == ROAD else 0
            symbols = 0x1 if (wx, wy) == (0, 0) else 0
            line += char(t) + char(marks) + char(room_id(wx, wy)) + char(symbols)
        rows.append(line)
    # The first row follows the direction letter directly.
    return letter + '\\n'.join(rows) + '\\n' + zoom


def step(px, py, letter, zoom=''):
    return 'text ;smap;' + map_text(px, py, letter, zoom) + ';emap;'


def main():
    print('send room_terrain_metadata base_color=' + ','.join(str(c) for c in COLOURS) +
          ' aux_color=' + ','.join('0' for _ in COLOURS) +
          ' dark_color=' + ','.join('0' for _ in COLOURS) +
          ' light_color=' + ','.join('0' for _ in COLOURS))
    # The crossroads (growing zoom frame), then north twice and east once.
    print(step(0, 0, 'X', 'A'))
    for (px, py, letter) in [(0, -1, 'A'), (0, -2, 'A'), (1, -2, 'B')]:
        print(step(px, py, letter))


if __name__ == '__main__':
    main()
