#!/usr/bin/env bash
# Installs the Debian packages the way a user does, uses what they installed,
# removes them again and checks that nothing of them is left.
#   packaging/tests/install_test.sh     builds dist/*.deb first (scripts/package.sh)
# Needs root (or sudo) for apt-get and dpkg. Stops at once if tapewell or
# kestrel-http is already installed, so it never removes a user's copy.
set -euo pipefail
cd "$(dirname "$0")/../.."

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  if ! sudo -n true 2>/dev/null; then
    echo "install_test: needs root or password-less sudo for apt-get" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
packages=(tapewell kestrel-http)
# Another apt run on the machine (a setup script) is waited for, not a failure.
apt=(apt-get -o DPkg::Lock::Timeout=300 -y -qq)
[[ -n "$SUDO" ]] && apt=("$SUDO" "${apt[@]}")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${packages[@]}"; do
  if installed "$p"; then
    echo "install_test: $p is already installed; remove it first (apt-get remove $p)" >&2
    exit 1
  fi
done

[[ "${INSTALL_TEST_NO_BUILD:-}" == 1 ]] || scripts/package.sh
debs=(dist/tapewell_*.deb dist/kestrel-http_*.deb)
for deb in "${debs[@]}"; do
  [[ -f "$deb" ]] || { echo "install_test: $deb is missing" >&2; exit 1; }
done
version="$(dpkg-deb --field dist/kestrel-http_*.deb Version)"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install-test.XXXXXX")"
chmod 755 "$work"
server_pid=""
tapewell_pid=""
we_installed=0
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [[ -n "$tapewell_pid" ]]; then
    kill -9 "$tapewell_pid" 2>/dev/null || true
    wait "$tapewell_pid" 2>/dev/null || true
  fi
  [[ -n "$server_pid" ]] && { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  if ((we_installed)); then "${apt[@]}" remove --purge "${packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install_test: FAILED: $*" >&2
  exit 1
}
step() { echo "install_test: $*"; }

step "installing ${debs[*]}"
we_installed=1
"${apt[@]}" install "${debs[@]/#/./}" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get install"
}
for p in "${packages[@]}"; do installed "$p" || fail "$p is not installed after apt-get install"; done
dpkg-query -L "${packages[@]}" | sort -u >"$work/files"

step "kestrel-host --version"
[[ "$(command -v kestrel-host)" == /usr/bin/kestrel-host ]] || fail "kestrel-host is not /usr/bin/kestrel-host"
out="$(kestrel-host --version)"
[[ "$out" == "kestrel-host $version" ]] || fail "kestrel-host --version said '$out', want 'kestrel-host $version'"
kestrel-host --help | grep -q -- "--version" || fail "kestrel-host --help does not list --version"

plugin=/usr/lib/kestrel/plugins/libHTTP.so
step "the installed plug-in's version"
kestrel-host "$plugin" ':get Plugin_Version' >"$work/version.log" ||
  fail "kestrel-host could not run the installed plug-in: $(cat "$work/version.log")"
grep -qx "= 0 \"$version\"" "$work/version.log" ||
  fail "Plugin_Version differs from the package version $version: $(cat "$work/version.log")"

step "a download through the installed plug-in from a local server"
mkfifo "$work/server.in"
python3 -u plugin/platform/http/tests/servers/http_test_server.py <"$work/server.in" \
  >"$work/server.log" 2>&1 &
server_pid=$!
exec 3>"$work/server.in"  # the server runs while this end is open
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$work/server.log")"
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "$port" ]] || fail "the test server did not start: $(cat "$work/server.log")"
size=3000000
kestrel-host "$plugin" ':load web' 'web.host host=127.0.0.1' "web.port port=$port" \
  "web.resource resource=\"/file?size=$size\"" "web.local path=\"$work/download/file.bin\"" \
  'web.start connectMode=direct' '&web.read ->done' ':wait 60000' 'web.getLastResponse result=status' \
  'web.stop' ':unload web' >"$work/download.log" 2>&1 || fail "kestrel-host: $(cat "$work/download.log")"
grep -qx '! done = "0"' "$work/download.log" || fail "the read did not succeed: $(cat "$work/download.log")"
python3 - "$work/download/file.bin" "$size" <<'EOF' || fail "the downloaded file differs from the served one"
import sys
data = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
want = (b"abcdefghijklmnopqrstuvwxyz" * (n // 26 + 1))[:n]
sys.exit(0 if data == want else 1)
EOF

step "a host built against the installed headers (pkg-config and CMake)"
mkdir "$work/tiny-host"
packaging/tests/tiny_host/build_and_run.sh "$work/tiny-host" "$version" ||
  fail "a host built against the installed package"

step "Tapewell --version and --help without a display"
[[ "$(command -v Tapewell)" == /usr/bin/Tapewell ]] || fail "Tapewell is not /usr/bin/Tapewell"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM Tapewell --version)"
[[ "$out" == "Tapewell $version" ]] || fail "Tapewell --version said '$out', want 'Tapewell $version'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM Tapewell --help | grep -q "record" ||
  fail "Tapewell --help"

step "the installed Tapewell starts streamripper through its installed recorder"
# A stream that answers nothing keeps the recorder connecting until it is stopped.
mkdir -p "$work/home"
HOME="$work/home" QT_QPA_PLATFORM=offscreen Tapewell "http://127.0.0.1:$port/stream?stall_headers=1" \
  -d "$work/recordings" >"$work/tapewell.log" 2>&1 &
tapewell_pid=$!
child=""
for _ in $(seq 1 100); do
  child="$(pgrep -P "$tapewell_pid" -x streamripper || true)"
  [[ -n "$child" ]] && break
  sleep 0.1
done
[[ -n "$child" ]] || fail "no streamripper child of Tapewell within 10 s: $(cat "$work/tapewell.log")"
[[ "$(readlink "/proc/$child/cwd")" == "$work/home" ]] ||
  fail "the recorder runs in $(readlink "/proc/$child/cwd"), not in the home folder"
kill -TERM "$tapewell_pid"
for _ in $(seq 1 50); do kill -0 "$tapewell_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tapewell_pid" 2>/dev/null && fail "Tapewell did not end on SIGTERM"
wait "$tapewell_pid" 2>/dev/null || true
tapewell_pid=""
for _ in $(seq 1 50); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
kill -0 "$child" 2>/dev/null && fail "the recorder $child outlived Tapewell"

step "removing the packages"
"${apt[@]}" remove --purge "${packages[@]}" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get remove"
}
we_installed=0
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed" && fail "$p is still installed"
done
# Every file of the packages is gone; of their folders only those that other
# packages share (/usr/bin, /usr/share/man/man1, ...) may stay.
left=()
while IFS= read -r path; do
  [[ -d "$path" && ! -L "$path" ]] && continue
  [[ -e "$path" || -L "$path" ]] && left+=("$path")
done <"$work/files"
for dir in /usr/lib/kestrel /usr/lib/tapewell /usr/include/kestrel /usr/share/cmake/KestrelPlugin \
  /usr/share/doc/tapewell /usr/share/doc/kestrel-http; do
  [[ -e "$dir" ]] && left+=("$dir")
done
((${#left[@]} == 0)) || fail "left behind after the removal: ${left[*]}"
step "passed (version $version)"
