#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then downloads a
# file through the HTTP plug-in with kestrel-host and a progress bar.
#   scripts/run.sh              a generated file from a local server on loopback
#   scripts/run.sh URL [FILE]   the given http:// or https:// URL
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec scripts/download_demo.sh "$@"
