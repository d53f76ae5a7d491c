#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs each for SECONDS (default 10), all of
# them unless TARGETs are named (hid_reply, uvc_reply_fuzz, ...). Each keeps its corpus in
# build/fuzz/corpus/NAME, its crash files in build/fuzz/findings/NAME and its log in
# build/fuzz/logs/NAME.log, and gets one line: executions, exec/s, coverage, findings.
# Exits 1 when any target found something (a crash, leak, time-out or out-of-memory input).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

# The compiler and its fuzzer runtime, as scripts/setup.sh installs what the build needs.
missing=()
for p in clang-14 libclang-rt-14-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "fuzz: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Quiet unless it fails; ninja reports a failed compile on standard output.
build=build/fuzz
mkdir -p "$build"
if ! { [ -f "$build/CMakeCache.txt" ] || cmake --preset fuzz; } >"$build/build.log" 2>&1 ||
  ! cmake --build --preset fuzz >>"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 2
fi

all=()
for src in fuzz/*.cc; do
  all+=("$(basename "$src" .cc)")
done
targets=()
for name in "$@"; do
  name=${name%_fuzz}_fuzz
  [ -x "$build/fuzz/$name" ] || { echo "fuzz: no target $name (${all[*]})" >&2; exit 2; }
  targets+=("$name")
done
((${#targets[@]})) || targets=("${all[@]}")

# Leaks are findings too. A 16 MB quarantine still holds far more than one input frees, so a
# use after free is caught; the default 256 MB hands every allocation fresh pages, and the page
# faults made the reply targets a third slower.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

found=0
printf '%-22s %12s %8s %7s  %s\n' target executions exec/s cov findings
for name in "${targets[@]}"; do
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  before=$(find "$findings" -type f | wc -l)
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
  status=0
  "$build/fuzz/$name" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  new=$(($(find "$findings" -type f | wc -l) - before))
  if ((status != 0 || new > 0)); then
    found=1
    detail="$new new in $findings (exit $status; see $log)"
  else
    detail=none
  fi
  printf '%-22s %12s %8s %7s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$detail"
done
exit "$found"
