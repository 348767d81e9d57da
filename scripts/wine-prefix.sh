#!/usr/bin/env bash
# A Wine prefix for running Windows programs and tests unattended.
#
#   scripts/wine-prefix.sh create DIR   makes a fresh prefix in DIR (removing an old one):
#                                       no graphics driver, no crash dialog or debugger
#   scripts/wine-prefix.sh start DIR    starts a persistent wineserver for DIR and boots it
#                                       once, so that Wine's own services do not start (and
#                                       inherit the test's pipes) with every program
#   scripts/wine-prefix.sh stop DIR     stops that wineserver
#   scripts/wine-prefix.sh env DIR      prints the environment to use, for eval
#
# Programs then run as  WINEPREFIX=DIR WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d wine X.exe
# (or with `eval "$(scripts/wine-prefix.sh env DIR)"` first).
set -euo pipefail

usage() {
  echo "usage: $0 create|start|stop|env DIR" >&2
  exit 2
}

(($# == 2)) || usage
command -v wine >/dev/null || { echo "$0: wine is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
action="$1"
prefix="$(realpath -m "$2")"

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No debugger on a crash (it would wait for a user), no prompts to install
# Mono or Gecko.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Windows-1252 as the ANSI code page, whatever this shell's locale is.
export LC_ALL="${KESTREL_WINE_LOCALE:-C.UTF-8}"
# Wine must not open windows on the user's display.
unset DISPLAY WAYLAND_DISPLAY

case "$action" in
  create)
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    ;;
  start)
    [[ -f "$prefix/system.reg" ]] || { echo "$0: no prefix in $prefix (run create first)" >&2; exit 1; }
    wineserver -p
    wineboot >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  env)
    printf 'export WINEPREFIX=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q LC_ALL=%q\nunset DISPLAY WAYLAND_DISPLAY\n' \
      "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES" "$LC_ALL"
    ;;
  *)
    usage
    ;;
esac
