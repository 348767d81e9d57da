#!/usr/bin/env bash
# Runs Tapewell on a local radio stream: icecast2 on loopback with one mount,
# fed by ezstream from a few generated tracks whose titles change every few
# seconds (recorder/tests/local_radio.sh), and Tapewell recording it with
# streamripper, through a "record" wrapper beside a copy of Tapewell, into a
# temporary folder.
#   scripts/tapewell-demo.sh              the window on $DISPLAY until you close it
#   scripts/tapewell-demo.sh --shot FILE  DEMO_SECONDS (default 20) on a virtual
#                                         display, then a picture of the window
# Without a display the first form also runs on a virtual display and leaves
# its picture in the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

shot=""
if [[ "${1:-}" == "--shot" ]]; then
  shot="${2:?usage: scripts/tapewell-demo.sh [--shot FILE]}"
  [[ "$shot" = /* ]] || shot="$PWD/$shot"
fi
seconds="${DEMO_SECONDS:-20}"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Tapewell

work="$(mktemp -d /tmp/tapewell-demo-XXXXXX)"
tapewell="" xvfb="" openbox=""
cleanup() {
  [[ -n "$tapewell" ]] && kill "$tapewell" 2>/dev/null && wait "$tapewell" 2>/dev/null
  recorder/tests/local_radio.sh stop "$work/radio" || true
  [[ -n "$openbox" ]] && kill "$openbox" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  return 0
}
trap cleanup EXIT

url="$(recorder/tests/local_radio.sh start "$work/radio" $$)"
cp build/recorder/Tapewell "$work/"
printf '#!/bin/sh\nexec streamripper "$@"\n' >"$work/record"
chmod +x "$work/record"
# The URL first, as streamripper wants it. The tracks are short and have no
# silence to split at, so it splits at each new title (--xs-none).
args=("$url" -d "$work/recordings" --xs-none)
echo "tapewell-demo: $url recorded into $work/recordings"
echo "tapewell-demo: $work/Tapewell ${args[*]}"

if [[ -z "$shot" && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  (cd "$work" && ./Tapewell "${args[@]}")
  find "$work/recordings" -type f -name '*.mp3' -printf 'tapewell-demo: recorded %p (%s bytes)\n'
  exit 0
fi

# A virtual display of our own, with a window manager.
[[ -n "$shot" ]] || shot="$work/tapewell.png"
exec {fd}< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>"$work/xvfb.log" & echo "pid $!")
read -r _ xvfb <&"$fd"
read -r -t 20 number <&"$fd" || { echo "tapewell-demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.2
done

(cd "$work" && QT_QPA_PLATFORM=xcb exec ./Tapewell "${args[@]}") >"$work/tapewell.log" 2>&1 &
tapewell=$!
window="$(timeout 20 xdotool search --sync --name '^Record$' | head -n 1)"
echo "tapewell-demo: recording for $seconds s on the virtual display $DISPLAY"
sleep "$seconds"
import -frame -window "$window" "$shot"  # with the window manager's frame
echo "tapewell-demo: picture of the window in $shot"
kill "$tapewell"
wait "$tapewell" || true
tapewell=""
find "$work/recordings" -type f -name '*.mp3' -printf 'tapewell-demo: recorded %p (%s bytes)\n'
