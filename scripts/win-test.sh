#!/usr/bin/env bash
# The Windows build: installs what is missing, cross-builds with mingw-w64 (preset win, optimised),
# makes the zip users get, runs the test binaries under Wine, then the main job with pelirow.exe
# under Wine; PASS at the end.
# PELIROW_WIN_BUILD chooses another build folder than the preset's build/win.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --no-build win
build=${PELIROW_WIN_BUILD:-build/win}
cmake --preset win -B "$build" >/dev/null
cmake --build "$build"
(cd "$build" && rm -f pelirow-*.zip && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/pelirow-*.zip)
for file in pelirow.exe pelirow-gui.exe README.md LICENSE; do
  python3 -c 'import sys, zipfile; sys.exit(sys.argv[2] not in zipfile.ZipFile(sys.argv[1]).namelist())' \
    "$zip" "$file" || { echo "win-test: $file is missing from $zip" >&2; exit 1; }
done
echo "win-test: $(basename "$zip")"

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# The dialog's tests need a display: a private Xvfb on a display number it picks itself and
# writes out once it accepts connections. It and the one wineserver for every run below are
# stopped however the script ends.
displayfile="$WINEPREFIX/.xvfb-display"
rm -f "$displayfile"
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$displayfile" 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  [ -s "$displayfile" ] && break
  sleep 0.05
done
[ -s "$displayfile" ] || { echo "win-test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
wineserver -p
wineboot -i >/dev/null 2>&1
# Once per prefix: Wine's fonts (MS Sans Serif among them) where Windows keeps its fonts, and
# windows that Wine frames itself instead of handing them to a window manager, which Xvfb lacks
# (Wine would wait for one each time a window goes away).
if [ ! -e "$WINEPREFIX/.dialog-ready" ]; then
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  for value in Managed Decorated; do
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f >/dev/null 2>&1
  done
  touch "$WINEPREFIX/.dialog-ready"
fi

ctest --test-dir "$build" -j2 --timeout 900 --output-on-failure
PELIROW="wine $build/src/cli/pelirow.exe" WORK="$build/main-job" scripts/main-job.sh
