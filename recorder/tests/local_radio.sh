#!/usr/bin/env bash
# A radio station on loopback for Tapewell's end-to-end test and its demo:
# icecast2 on a free port with one mount, fed by ezstream from a few short
# generated MP3 tracks whose titles change every few seconds.
#   local_radio.sh start DIR [OWNER_PID]   prints the stream's URL once it plays
#   local_radio.sh stop DIR
# DIR holds the tracks, the configurations, the logs and the process ids.
# With OWNER_PID the station stops by itself once that process has ended;
# it never runs longer than RADIO_MAX_SECONDS (default 900).
# Settings: RADIO_TRACK_SECONDS (default 4), RADIO_TRACKS (default 4).
# Exit status 3: a program is missing (scripts/setup.sh installs them all).
set -euo pipefail

mount=/tapewell.mp3
name="Tapewell Loopback Radio"

die() {
  echo "local_radio: $*" >&2
  exit 1
}

wait_for() {  # wait_for SECONDS COMMAND... : polls until COMMAND succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

stop() {
  local dir="$1" pid
  [[ -f "$dir/pids" ]] || return 0
  for pid in $(cat "$dir/pids"); do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for pid in $(cat "$dir/pids"); do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || break
    sleep 0.1
  done
  for pid in $(cat "$dir/pids"); do kill -9 "$pid" 2>/dev/null || true; done
  rm -f "$dir/pids"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

make_tracks() {  # make_tracks DIR: MP3s with ID3 titles, and the playlist
  local dir="$1" i seconds="${RADIO_TRACK_SECONDS:-4}"
  mkdir -p "$dir/tracks"
  : >"$dir/playlist.txt"
  for i in $(seq "${RADIO_TRACKS:-4}"); do
    local mp3="$dir/tracks/track$i.mp3"
    sox -V1 -n -r 44100 -c 2 -b 16 -t wav - synth "$seconds" sine $((220 * i)) vol 0.2 |
      lame --quiet -b 128 --cbr --tt "Demo Track $i" --ta "Loopback" - "$mp3"
    echo "$mp3" >>"$dir/playlist.txt"
  done
}

write_icecast_config() {  # write_icecast_config DIR PORT
  local dir="$1" port="$2" owner=""
  # icecast2 refuses to run as root unless told whom to become.
  if [[ $(id -u) -eq 0 ]]; then
    owner="<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
  fi
  cat >"$dir/icecast.xml" <<XML
<icecast>
  <location>loopback</location>
  <admin>nobody@localhost</admin>
  <limits><clients>20</clients><sources>2</sources><burst-size>65536</burst-size></limits>
  <authentication>
    <source-password>tapewell-source</source-password>
    <admin-user>admin</admin-user><admin-password>tapewell-admin</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths>
    <logdir>$dir/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>$owner</security>
</icecast>
XML
}

write_ezstream_config() {  # write_ezstream_config DIR PORT
  local dir="$1" port="$2"
  cat >"$dir/ezstream.xml" <<XML
<ezstream>
  <servers><server>
    <protocol>HTTP</protocol><hostname>127.0.0.1</hostname><port>$port</port>
    <password>tapewell-source</password>
  </server></servers>
  <streams><stream>
    <mountpoint>$mount</mountpoint><format>MP3</format><public>No</public>
    <stream_name>$name</stream_name><stream_genre>Test</stream_genre>
    <stream_bitrate>128</stream_bitrate>
  </stream></streams>
  <intakes><intake><type>playlist</type><filename>$dir/playlist.txt</filename></intake></intakes>
</ezstream>
XML
  chmod 600 "$dir/ezstream.xml"  # it holds the source password
}

start() {
  local dir="$1" owner="${2:-}" tool
  for tool in icecast2 ezstream lame sox curl python3; do
    command -v "$tool" >/dev/null || {
      echo "local_radio: $tool is not installed (scripts/setup.sh installs it)" >&2
      exit 3
    }
  done
  mkdir -p "$dir/log"
  dir="$(cd "$dir" && pwd)"
  # icecast2 may run as nobody: it must reach its log folder.
  chmod 755 "$dir"
  chmod 777 "$dir/log"
  chmod o+x "$(dirname "$dir")" 2>/dev/null || true
  make_tracks "$dir"

  local port="" attempt icecast=""
  for attempt in 1 2 3 4 5; do
    port="$(free_port)"
    write_icecast_config "$dir" "$port"
    icecast2 -c "$dir/icecast.xml" </dev/null >"$dir/log/icecast.out" 2>&1 &
    icecast=$!
    echo "$icecast" >"$dir/pids"
    if wait_for 15 curl -sf "http://127.0.0.1:$port/status-json.xsl"; then break; fi
    stop "$dir"
    icecast=""
  done
  [[ -n "$icecast" ]] || die "icecast2 did not start; see $dir/log"

  write_ezstream_config "$dir" "$port"
  ezstream -c "$dir/ezstream.xml" </dev/null >"$dir/log/ezstream.out" 2>&1 &
  echo "$!" >>"$dir/pids"
  if ! wait_for 15 sh -c "curl -sf http://127.0.0.1:$port/status-json.xsl | grep -q '$mount'"; then
    stop "$dir"
    die "ezstream did not start streaming; see $dir/log"
  fi

  # The watchdog: ends the station with its owner, and after at most
  # RADIO_MAX_SECONDS. Detached from our output, so a caller reading it sees
  # its end now.
  (
    deadline=$((SECONDS + ${RADIO_MAX_SECONDS:-900}))
    while ((SECONDS < deadline)); do
      if [[ -n "$owner" ]] && ! kill -0 "$owner" 2>/dev/null; then break; fi
      sleep 1
    done
    for pid in $(head -n 2 "$dir/pids" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  ) </dev/null >/dev/null 2>&1 &
  echo "$!" >>"$dir/pids"
  echo "http://127.0.0.1:$port$mount"
}

case "${1:-}" in
  start) start "${2:?usage: local_radio.sh start DIR [OWNER_PID]}" "${3:-}" ;;
  stop) stop "${2:?usage: local_radio.sh stop DIR}" ;;
  *)
    echo "usage: local_radio.sh start DIR [OWNER_PID] | stop DIR" >&2
    exit 2
    ;;
esac
