#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once in the normal build
# (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzz targets
# (outside the tree, clang); then the sound and network tests a third time under
# ThreadSanitizer. Windows are shown on a private Xvfb display, which never resets: an X server
# resets when its last client leaves, and a client that connects meanwhile (a test's window
# starting just as another test's last window closes) is refused.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
jobs=$(nproc)
# Tests spend much of their time waiting (on an X server, a child, a socket): half as many again
# as there are cores keeps the cores busy, where one test a core left a third of them idle.
test_jobs=$(( jobs + (jobs + 1) / 2 ))
status=0

run_ctest() {
  (cd "$1" && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
      ctest --output-on-failure --timeout 300 -j "$test_jobs") || status=1
}

scripts/build.sh build -DQM_TESTS=ON || exit 1
run_ctest build

# (The tests that start the window toolkit turn strict_string_checks off again: see
# tests/CMakeLists.txt.)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The sanitizer build lives outside the source tree, which also proves that a build made
# elsewhere finds everything it needs (its keys among them).
asan_dir=${QM_ASAN_BUILD_DIR:-${TMPDIR:-/tmp}/quellmoor-build-asan-$(pwd | sha256sum | cut -c1-12)}
# Each fuzz target runs 4 s here: long enough to catch what a change breaks in a parser, short
# enough for the whole command to end within half an hour on two cores (the 27 targets take
# about a sixth of the sanitizer run); run one longer by hand from its fuzz/ folder
# (-max_total_time=N).
# Lightly optimised (-O1), as AddressSanitizer's makers advise for speed: the toolkit's tests took
# about 60 % of the processor time they take unoptimised. Line tables are all the sanitizers' reports
# need, and fuller debug information cost about a tenth of the compile time.
CC=clang CXX=clang++ scripts/build.sh "$asan_dir" -DQM_TESTS=ON -DQM_SANITIZE=ON -DQM_FUZZ=ON \
  -DQM_FUZZ_SECONDS=4 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" || exit 1
run_ctest "$asan_dir"

# ThreadSanitizer over the sound and the network tests: the audio callback, the music decoder
# threads and the GUI thread share the mixer's lists, the playouts' rings and flags and the
# buffers' counts; the main loop's keeper shares the connections, the log sink and the pools'
# totals with the loop's thread. Of the foundation's tests, those of the log that every thread
# writes and the GUI thread opens (tests/CMakeLists.txt names them: only their sources are built).
# Only those three test programs (and the helpers they run) are built.
tsan_dir=${QM_TSAN_BUILD_DIR:-${TMPDIR:-/tmp}/quellmoor-build-tsan-$(pwd | sha256sum | cut -c1-12)}
CC=clang CXX=clang++ cmake -S . -B "$tsan_dir" -G Ninja -DQM_TESTS=ON -DQM_TSAN=ON -DQM_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null || exit 1
cmake --build "$tsan_dir" -j "$jobs" --target sound_tests net_tests foundation_tests || exit 1
(cd "$tsan_dir" && ctest --output-on-failure --timeout 300 -j "$test_jobs" -E '^program\.|_NOT_BUILT$') || status=1

exit $status
