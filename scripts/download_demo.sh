#!/usr/bin/env bash
# A download through the HTTP plug-in, driven by kestrel-host, with a progress
# bar on the terminal.
#
#   scripts/download_demo.sh [URL [FILE]]
#
# With a URL (http:// or https://) the file is fetched from there, through the
# proxy of the user's Internet settings if one is configured, into FILE (by
# default a fresh temporary folder; the plug-in replaces whatever FILE names).
# Without a URL a local web server is started on loopback (an ephemeral port)
# with a generated file of DEMO_SIZE_MIB MiB (default 256), the file is
# downloaded, compared with the original, and the server is stopped again.
#
# Expects a built tree (scripts/run.sh builds one); BUILD_DIR selects it
# (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build}"
host_bin="$build/host/kestrel-host"
plugin="$build/plugin/libHTTP.so"
for f in "$host_bin" "$plugin"; do
  if [[ ! -e "$f" ]]; then
    echo "download_demo: $f is missing; build first (scripts/run.sh, or cmake --build $build)" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrel-download.XXXXXX")"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work/served" "$work/server.log" "$work/session.txt"
}
trap cleanup EXIT

url="${1:-}"
target="${2:-}"
mode=""  # connectMode of Start: empty uses the user's Internet settings

if [[ -z "$url" ]]; then
  size_mib="${DEMO_SIZE_MIB:-256}"
  mkdir -p "$work/served"
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/served/demo.bin"
  # Port 0: the system picks a free port, which the server prints.
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/served" \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)"
    [[ -n "$port" ]] && break
    sleep 0.05
  done
  if [[ -z "$port" ]]; then
    echo "download_demo: the local server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  url="http://127.0.0.1:$port/demo.bin"
  mode="direct"  # loopback: never through a proxy
  echo "download_demo: serving $size_mib MiB of random bytes at $url"
fi

# Split the URL into protocol, host, port and resource.
if [[ ! "$url" =~ ^(https?)://([^/:?#]+)(:([0-9]+))?([/?][^#]*)?$ ]]; then
  echo "download_demo: not an http:// or https:// URL: $url" >&2
  exit 2
fi
scheme="${BASH_REMATCH[1]}"
server="${BASH_REMATCH[2]}"
port="${BASH_REMATCH[4]:-DEFAULT}"
resource="${BASH_REMATCH[5]:-/}"
protocol="$(tr '[:lower:]' '[:upper:]' <<<"$scheme")"
if [[ -z "$target" ]]; then
  name="$(basename "${resource%%\?*}")"
  [[ -z "$name" || "$name" == "/" ]] && name="index.html"
  target="$work/$name"
fi
case "$target" in
  /*) ;;
  *) target="$PWD/$target" ;;
esac

quote() {  # a script value: backslashes and double quotes escaped
  local v="${1//\\/\\\\}"
  printf '"%s"' "${v//\"/\\\"}"
}

cat >"$work/session.txt" <<EOF
:load web
web.protocol protocol=$protocol
web.host host=$(quote "$server")
web.port port=$port
web.resource resource=$(quote "$resource")
web.local path=$(quote "$target")
web.bufferSize size=65536
web.start connectMode=$mode
&web.getContentLength ->lengthResult result=length
:wait 60000
web.setNotify event=onProgress result=progress
&web.read ->readResult
:wait 86400000
web.getLastResponse result=status details=reason
web.stop
:unload web
EOF

echo "download_demo: $url -> $target"
"$host_bin" --progress progress --total-from length "$plugin" --script "$work/session.txt" \
  | tee "$work/host.log" | grep -E '^(! (readResult|lengthResult|length) |  (status|reason) )' || true

read_code="$(sed -n 's/^! readResult = "\(-\{0,1\}[0-9]*\)"$/\1/p' "$work/host.log" | tail -n 1)"
if [[ "$read_code" != "0" ]]; then
  echo "download_demo: the read failed with code ${read_code:-none} (full log: $work/host.log)" >&2
  exit 1
fi
bytes="$(stat -c %s "$target")"
echo "download_demo: $bytes bytes in $target"
if [[ -n "$server_pid" ]]; then
  if cmp -s "$work/served/demo.bin" "$target"; then
    echo "download_demo: the copy matches the served file"
  else
    echo "download_demo: the copy differs from the served file" >&2
    exit 1
  fi
  [[ -z "${2:-}" ]] && rm -rf "$work"
fi
