#!/usr/bin/env bash
# The Windows build: installs what is missing, cross-builds with mingw-w64 (preset win), runs the
# test binaries under Wine, then the main job with pelirow.exe under Wine; PASS at the end.
# PELIROW_WIN_BUILD chooses another build folder than the preset's build/win.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --no-build win
build=${PELIROW_WIN_BUILD:-build/win}
cmake --preset win -B "$build" >/dev/null
cmake --build "$build"

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One wineserver for every run below, started first and stopped however the script ends.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1

ctest --test-dir "$build" -j2 --timeout 900 --output-on-failure
PELIROW="wine $build/src/cli/pelirow.exe" WORK="$build/main-job" scripts/main-job.sh
