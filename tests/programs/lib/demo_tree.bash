# A copy of the tree for running scripts/run-client.sh as the demonstration runs it, without
# installing or building anything (sourced by a test; needs nothing else).

# demo_tree TREE SOURCE_DIR BUILD_DIR: TREE gets run-client.sh, install and build steps that do
# nothing, the source's data and the test server of BUILD_DIR; its build/bin waits for a client
# (the test's own, or a stand-in).
demo_tree() {
  mkdir -p "$1/scripts" "$1/build/bin"
  cp "$2/scripts/run-client.sh" "$1/scripts/"
  local step
  for step in install-deps.sh build.sh; do
    printf '#!/bin/sh\nexit 0\n' >"$1/scripts/$step"
    chmod 700 "$1/scripts/$step"
  done
  ln -s "$(cd "$3/bin" && pwd)/quellmoor-testserver" "$1/build/bin/quellmoor-testserver"
  ln -s "$(cd "$2/data" && pwd)" "$1/data"
}
