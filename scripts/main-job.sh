#!/usr/bin/env bash
# The main job: stamp the example firmware with its checksum and check it, PASS at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh dev
pelirow=build/dev/src/cli/pelirow
out=build/example-firmware.bin
"$pelirow" image stamp examples/firmware.bin "$out"
"$pelirow" image check "$out"
echo PASS
