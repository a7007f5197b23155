#!/usr/bin/env bash
# Configures, builds and runs every test with one CMake preset ("default" unless given).
set -euo pipefail

preset=${1:-default}
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$jobs"
ctest --preset "$preset" --parallel "$jobs"
