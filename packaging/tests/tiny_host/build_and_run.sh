#!/usr/bin/env bash
# Builds the tiny host against an installation the two ways a host author
# does, with `pkg-config kestrel-plugin` and with CMake's
# find_package(KestrelPlugin VERSION), and runs each against the installed
# plug-in, which both name.
#   build_and_run.sh WORK VERSION [PREFIX]
# WORK: an empty folder for the builds. PREFIX: the installation (default:
# the system's, /usr); the plug-in both find must lie in it. CXX and
# TINY_HOST_FLAGS (extra compiler and linker flags) choose how to build.
set -euo pipefail
work="$1"
version="$2"
prefix="${3:-/usr}"
src="$(cd "$(dirname "$0")" && pwd)"
cxx="${CXX:-c++}"
read -r -a flags <<<"${TINY_HOST_FLAGS:-}"
fail() {
  echo "tiny_host: FAILED: $*" >&2
  exit 1
}
if [[ "$prefix" != /usr ]]; then
  export PKG_CONFIG_PATH="$prefix/share/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
  export CMAKE_PREFIX_PATH="$prefix${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}"
fi
want="$(realpath -m "$prefix/lib/kestrel/plugins/libHTTP.so")"

# run HOST PLUGIN HOW: the host reads Plugin_Name from PLUGIN, which lies in PREFIX.
run() {
  [[ "$(realpath -m "$2")" == "$want" ]] || fail "$3 names the plug-in $2, not $want"
  local out
  out="$("$1" "$2" 2>&1)" || fail "the host built with $3: $out"
  [[ "$out" == "0 HTTP" ]] || fail "the host built with $3 said '$out', want '0 HTTP'"
}

[[ "$(pkg-config --modversion kestrel-plugin)" == "$version" ]] ||
  fail "pkg-config kestrel-plugin is version $(pkg-config --modversion kestrel-plugin), not $version"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Werror $(pkg-config --cflags kestrel-plugin) "${flags[@]}" \
  -o "$work/host-pc" "$src/host.cc" -ldl || fail "building with pkg-config kestrel-plugin"
run "$work/host-pc" "$(pkg-config --variable=plugindir kestrel-plugin)/libHTTP.so" pkg-config

if ! cmake -S "$src" -B "$work/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DKESTREL_VERSION="$version" \
  -DCMAKE_CXX_FLAGS="${flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" >"$work/cmake.log" 2>&1 ||
  ! cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  fail "building with find_package(KestrelPlugin $version): $(cat "$work/cmake.log")"
fi
run "$work/cmake/tiny_host" "$(cat "$work/cmake/plugin-path")" "find_package(KestrelPlugin)"
echo "tiny_host: built with pkg-config and CMake against $prefix, both load its plug-in"
