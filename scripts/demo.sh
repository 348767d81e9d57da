#!/usr/bin/env bash
# Short demonstration of what the build holds: the support benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -x build/plugin/support/bench/support_bench ]]; then
  build/plugin/support/bench/support_bench --benchmark_min_time=0.05
else
  echo "demo: nothing to demonstrate yet (build/plugin/support/bench/support_bench missing)" >&2
fi
