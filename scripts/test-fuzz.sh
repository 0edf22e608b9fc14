#!/usr/bin/env bash
# The fuzz part of the test command: builds the fuzz targets (tests/fuzz) with libFuzzer and the
# sanitizers, replays every seed corpus file through every target, then fuzzes each target for a
# short fixed time (ZEL_FUZZ_SECONDS each, default 15: under three minutes for all together).
# A finding fails the run; its input stays in BUILD/findings/ and the command that replays it
# is printed.
# Usage: bash scripts/test-fuzz.sh [build folder, default build-fuzz beside the sources]
# scripts/test.sh runs it in the background beside the other suites.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_build=${1:-$root/build-fuzz}
. "$root/scripts/fuzz-build.sh"
seconds=${ZEL_FUZZ_SECONDS:-15}
fuzz_configure_and_build
rm -rf "$fuzz_build/findings"
mkdir -p "$fuzz_build/findings"
mapfile -t targets < <(fuzz_targets)
mapfile -t seeds < <(find "$root/tests/fuzz/corpus" -type f | sort)
failed=()

# Every seed through every target: a reader must take what another reader is fed, too.
for t in "${targets[@]}"; do
  log="$fuzz_build/replay-$t.log"
  if "$fuzz_build/fuzz_$t" "${seeds[@]}" >"$log" 2>&1; then
    echo "replay $t: ${#seeds[@]} inputs"
  else
    input=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
    kept="$fuzz_build/findings/$t-replay-$(basename "$input")"
    cp "$input" "$kept"
    tail -n 40 "$log" >&2
    echo "FINDING in $t (replay of $input); replay: $fuzz_build/fuzz_$t $kept" >&2
    failed+=("$t")
  fi
done

start=$(date +%s)
for t in "${targets[@]}"; do
  work="$fuzz_build/test-corpus/$t"
  rm -rf "$work"
  mkdir -p "$work"
  log="$fuzz_build/fuzz-$t.log"
  if "$fuzz_build/fuzz_$t" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/findings/$t-" \
    "$work" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz $t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs," \
      "$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
  else
    tail -n 40 "$log" >&2
    for f in "$fuzz_build/findings/$t-"*; do
      case "$f" in *-replay-*) continue ;; esac
      [ -e "$f" ] && echo "FINDING in $t: $f; replay: $fuzz_build/fuzz_$t $f" >&2
    done
    failed+=("$t")
  fi
done
echo "fuzzing took $(($(date +%s) - start)) s for ${#targets[@]} targets"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
