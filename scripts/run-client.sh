#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DQM_TESTS=OFF -DQM_BENCH=OFF
exec build/bin/quellmoor "$@"
