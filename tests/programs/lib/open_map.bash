# open_map: prints a full map as the game sends it between ";smap;" and ";emap;": every passage
# open, the player's room (11, 11) of terrain 0 in the middle, with known rooms around it.
open_map() {
  python3 - <<'PY'
rows = ['@' * 11] * 12 + ['@' * 12] * 11 + ['@' * 12] * 24
rooms = []
for y in range(11):
    rooms.append(''.join('@@' + chr(65 + (y * 11 + x) % 26) + '@' for x in range(11)))
print('A' + '\\n'.join(rows + rooms) + '\\n')
PY
}
