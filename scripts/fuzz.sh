#!/usr/bin/env bash
# Runs every libFuzzer target of the sanitizer build for the given number of
# seconds each (default 60). Corpora live in .fuzz-corpus/<target>/.
#   scripts/fuzz.sh 600            every target for 10 minutes
#   scripts/fuzz.sh 600 unpack     only targets whose name contains "unpack"
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
filter="${2:-}"
dir=build-asan
if [[ ! -d "$dir" ]]; then
  scripts/setup.sh
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTREL_SANITIZE=address,undefined -DKESTREL_FUZZ=ON -DKESTREL_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
mapfile -t targets < <(find "$dir" -type f -name 'fuzz_*' -perm -u+x | sort)
if ((${#targets[@]} == 0)); then echo "fuzz: no fuzz targets built" >&2; exit 1; fi
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  corpus=".fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  src_seeds="$(dirname "$(find plugin host recorder -type f -name "$name.cc" | head -1)")/seeds/$name"
  [[ -d "$src_seeds" ]] && seeds=("$src_seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" \
      2> >(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|#[0-9]+ *DONE)' >&2); then
    echo "fuzz: $name FAILED" >&2
    status=1
  fi
done
exit $status
