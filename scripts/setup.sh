#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the benchmarks and
# the fuzzers need. Idempotent: when every package is present it only checks.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang clang-14 libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-liberation fontconfig xvfb xauth
  libcurl4-openssl-dev libmagic-dev libmagic-mgc curl
  python3 openssl tinyproxy nginx-light squid
  # Tapewell against the real recorder and a local radio stream; window
  # stacking under a real X server with a window manager; screenshots.
  streamripper icecast2 ezstream lame sox libsox-fmt-mp3
  openbox xdotool x11-utils x11-apps imagemagick
  # Windows builds, tested under Wine.
  mingw-w64 googletest wine wine64
  # Packages.
  dpkg-dev fakeroot lintian file
  xdg-utils  # recommended by the tapewell package (the folder button)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
# Services are started by the tests themselves on loopback; keep the
# packaged daemons from holding their default ports.
for svc in nginx tinyproxy squid icecast2; do
  if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true; fi
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
