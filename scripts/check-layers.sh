#!/usr/bin/env bash
# Fails when a file under src/ reaches past a layer's public face: outside the device library
# only devlib/ovvidhidcls.h is included, and only the emulated platform backend (and the
# emulator itself) includes the emulator. Tests, benchmarks and fuzz targets may reach inside.
# Inside the library, folders include downwards only: base (records and state), transport,
# core (device table, dispatch, request-level entry points), storage (flash and configuration
# drivers over those requests), boot (the boot memory's entry points); the public header on top.
# Outside it, a layer includes no layer above it: the history none of the others, the session
# (what both front ends share, the history's records among it) neither front end.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
report() {
  echo "$1:" >&2
  echo "$2" | sed 's/^/  /' >&2
  status=1
}

inside=$(grep -rnE '#include "devlib/[a-z_]+/' src --include='*.h' --include='*.cc' |
  grep -v '^src/devlib/' || true)
[ -z "$inside" ] || report "devlib's inside included outside the library (use devlib/ovvidhidcls.h)" "$inside"

emulator=$(grep -rn '#include "emu/' src --include='*.h' --include='*.cc' |
  grep -vE '^src/(emu|platform/emulated)/' || true)
[ -z "$emulator" ] || report "the emulator included outside its platform backend" "$emulator"

# folder, then the devlib folders its files may include
for rule in "base:base" "transport:base|transport" "core:base|transport|core" \
  "storage:base|core|storage" "boot:base|core|storage|boot"; do
  folder=${rule%%:*}
  upward=$(grep -rnE '#include "devlib/' "src/devlib/$folder" |
    grep -vE "#include \"devlib/(${rule#*:})/" || true)
  [ -z "$upward" ] || report "devlib/$folder includes above its level" "$upward"
done

# folder, then the src folders it may not include
for rule in "history:platform|emu|devlib|fwjob|session|shell|cli" "session:shell|cli" \
  "fwjob:history|session|shell|cli" "shell:cli" "cli:shell"; do
  folder=${rule%%:*}
  upward=$(grep -rnE "#include \"(${rule#*:})/" "src/$folder" --include='*.h' --include='*.cc' ||
    true)
  [ -z "$upward" ] || report "src/$folder includes a layer above it" "$upward"
done

exit "$status"
