#!/usr/bin/env bash
# Cross-builds the Windows binaries with Debian's mingw-w64 (-posix compilers,
# cmake/mingw-w64-*.cmake) into dist/windows/x64 and dist/windows/x86:
#   Tapewell.exe     the recorder window; put record.exe beside it
#   HTTP.dll         the plug-in (32-bit: __stdcall exports)
#   kestrel-host.exe the host for people and tests
#   scripts/build-windows.sh           build both architectures
#   scripts/build-windows.sh --test    also run the 64-bit Windows tests under Wine
#                                      and check the 32-bit DLL's export table
#                                      (the manifest test compares with the Linux
#                                      build in build/, made here when missing)
# Build folders: build-win64/ and build-win32/. The binaries need no DLL
# beyond Windows' own (the runtimes are linked statically).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

run_tests=0
[[ "${1:-}" == "--test" ]] && run_tests=1
jobs="$(nproc)"
# The subsystem folders that have a Windows build.
subsystems="plugin;host;recorder"
# The Linux plug-in and host whose manifest the Windows build must repeat byte
# for byte: the usual build folder when it exists, else a small one of its own.
linux_build=build
[[ -f build/build.ninja ]] || linux_build=build-win64/linux-reference

build() {  # build <dist arch> <toolchain> <build dir>
  local arch="$1" toolchain="$2" dir="$3"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DKESTREL_WERROR=ON -DKESTREL_BENCH=OFF \
    -DKESTREL_SUBSYSTEMS="$subsystems" -DKESTREL_LINUX_BUILD="$PWD/$linux_build" >/dev/null
  cmake --build "$dir" -j "$jobs"
  mkdir -p "dist/windows/$arch"
  # Tapewell
  cp "$dir/recorder/ui_win32/Tapewell.exe" "dist/windows/$arch/"
  # The HTTP plug-in and its host
  cp "$dir/plugin/HTTP.dll" "$dir/host/kestrel-host.exe" "dist/windows/$arch/"
}

build x64 mingw-w64-x86_64.cmake build-win64
build x86 mingw-w64-i686.cmake build-win32
echo "build-windows.sh: dist/windows/x64 and dist/windows/x86:"
ls -l dist/windows/x64 dist/windows/x86

if [[ "$run_tests" == 1 ]]; then
  # The 32-bit DLL by its tables (its tests need wine32, not installed by
  # default).
  ctest --test-dir build-win32 -L dll_exports --output-on-failure
  if [[ ! -f "$linux_build/build.ninja" ]]; then
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=OFF \
      -DKESTREL_SUBSYSTEMS="plugin;host" >/dev/null
  fi
  cmake --build "$linux_build" -j "$jobs" --target kestrel-host HTTP
  # A fresh Wine prefix with one persistent wineserver for every test; no
  # display (Tapewell's picture test starts a virtual one of its own).
  prefix="build-win64/wine-prefix"
  scripts/wine-prefix.sh create "$prefix"
  scripts/wine-prefix.sh start "$prefix"
  trap 'scripts/wine-prefix.sh stop "$prefix"' EXIT
  (
    eval "$(scripts/wine-prefix.sh env "$prefix")"
    ctest --test-dir build-win64 -L windows --output-on-failure -j 2
  )
fi
