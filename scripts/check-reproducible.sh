#!/usr/bin/env bash
# Builds the Windows executable of one commit twice, from two clones in different folders and
# one after the other, and compares the two files byte for byte:
#   bash scripts/check-reproducible.sh [COMMIT] [extra cmake arguments]
# COMMIT defaults to HEAD (what is committed: changes not committed are not built). The extra
# arguments go to both builds (site values: -DZEL_SITE_IPERF_PAYLOAD=… and so on; a random
# stand-in token would differ between the builds, so a fixed one is given unless the arguments
# name one). ccache is off, so that the second build compiles everything again instead of
# reusing the first one's objects. Prints both SHA-256 values; exit 0 when the files are equal.
# Work folder: ZEL_REPRO_DIR (default a new folder under /tmp), removed at the end unless
# ZEL_REPRO_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
[ $# -gt 0 ] && shift
exe_name="ZEL-Tool.iperf 1.8.6.exe"
work=${ZEL_REPRO_DIR:-$(mktemp -d /tmp/zel-repro.XXXXXX)}
mkdir -p "$work"
[ "${ZEL_REPRO_KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT

args=("$@")
case " $* " in
  *" -DZEL_SITE_PORTAL_TOKEN="*) ;;
  *) args+=("-DZEL_SITE_PORTAL_TOKEN=repro-check-token1") ;;  # 18 visible characters
esac

export CCACHE_DISABLE=1
# Folders of different names and depths: a path left in the file would show as a difference.
dirs=("$work/first/zel" "$work/second/a/much/longer/path/to/the/sources")
for i in 0 1; do
  src=${dirs[$i]}
  mkdir -p "$(dirname "$src")"
  git clone -q --no-checkout "$root" "$src"
  git -C "$src" -c advice.detachedHead=false checkout -q "$commit"
  echo "build $((i + 1)): $src ($(date -u +%H:%M:%S))" >&2
  bash "$src/scripts/build-windows.sh" "$src/build" "${args[@]}" >"$work/build-$((i + 1)).log" 2>&1 ||
    { tail -30 "$work/build-$((i + 1)).log" >&2; echo "build $((i + 1)) failed" >&2; exit 1; }
done

a="${dirs[0]}/build/$exe_name" b="${dirs[1]}/build/$exe_name"
sha256sum "$a" "$b"
if cmp -s "$a" "$b"; then
  echo "reproducible: $(stat -c %s "$a") bytes, equal"
else
  echo "NOT reproducible: the files differ in $(cmp -l "$a" "$b" | wc -l) bytes; first: $(cmp "$a" "$b" | head -1)"
  exit 1
fi
