#!/usr/bin/env bash
# `cmake --install` into a throw-away prefix, then the installed programs run
# from there: kestrel-host with the installed plug-in, a tiny host built
# against the installed headers and find files, Tapewell --version
# without a display, and the installed Tapewell starting the recorder it finds
# at lib/tapewell/record (replaced by a stub that logs how it was started).
#   installed_tree_test.sh BUILD_DIR VERSION
# CXX and TINY_HOST_FLAGS build the tiny host like the plug-in (sanitizers).
set -euo pipefail
build="$1"
version="$2"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/kestrel-installed.XXXXXX")"
tapewell_pid=""
cleanup() {
  if [[ -n "$tapewell_pid" ]]; then
    kill -9 "$tapewell_pid" 2>/dev/null || true
    wait "$tapewell_pid" 2>/dev/null || true
  fi
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() {
  echo "installed_tree_test: FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"
for f in bin/Tapewell bin/kestrel-host lib/kestrel/plugins/libHTTP.so lib/tapewell/record \
  include/kestrel/plugin_api.h include/kestrel/sys_string.h share/pkgconfig/kestrel-plugin.pc \
  share/cmake/KestrelPlugin/KestrelPluginConfig.cmake \
  share/cmake/KestrelPlugin/KestrelPluginConfigVersion.cmake \
  share/applications/tapewell.desktop share/icons/hicolor/scalable/apps/tapewell.svg \
  share/icons/hicolor/48x48/apps/tapewell.png share/man/man1/Tapewell.1.gz \
  share/man/man1/kestrel-host.1.gz share/doc/tapewell/copyright share/doc/kestrel-http/copyright; do
  [[ -e "$prefix/$f" ]] || fail "$f was not installed"
done
[[ -x "$prefix/lib/tapewell/record" ]] || fail "lib/tapewell/record is not executable"
sh -n "$prefix/lib/tapewell/record" || fail "lib/tapewell/record is no valid shell script"

out="$("$prefix/bin/kestrel-host" --version)"
[[ "$out" == "kestrel-host $version" ]] || fail "installed kestrel-host --version said '$out'"
out="$("$prefix/bin/kestrel-host" "$prefix/lib/kestrel/plugins/libHTTP.so" ':get Plugin_Version' 2>&1)" ||
  fail "the installed plug-in does not load: $out"
grep -qx "= 0 \"$version\"" <<<"$out" || fail "installed plug-in: $out"
# A host built against the installed headers (pkg-config and CMake) finds the
# installed plug-in, in this prefix and not in the one the build was set up for.
mkdir "$prefix/tiny-host"
"$(dirname "$0")/tiny_host/build_and_run.sh" "$prefix/tiny-host" "$version" "$prefix" ||
  fail "a host built against the installed tree"

out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Tapewell" --version)"
[[ "$out" == "Tapewell $version" ]] || fail "installed Tapewell --version said '$out'"

# The installed Tapewell finds lib/tapewell/record and runs it in its own folder.
cat >"$prefix/lib/tapewell/record" <<STUB
#!/bin/sh
{ pwd; printf '%s\n' "\$@"; } >"$prefix/recorder-ran.tmp" && mv "$prefix/recorder-ran.tmp" "$prefix/recorder-ran"
exec sleep 30
STUB
QT_QPA_PLATFORM=offscreen "$prefix/bin/Tapewell" http://127.0.0.1:9/stream -d "$prefix/out" \
  >"$prefix/tapewell.log" 2>&1 &
tapewell_pid=$!
for _ in $(seq 1 100); do
  [[ -e "$prefix/recorder-ran" ]] && break
  sleep 0.05
done
[[ -e "$prefix/recorder-ran" ]] || fail "Tapewell did not start lib/tapewell/record: $(cat "$prefix/tapewell.log")"
expected="$(printf '%s\n' "$prefix/bin" http://127.0.0.1:9/stream -d "$prefix/out")"
[[ "$(cat "$prefix/recorder-ran")" == "$expected" ]] ||
  fail "the recorder ran as: $(cat "$prefix/recorder-ran")"
echo "installed_tree_test: passed"
