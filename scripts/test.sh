#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh                 plain build in build/
#   scripts/test.sh asan            AddressSanitizer + UBSan build in build-asan/ (clang)
#   scripts/test.sh tsan            ThreadSanitizer build in build-tsan/ (clang), concurrency tests
# Extra arguments after the flavour go to ctest (for example -R Support).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

flavour="${1:-plain}"
shift || true
jobs="$(nproc)"

case "$flavour" in
  plain)
    dir=build
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_WERROR=ON >/dev/null
    ctest_args=()
    ;;
  asan)
    dir=build-asan
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTREL_SANITIZE=address,undefined -DKESTREL_FUZZ=ON -DKESTREL_BENCH=OFF >/dev/null
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
    ctest_args=()
    ;;
  tsan)
    dir=build-tsan
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTREL_SANITIZE=thread -DKESTREL_BENCH=OFF >/dev/null
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    ctest_args=(-L concurrency)
    ;;
  *)
    echo "test.sh: unknown flavour '$flavour' (plain, asan or tsan)" >&2
    exit 2
    ;;
esac

cmake --build "$dir" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "${ctest_args[@]}" "$@"
