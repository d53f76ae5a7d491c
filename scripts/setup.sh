#!/usr/bin/env bash
# Installs what the build needs and is missing, then configures and builds the given presets
# (default: dev); --no-build first only installs. Safe to run again: it installs and rebuilds only
# what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev zlib1g-dev libudev-dev libsqlite3-dev libpq-dev clang-14 libclang-rt-14-dev
          qt6-base-dev fonts-dejavu-core
          # the server the shared-history tests start
          postgresql)
build=1
if [ "${1:-}" = "--no-build" ]; then
  build=0
  shift
fi
presets=("$@")
((${#presets[@]})) || presets=(dev)
if [[ " ${presets[*]} " == *" win "* ]]; then
  # the Windows cross-build, Wine to run its programs, a display for the dialog and python3 for
  # its icon
  packages+=(googletest g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 fonts-wine
             xvfb python3)
fi
if [[ " ${presets[*]} " == *" package "* ]]; then
  # the Debian package: its manual pages, its checks, and installing it to try it out
  packages+=(help2man desktop-file-utils appstream lintian dpkg-dev file man-db)
  presets=("${presets[@]/package/release}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

((build)) || exit 0
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
