#!/usr/bin/env bash
# The HTTP plug-in against curl, side by side in one run, on the same nginx
# (Debian nginx-light, started here on an ephemeral loopback port with a
# generated configuration, and stopped at the end).
#
#   plugin/engine/bench/engine_bench.sh [BUILD_DIR]      (default build/)
#
# Every case runs RUNS times (default 5), the plug-in and its peer taking
# turns, and the table shows medians; ratio = plug-in time / peer time, so
# below 1 means the plug-in is faster. The machine's load average is printed
# before and after: on a shared machine the figures move with it. VERBOSE=1
# also prints every single time to stderr.
#
#   small GETs     2,000 GETs of a 1 KiB file, each with its own start, read
#                  and stop: through read_driver (in-process timing), and
#                  through a kestrel-host script with :repeat (the whole
#                  process), against one curl -K with the same 2,000 URLs
#   HEADs          2,000 getContentLength calls on one start against
#                  curl -I -K
#   engine alone   the same cycles and HEADs through cycle_driver: the engine
#                  and the internet layer on one thread, without the
#                  framework's workers and notifications
#   one small file one 1 KiB download by a kestrel-host process against one
#                  curl process (both timed from start to exit)
#   file mode      a BIG_MIB file (default 512 MiB) to a local file with
#                  bufferSize 1 MiB, and with 8192 and onProgress, against
#                  curl -o (its time_total)
#   memory mode    MEMORY_MIB (default 256) in memory mode against file mode,
#                  both with bufferSize 1 MiB; the time per MiB at 16 and at
#                  LARGE_MIB (default 512) MiB for linearity
#   upload         a multipart POST of UPLOAD_MIB (default 256) MiB against
#                  curl -F, to an upload sink (nginx reads and drops the
#                  body), with the peak memory of one run of each
set -euo pipefail
cd "$(dirname "$0")/../../.."

build="${1:-build}"
plugin="$build/plugin/libHTTP.so"
driver="$build/plugin/engine/bench/engine_read_driver"
cycles="$build/plugin/engine/bench/engine_cycle_driver"
host="$build/host/kestrel-host"
runs="${RUNS:-5}"
big_mib="${BIG_MIB:-512}"
memory_mib="${MEMORY_MIB:-256}"
large_mib="${LARGE_MIB:-512}"
upload_mib="${UPLOAD_MIB:-256}"
small_count="${SMALL_COUNT:-2000}"
for f in "$plugin" "$driver" "$cycles" "$host"; do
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
make_file() {  # MIB PATH (MIB may be a fraction)
  python3 - "$1" "$2" <<'EOF'
import sys
size = int(float(sys.argv[1]) * (1 << 20))
block = bytes((i % 255) + 1 for i in range(1 << 20))
with open(sys.argv[2], "wb") as f:
    while size > 0:
        f.write(block[:min(size, len(block))])
        size -= len(block)
EOF
  chmod 644 "$2"
}
make_file "$big_mib" "$work/www/big.bin"
make_file "$memory_mib" "$work/www/memory.bin"
make_file "$large_mib" "$work/www/large.bin"
make_file 16 "$work/www/m16.bin"
make_file "$upload_mib" "$work/upload.bin"
make_file 0.0009765625 "$work/www/small.bin"  # 1 KiB
# The new files' pages go to the disk now, not while downloads write theirs.
sync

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
  log_format connection '\$connection \$request';
  access_log $work/nginx/logs/access.log connection;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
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

# The peers' inputs: curl -K files with the same URLs, and the host scripts.
for i in $(seq "$small_count"); do
  echo "url = \"$base/small.bin\""
  echo "output = \"/dev/null\""
done >"$work/get.curl"
for i in $(seq "$small_count"); do echo "url = \"$base/small.bin\""; done >"$work/head.curl"
cat >"$work/small.script" <<EOF
:load web
web.host host=127.0.0.1
web.port port=$port
web.resource resource=/small.bin
:repeat $small_count
web.start connectMode=direct
&web.read ->done
:wait
web.stop
:end
EOF

echo "engine_bench: nginx on $base, $runs runs per case (medians)"
echo "engine_bench: load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores (this run may use $(nproc))"

export WORK="$work" BASE="$base" PORT="$port" RUNS="$runs" PLUGIN="$plugin" DRIVER="$driver"
export HOST="$host" CYCLES="$cycles" BIG_MIB="$big_mib" MEMORY_MIB="$memory_mib" LARGE_MIB="$large_mib"
export UPLOAD_MIB="$upload_mib" SMALL_COUNT="$small_count"
python3 - <<'EOF'
import os, re, resource, statistics, subprocess, sys, time

env = os.environ
work, base, port, runs = env["WORK"], env["BASE"], env["PORT"], int(env["RUNS"])
plugin, driver, host, cycles = env["PLUGIN"], env["DRIVER"], env["HOST"], env["CYCLES"]
count = int(env["SMALL_COUNT"])
verbose = env.get("VERBOSE", "") not in ("", "0")


def wall(cmd):
    """Seconds from start to exit of a process."""
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def driver_time(*args):
    """read_driver's own time (from the first command to the last result)."""
    out = subprocess.run([driver, plugin, port, *args], capture_output=True, text=True)
    m = re.search(r"seconds=([0-9.]+) code=0 ", out.stdout)
    if not m:
        sys.exit("engine_bench: read_driver %s failed: %s%s" % (args, out.stdout, out.stderr))
    return float(m.group(1))


def cycles_time(*args):
    """cycle_driver's own time."""
    out = subprocess.run([cycles, port, *args], capture_output=True, text=True)
    m = re.search(r"seconds=([0-9.]+) code=0 ", out.stdout)
    if not m:
        sys.exit("engine_bench: cycle_driver %s failed: %s%s" % (args, out.stdout, out.stderr))
    return float(m.group(1))


def curl_time(*args):
    """curl's time_total of one transfer."""
    out = subprocess.run(["curl", "-s", "-w", "%{time_total}\n", *args],
                         capture_output=True, text=True, check=True)
    return float(out.stdout.strip().splitlines()[-1])


def medians(*cases):
    """Runs the cases in turns, `runs` times; their medians."""
    times = [[] for _ in cases]
    for _ in range(runs):
        for i, case in enumerate(cases):
            times[i].append(case())
            if verbose:
                print("engine_bench: case %d of %d, run %d: %.4f s"
                      % (i + 1, len(cases), len(times[i]), times[i][-1]), file=sys.stderr)
    return [statistics.median(t) for t in times]


def peak_rss_mib(cmd):
    out = subprocess.run([sys.executable, "-c",
                          "import resource, subprocess, sys\n"
                          "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
                          "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)", *cmd],
                         capture_output=True, text=True, check=True)
    return int(out.stdout) / 1024


def connections(before):
    """Connections nginx saw in its log since line `before`."""
    with open(os.path.join(work, "nginx/logs/access.log")) as f:
        lines = f.readlines()[before:]
    return len({line.split()[0] for line in lines}), len(lines)


def log_lines():
    with open(os.path.join(work, "nginx/logs/access.log")) as f:
        return len(f.readlines())


rows = []


def row(case, peer_name, ours, peer, goal, note=""):
    ratio = ours / peer
    ok = "" if goal is None else (" yes" if ratio <= goal else " **no**")
    rows.append("| %s | %s | %s | %s | %.2f | %s%s |" % (
        case, peer_name, fmt(peer), fmt(ours) + note, ratio,
        "—" if goal is None else "≤ %.1f" % goal, ok))


def fmt(seconds):
    return "%.3f s" % seconds if seconds >= 0.1 else "%.1f ms" % (seconds * 1000)


get_curl = os.path.join(work, "get.curl")
head_curl = os.path.join(work, "head.curl")
script = os.path.join(work, "small.script")
out = os.path.join(work, "out")

# Many small requests. First one driver run alone, to count its connections.
mark = log_lines()
driver_time("/small.bin", "--repeat", str(count))
seen, requests = connections(mark)
d, h, c = medians(lambda: driver_time("/small.bin", "--repeat", str(count)),
                  lambda: wall([host, "-s", script, plugin]),
                  lambda: wall(["curl", "-s", "-K", get_curl]))
row("%d GETs, start/read/stop each, read_driver" % count, "curl -K", d, c, 1.0,
    " (%.0f/s)" % (count / d))
row("%d GETs, start/read/stop each, kestrel-host :repeat" % count, "curl -K", h, c, 1.5)
d, e, c = medians(lambda: driver_time("/small.bin", "--head", str(count)),
                  lambda: cycles_time("/small.bin", str(count), "--head"),
                  lambda: wall(["curl", "-s", "-I", "-K", head_curl]))
row("%d HEADs (getContentLength) on one start, read_driver" % count, "curl -I -K", d, c, None,
    " (%.0f/s)" % (count / d))
row("%d HEADs on one start, the engine alone (cycle_driver)" % count, "curl -I -K", e, c, None)
e, c = medians(lambda: cycles_time("/small.bin", str(count)),
               lambda: wall(["curl", "-s", "-K", get_curl]))
row("%d GETs, start/read/stop each, the engine alone (cycle_driver)" % count, "curl -K", e, c,
    None, " (%.0f/s)" % (count / e))
small_lines = [host, plugin, ":load web", "web.host host=127.0.0.1", "web.port port=" + port,
               "web.resource resource=/small.bin", "web.start connectMode=direct",
               "&web.read ->done", ":wait", "web.stop"]
k, c = medians(lambda: wall(small_lines),
               lambda: wall(["curl", "-s", "-o", "/dev/null", base + "/small.bin"]))
row("one 1 KiB download, whole process, kestrel-host", "curl", k, c, 2.0)

# Big downloads.
big = int(env["BIG_MIB"])
# Each case writes a file of its own, and so replaces what the same case
# wrote in the run before, as curl -o does. (Replacing the 512 MiB that the
# 8192 case wrote in small pieces made the 1 MiB case's writes take about
# twice as long on this machine's ext4: page cache in small pages.)
local = os.path.join(out, "plugin.bin")
local8 = os.path.join(out, "plugin-8192.bin")
local_mem = os.path.join(out, "plugin-256.bin")
f1, f8, c = medians(lambda: driver_time("/big.bin", "--local", local, "--buffer", "1048576"),
                    lambda: driver_time("/big.bin", "--local", local8, "--buffer", "8192",
                                        "--progress"),
                    lambda: curl_time("-o", os.path.join(out, "curl.bin"), base + "/big.bin"))
row("%d MiB to a file, bufferSize 1 MiB" % big, "curl -o", f1, c, 0.5,
    " (%.0f MiB/s)" % (big / f1))
row("%d MiB to a file, 8192 and onProgress" % big, "curl -o", f8, c, 2.0)
if subprocess.run(["cmp", "-s", os.path.join(work, "www/big.bin"), local]).returncode:
    sys.exit("engine_bench: the downloaded file differs")

mem = int(env["MEMORY_MIB"])
large = int(env["LARGE_MIB"])
m, f = medians(lambda: driver_time("/memory.bin", "--buffer", "1048576"),
               lambda: driver_time("/memory.bin", "--local", local_mem, "--buffer", "1048576"))
row("%d MiB in memory mode, bufferSize 1 MiB" % mem, "file mode", m, f, 1.5)
s16, sl = medians(lambda: driver_time("/m16.bin", "--buffer", "1048576"),
                  lambda: driver_time("/large.bin", "--buffer", "1048576"))
row("memory mode, time per MiB at %d MiB" % large, "at 16 MiB", sl / large, s16 / 16, 1.3,
    " per MiB")

# Upload.
up = int(env["UPLOAD_MIB"])
upload = os.path.join(work, "upload.bin")
p, c = medians(lambda: driver_time("/upload", "--upload", upload),
               lambda: curl_time("-o", "/dev/null", "-F", "file=@" + upload, base + "/upload"))
p_rss = peak_rss_mib([driver, plugin, port, "/upload", "--upload", upload])
c_rss = peak_rss_mib(["curl", "-s", "-o", "/dev/null", "-F", "file=@" + upload, base + "/upload"])
row("%d MiB multipart upload" % up, "curl -F", p, c, 1.0,
    " (peak RSS %.0f MiB; curl %.0f MiB)" % (p_rss, c_rss))

print()
print("| Case | Peer | Peer time | Plug-in time | Ratio | Goal |")
print("|---|---|---|---|---|---|")
for r in rows:
    print(r)
print()
print("nginx saw %d connection(s) for the %d requests of one read_driver run of %d GETs."
      % (seen, requests, count))
EOF
echo "engine_bench: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
