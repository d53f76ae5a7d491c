#!/usr/bin/env bash
# Fails when a file under src/ reaches past a layer's public face: outside the device library
# only devlib/ovvidhidcls.h is included, and only the emulated platform backend (and the
# emulator itself) includes the emulator. Tests, benchmarks and fuzz targets may reach inside.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
report() {
  echo "$1:" >&2
  echo "$2" | sed 's/^/  /' >&2
  status=1
}

inside=$(grep -rnE '#include "devlib/(core|transport|storage)/' src --include='*.h' --include='*.cc' |
  grep -v '^src/devlib/' || true)
[ -z "$inside" ] || report "devlib's inside included outside the library (use devlib/ovvidhidcls.h)" "$inside"

emulator=$(grep -rn '#include "emu/' src --include='*.h' --include='*.cc' |
  grep -vE '^src/(emu|platform/emulated)/' || true)
[ -z "$emulator" ] || report "the emulator included outside its platform backend" "$emulator"

exit "$status"
