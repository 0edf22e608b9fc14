#!/usr/bin/env bash
# Builds everything from scratch-or-incrementally and runs every test: the Linux build (unit,
# integration, end-to-end, window), the unit tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test-sanitize.sh), the fuzz targets (scripts/test-fuzz.sh:
# every seed corpus replayed, each target fuzzed briefly), and the Windows build under Wine
# (unit tests, console end-to-end runs, the window, the executable's own checks). Installs what
# it needs first. Fails when any of them fails.
# Usage: bash scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZEL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

# The sanitizer run builds and runs in the background from here to the end: the test suites
# spend much of their time waiting (for servers, windows, tools, time limits), and it takes up
# the cores they leave idle, at the lowest priority, so that the suites' own time limits see
# no more load than they would without it. Its output goes to a log, shown at the end.
san_build=${ZEL_SANITIZE_BUILD_DIR:-$root/build-asan}
san_log=$san_build.log
mkdir -p "$san_build"
nice -n 19 bash "$root/scripts/test-sanitize.sh" "$san_build" >"$san_log" 2>&1 &
san=$!
# The fuzz targets likewise, in a build folder of their own: replaying the corpora takes seconds,
# fuzzing a fixed time per target (scripts/test-fuzz.sh).
fuzz_build=${ZEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_log=$fuzz_build.log
mkdir -p "$fuzz_build"
nice -n 19 bash "$root/scripts/test-fuzz.sh" "$fuzz_build" >"$fuzz_log" 2>&1 &
fuzz=$!
trap 'kill "$san" "$fuzz" 2>/dev/null || true' EXIT
# background_result PID TITLE LOG SUMMARY-PATTERN LINES: waits for a background run and shows
# its summary lines, or the end of its log when it failed.
background_result() {
  local rc=0
  wait "$1" || rc=$?
  echo "----- $2 (log $3) -----"
  if [ "$rc" -eq 0 ]; then
    grep -E "$4" "$3" || true
  else
    tail -n "$5" "$3"
    echo "FAILED: the $2 (exit $rc)" >&2
  fi
  return "$rc"
}

linux=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || linux=$?
windows=0
if [ "$linux" -eq 0 ] && [ "${ZEL_SKIP_WINDOWS:-}" != 1 ]; then
  bash "$root/scripts/test-windows.sh" || windows=$?
fi
sanitize=0
background_result "$san" "sanitizer run (AddressSanitizer, UndefinedBehaviorSanitizer)" "$san_log" \
  '^[0-9]+% tests passed|^Total Test time' 150 || sanitize=$?
# A finding's input stays in build-fuzz/findings; the log names the command that replays it.
fuzzing=0
background_result "$fuzz" "fuzz targets (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)" "$fuzz_log" \
  '^(replay|fuzz) |^fuzzing took' 80 || fuzzing=$?
trap - EXIT
if [ "$linux" -ne 0 ] || [ "$windows" -ne 0 ] || [ "$sanitize" -ne 0 ] || [ "$fuzzing" -ne 0 ]; then
  echo "FAILED: Linux suite exit $linux, Windows suite exit $windows, sanitizer run exit $sanitize," \
    "fuzz targets exit $fuzzing" >&2
  exit 1
fi
