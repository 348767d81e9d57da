#!/usr/bin/env bash
# Takes the picture of Tapewell.exe under Wine on a virtual X screen and
# checks it: the window with the stand-in recorder (fields filled, four
# rows), its client area 342 x 348.
#   snapshot.sh SNAPSHOT_EXE OUT.png
# The test prefix draws nothing (Wine's null graphics driver), so the picture
# is taken in a fresh prefix of its own on Wine's X11 driver. Arial is drawn
# with Liberation Sans, its metric twin, where Wine has no Arial of its own.
set -euo pipefail
exe="$1"
out="$2"
for tool in Xvfb convert identify wine; do
  command -v "$tool" >/dev/null || { echo "snapshot.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
work="$(mktemp -d)"
xvfb_pid=
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first whose lock file is absent.
display=
for n in $(seq 90 150); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n "$display" ]] || { echo "snapshot.sh: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
# A loaded machine may take a while to bring the server up: up to 30 s.
for _ in $(seq 300); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "snapshot.sh: Xvfb :$display did not come up" >&2; exit 1; }

here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../../scripts/wine-prefix.sh" create "$work/prefix"
eval "$("$here/../../../scripts/wine-prefix.sh" env "$work/prefix")"
export DISPLAY=":$display"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
if fc-list 2>/dev/null | grep -q "Liberation Sans"; then
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
fi
wineserver -k  # the desktop starts afresh, on the X11 driver
wine "$exe" "$work/shot.bmp"
convert "$work/shot.bmp" "$out"
size="$(identify -format '%wx%h' "$out")"
colours="$(identify -format '%k' "$out")"
if [[ "$size" != "342x348" ]]; then
  echo "snapshot.sh: the picture is $size, want the client area 342x348" >&2
  exit 1
fi
if ((colours < 4)); then
  echo "snapshot.sh: the picture has only $colours colours; the window was not drawn" >&2
  exit 1
fi
echo "snapshot.sh: $out ($size, $colours colours)"
