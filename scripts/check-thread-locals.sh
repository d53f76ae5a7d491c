#!/usr/bin/env bash
# Fails when a thread_local under src/ holds a standard-library object (a container, a string, a
# smart pointer): MinGW frees emulated thread-local storage around such an object's destructor at
# thread exit, which corrupted the heap of gang jobs on Windows. Plain values, pointers and
# trivially destructible structs are fine.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(grep -rnE '\bthread_local\b[^;(]*\bstd::' src --include='*.h' --include='*.cc' |
  grep -vE '\bthread_local\b[^;(]*\bstd::(atomic|u?int[0-9]+_t|size_t)\b' || true)
if [ -n "$found" ]; then
  echo "a thread_local with a destructor (keep a plain value or pointer instead):" >&2
  echo "$found" | sed 's/^/  /' >&2
  exit 1
fi
