#!/usr/bin/env bash
# The main job: build, then download the example firmware into an emulated bridge chip that
# boots from a 32 KiB EEPROM, read it back out with an upload and compare; PASS at the end.
# PELIROW and WORK choose another program (a command, e.g. under Wine) and work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${PELIROW:-}" ]; then
  scripts/setup.sh dev
  PELIROW=build/dev/src/cli/pelirow
fi
read -r -a pelirow <<<"$PELIROW"
work=${WORK:-build/main-job}
rm -rf "$work"
mkdir -p "$work"
device="hid,state=$work/device"

"${pelirow[@]}" image stamp examples/firmware.bin "$work/firmware.bin"
# The example is 8 KiB: layout 3 is the single-page layout that takes it.
"${pelirow[@]}" --emulate "$device" download --layout 3 "$work/firmware.bin"
"${pelirow[@]}" --emulate "$device" upload --size 8192 "$work/uploaded.bin"
cmp "$work/firmware.bin" "$work/uploaded.bin"
echo "main-job: the uploaded firmware equals the downloaded one"
echo PASS
