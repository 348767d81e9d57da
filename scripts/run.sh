#!/usr/bin/env bash
# The main job: installs what is missing, builds everything and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec scripts/demo.sh "$@"
