#!/usr/bin/env bash
# The committed transliteration table is exactly what its generator makes from the Unicode data
# on this machine. Args: <build dir> <source dir>.
set -euo pipefail
src=$2
out=$(mktemp /tmp/qm_utf8_table_XXXXXX.cpp)
trap 'rm -f "$out"' EXIT
python3 "$src/tools/utf8_ascii_table/make_utf8_ascii_table.py" "$out" >/dev/null
diff -u "$src/foundation/utf8_ascii_table.cpp" "$out"
