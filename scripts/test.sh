#!/usr/bin/env bash
# The whole suite: the debug build and the sanitizer build, every test in each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh dev asan
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
ctest --preset dev
ctest --preset asan
