#!/usr/bin/env bash
# Fuzzes one target for as long as asked, starting from its seed corpus (tests/fuzz/corpus/TARGET,
# which is only read). New inputs go to BUILD/corpus/TARGET, a finding to BUILD/findings/ with
# the command that replays it. Ctrl+C ends the run early.
# Usage: bash scripts/fuzz.sh TARGET [SECONDS, default 600]   (BUILD: build-fuzz beside the sources)
# The targets: ls tests/fuzz/fuzz_*.cc (the name between "fuzz_" and ".cc").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_build=${ZEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
. "$root/scripts/fuzz-build.sh"
target=${1:?usage: bash scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-600}
if ! fuzz_targets | grep -qx "$target"; then
  echo "no fuzz target \"$target\"; there are: $(fuzz_targets | tr '\n' ' ')" >&2
  exit 2
fi
fuzz_configure_and_build
mkdir -p "$fuzz_build/corpus/$target" "$fuzz_build/findings"
rc=0
"$fuzz_build/fuzz_$target" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/findings/$target-" \
  "$fuzz_build/corpus/$target" "$root/tests/fuzz/corpus/$target" || rc=$?
if [ "$rc" -ne 0 ]; then
  for f in "$fuzz_build/findings/$target-"*; do
    [ -e "$f" ] && echo "finding: $f; replay: $fuzz_build/fuzz_$target $f" >&2
  done
fi
exit "$rc"
