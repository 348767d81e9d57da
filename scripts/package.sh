#!/usr/bin/env bash
# Builds the packages into dist/.
#   scripts/package.sh            the Debian packages tapewell_VERSION_ARCH.deb and
#                                 kestrel-http_VERSION_ARCH.deb (Release build in
#                                 build-package/, Debian's hardening flags), checked
#                                 with lintian
#   scripts/package.sh windows    the Windows zips from the Windows builds
# Install the Debian packages with: sudo apt-get install ./dist/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
mode="${1:-debian}"

# Dates inside the packages come from the last commit, so a rebuild of the
# same commit gives the same files.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"

debian() {
  scripts/setup.sh
  local dir=build-package
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKESTREL_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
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

case "$mode" in
  debian | deb | "") debian ;;
  windows)
    echo "package.sh: the Windows zips are not built yet" >&2
    exit 1
    ;;
  *)
    echo "package.sh: unknown mode '$mode' (debian or windows)" >&2
    exit 2
    ;;
esac
