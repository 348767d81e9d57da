#!/usr/bin/env bash
# Builds the packages into dist/.
#   scripts/package.sh            the Debian packages tapewell_VERSION_ARCH.deb and
#                                 kestrel-http_VERSION_ARCH.deb (Release build in
#                                 build-package/, Debian's hardening flags), checked
#                                 with lintian
#   scripts/package.sh windows    dist/kestrel-http-VERSION-win64.zip, -win32.zip and
#                                 tapewell-VERSION-win64.zip from the Windows builds in
#                                 dist/windows/ (scripts/build-windows.sh), each binary
#                                 checked for its version resource
# Install the Debian packages with: sudo apt-get install ./dist/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-debian}"

# Dates inside the packages come from the last commit, so a rebuild of the
# same commit gives the same files.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"

dir=build-package

configure() {
  scripts/setup.sh
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKESTREL_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
}

debian() {
  configure
  # Only what the packages hold; the tests are not needed for them.
  cmake --build "$dir" -j "$(nproc)" --target Tapewell kestrel-host HTTP kestrel_install_files
  rm -rf "$dir/packages"
  (cd "$dir" && cpack -G DEB >/dev/null)
  mkdir -p dist
  rm -f dist/*.deb
  cp "$dir"/packages/*.deb dist/
  local debs=(dist/*.deb)
  for deb in "${debs[@]}"; do
    echo "package: $deb"
    dpkg-deb --field "$deb" Package Version Depends | sed 's/^/  /'
  done
  # Errors fail the build; warnings are shown.
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
}

# The zips of the Windows builds that scripts/build-windows.sh left in
# dist/windows/x64 and dist/windows/x86: every binary is checked for its
# architecture and its version resource (version and description) first.
windows() {
  configure
  cmake --build "$dir" --target kestrel-check-version >/dev/null
  local checker="$dir/packaging/windows/kestrel-check-version"
  local version
  version="$(head -n 1 "$dir/windows-binaries.txt")"
  local stage="$dir/windows-zips"
  rm -rf "$stage"
  mkdir -p "$stage" dist
  local missing=()

  # check ARCH FILE: the machine and the version resource of FILE.
  check() {
    local arch="$1" file="$2" want description
    case "$arch" in
      x64) want="PE32+ executable*x86-64*" ;;
      x86) want="PE32 executable*Intel 80386*" ;;
    esac
    # shellcheck disable=SC2053
    [[ "$(file -b "$file")" == $want ]] || {
      echo "package.sh: $file is not a $arch Windows binary: $(file -b "$file")" >&2
      return 1
    }
    description="$(sed -n "s/^$(basename "$file")|//p" "$dir/windows-binaries.txt")"
    "$checker" "$file" "$version" "$description"
  }

  # pack NAME README-TEMPLATE PLATFORM FILE...: dist/NAME.zip with the files,
  # the README (Windows line ends, the title underlined to its length) and,
  # for the plug-in, the host headers, in a folder NAME.
  pack() {
    local name="$1" readme="$2" platform="$3"
    shift 3
    mkdir -p "$stage/$name"
    cp "$@" "$stage/$name/"
    sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@KESTREL_ZIP_PLATFORM@/$platform/g" \
      "packaging/windows/$readme" |
      awk 'NR == 2 && /^=+$/ { t = title; gsub(/./, "=", t); $0 = t } { title = $0; print $0 "\r" }' \
        >"$stage/$name/README.txt"
    python3 - "$stage" "$name" "dist/$name.zip" <<'PY'
import os, sys, time, zipfile
stage, name, out = sys.argv[1:4]
stamp = time.gmtime(max(int(os.environ.get("SOURCE_DATE_EPOCH", "0")), 315532800))[:6]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in sorted(os.walk(os.path.join(stage, name))):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            info = zipfile.ZipInfo(os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(path, "rb") as src:
                z.writestr(info, src.read())
PY
    echo "package: dist/$name.zip"
    python3 -m zipfile -l "dist/$name.zip" | sed "s/^/  /"
  }

  local arch bits files f
  for arch in x64 x86; do
    bits=64
    [[ "$arch" == x86 ]] && bits=32
    files=()
    for f in HTTP.dll kestrel-host.exe; do
      if [[ -f "dist/windows/$arch/$f" ]]; then
        check "$arch" "dist/windows/$arch/$f"
        files+=("dist/windows/$arch/$f")
      elif [[ "$f" == HTTP.dll || "$arch" == x64 ]]; then
        missing+=("dist/windows/$arch/$f")
      fi
    done
    if [[ -f "dist/windows/$arch/HTTP.dll" ]]; then
      rm -f "dist/kestrel-http-$version-win$bits.zip"
      mkdir -p "$stage/kestrel-http-$version-win$bits/include/kestrel"
      cp plugin/include/kestrel/*.h "$stage/kestrel-http-$version-win$bits/include/kestrel/"
      pack "kestrel-http-$version-win$bits" README-kestrel-http.txt.in "$bits-bit" "${files[@]}"
    fi
  done
  if [[ -f dist/windows/x64/Tapewell.exe ]]; then
    check x64 dist/windows/x64/Tapewell.exe
    rm -f "dist/tapewell-$version-win64.zip"
    pack "tapewell-$version-win64" README-tapewell.txt.in 64-bit dist/windows/x64/Tapewell.exe
  else
    missing+=(dist/windows/x64/Tapewell.exe)
  fi
  if ((${#missing[@]} > 0)); then
    echo "package.sh: missing ${missing[*]}; build them with scripts/build-windows.sh" >&2
    return 1
  fi
}

case "$mode" in
  debian | deb | "") debian ;;
  windows) windows ;;
  *)
    echo "package.sh: unknown mode '$mode' (debian or windows)" >&2
    exit 2
    ;;
esac
