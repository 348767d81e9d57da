#!/usr/bin/env bash
# Throughput of the HTTP plug-in's transfers against curl, in the same run, on
# the same nginx (Debian nginx-light, started here on an ephemeral loopback
# port with a generated configuration, and stopped at the end).
#
#   plugin/engine/bench/engine_bench.sh [BUILD_DIR]      (default build/)
#
# Every figure is the best of RUNS runs (default 3). The plug-in is timed by
# read_driver from the Dispatch of "read" to the notification of its result
# code, curl by its own time_total: neither includes process start-up.
#   download   a 512 MiB file into a local file: bufferSize 1 MiB, and the
#              default 8192 with onProgress notifications, against curl -o
#   memory     Read in memory mode of 128 MiB against file mode of 128 MiB,
#              and the time per MiB at 128 MiB against that at 16 MiB
#   upload     a multipart POST of a 256 MiB file against curl -F to an
#              upload sink (nginx reads and drops the body), with peak memory
# Sizes can be lowered for a quick look: BIG_MIB, MEMORY_MIB, SMALL_MIB,
# UPLOAD_MIB.
set -euo pipefail
cd "$(dirname "$0")/../../.."

build="${1:-build}"
plugin="$build/plugin/libHTTP.so"
driver="$build/plugin/engine/bench/engine_read_driver"
runs="${RUNS:-3}"
big_mib="${BIG_MIB:-512}"
memory_mib="${MEMORY_MIB:-128}"
small_mib="${SMALL_MIB:-16}"
upload_mib="${UPLOAD_MIB:-256}"
for f in "$plugin" "$driver"; do
  [[ -e "$f" ]] || { echo "engine_bench: $f is missing; build $build first" >&2; exit 1; }
done
for tool in nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "engine_bench: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrel-bench.XXXXXX")"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers may run as another user: they need to read the files and
# write the body buffers.
chmod 755 "$work"
mkdir -p "$work/www" "$work/out" "$work/nginx/body" "$work/nginx/logs"
chmod 777 "$work/nginx/body" "$work/nginx/logs"

# Bodies without NUL bytes, so that memory mode keeps every byte.
make_file() {  # MIB PATH
  python3 - "$1" "$2" <<'EOF'
import sys
block = bytes((i % 255) + 1 for i in range(1 << 20))
with open(sys.argv[2], "wb") as f:
    for _ in range(int(sys.argv[1])):
        f.write(block)
EOF
  chmod 644 "$2"
}
make_file "$big_mib" "$work/www/big.bin"
make_file "$memory_mib" "$work/www/memory.bin"
make_file "$small_mib" "$work/www/small.bin"
make_file "$upload_mib" "$work/upload.bin"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
start_nginx() {  # sets port and nginx_pid
  for _ in 1 2 3 4 5; do
    port="$(free_port)"
    cat >"$work/nginx/nginx.conf" <<EOF
load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/body;
  fastcgi_temp_path $work/nginx/body;
  uwsgi_temp_path $work/nginx/body;
  scgi_temp_path $work/nginx/body;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    # The upload sink: the whole body is read, then dropped.
    location = /upload {
      client_max_body_size 0;
      client_body_buffer_size 1m;
      echo_read_request_body;
      echo "ok";
    }
  }
}
EOF
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' \
      >/dev/null 2>>"$work/nginx/logs/stderr" &
    nginx_pid=$!
    for _ in $(seq 1 100); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/small.bin"; then
        return 0
      fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  done
  echo "engine_bench: nginx did not start:" >&2
  cat "$work/nginx/logs/"* >&2
  return 1
}
port=""
start_nginx
base="http://127.0.0.1:$port"

best() { sort -g | head -n 1; }

curl_get() {  # RESOURCE -> seconds
  for _ in $(seq "$runs"); do
    rm -f "$work/out/curl.bin"
    curl -s -o "$work/out/curl.bin" -w '%{time_total}\n' "$base$1"
  done | best
}
plugin_get() {  # RESOURCE [driver options] -> seconds
  local resource="$1"
  shift
  for _ in $(seq "$runs"); do
    rm -f "$work/out/plugin.bin"
    "$driver" "$plugin" "$port" "$resource" "$@" | sed -n 's/^seconds=\([0-9.]*\) code=0 .*/\1/p'
  done | best
}
# Peak resident memory (KiB) of one run of a command.
measure() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=False)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
mibs() { python3 -c "print('%.0f' % ($1 / $2))"; }

echo "engine_bench: nginx on $base, best of $runs runs"

c_big="$(curl_get /big.bin)"
p_big_1m="$(plugin_get /big.bin --local "$work/out/plugin.bin" --buffer 1048576)"
p_big_8k="$(plugin_get /big.bin --local "$work/out/plugin.bin" --buffer 8192 --progress)"
cmp -s "$work/www/big.bin" "$work/out/plugin.bin" || { echo "engine_bench: download differs" >&2; exit 1; }

p_file_mem="$(plugin_get /memory.bin --local "$work/out/plugin.bin")"
p_mem="$(plugin_get /memory.bin)"
p_mem_small="$(plugin_get /small.bin)"

c_up="$(for _ in $(seq "$runs"); do
  curl -s -o /dev/null -F "file=@$work/upload.bin" -w '%{time_total}\n' "$base/upload"
done | best)"
p_up="$(for _ in $(seq "$runs"); do
  "$driver" "$plugin" "$port" /upload --upload "$work/upload.bin" |
    sed -n 's/^seconds=\([0-9.]*\) code=0 .*/\1/p'
done | best)"
c_up_rss="$(measure curl -s -o /dev/null -F "file=@$work/upload.bin" "$base/upload")"
p_up_rss="$(measure "$driver" "$plugin" "$port" /upload --upload "$work/upload.bin")"

for v in "$c_big" "$p_big_1m" "$p_big_8k" "$p_file_mem" "$p_mem" "$p_mem_small" "$c_up" "$p_up"; do
  [[ -n "$v" ]] || { echo "engine_bench: a run failed" >&2; exit 1; }
done

per_mib_big="$(python3 -c "print($p_mem / $memory_mib)")"
per_mib_small="$(python3 -c "print($p_mem_small / $small_mib)")"

cat <<EOF

Download of $big_mib MiB into a local file (throughput; ratio = plug-in / curl -o)
  curl -o                          ${c_big} s  $(mibs "$big_mib" "$c_big") MiB/s
  plug-in, bufferSize 1 MiB        ${p_big_1m} s  $(mibs "$big_mib" "$p_big_1m") MiB/s  ratio $(ratio "$c_big" "$p_big_1m")  (goal >= 0.8)
  plug-in, 8192 with onProgress    ${p_big_8k} s  $(mibs "$big_mib" "$p_big_8k") MiB/s  ratio $(ratio "$c_big" "$p_big_8k")  (goal >= 0.5)

Memory mode (bufferSize 8192)
  file mode, $memory_mib MiB              ${p_file_mem} s
  memory mode, $memory_mib MiB            ${p_mem} s  memory / file $(ratio "$p_mem" "$p_file_mem")  (goal <= 2)
  memory mode, $small_mib MiB             ${p_mem_small} s  per-MiB $memory_mib / $small_mib: $(ratio "$per_mib_big" "$per_mib_small")  (goal <= 1.3)

Multipart upload of $upload_mib MiB (throughput; ratio = plug-in / curl -F)
  curl -F                          ${c_up} s  $(mibs "$upload_mib" "$c_up") MiB/s  peak RSS $((c_up_rss / 1024)) MiB
  plug-in                          ${p_up} s  $(mibs "$upload_mib" "$p_up") MiB/s  ratio $(ratio "$c_up" "$p_up")  (goal >= 0.5)  peak RSS $((p_up_rss / 1024)) MiB
EOF
