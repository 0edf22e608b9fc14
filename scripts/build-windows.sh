#!/usr/bin/env bash
# Cross-builds the Windows x86-64 executable on Debian 12 (as root):
#   bash scripts/build-windows.sh [BUILD_DIR] [extra cmake arguments]
# BUILD_DIR defaults to build-windows; the result is "BUILD_DIR/ZEL-Tool.iperf 1.8.6.exe".
# Extra arguments go to CMake (-DZEL_SITE_PORTAL_URL=… -DZEL_SITE_PORTAL_TOKEN=… etc.).
# Installs what it needs, cross-builds the dependencies from Debian's source packages into a
# cache outside the clone (ZEL_WIN_ROOT, default ~/.cache/zel-windows; rebuilt only when a
# source version or the recipe changes), then the project. Idempotent. The tests are built
# only with -DBUILD_TESTING=ON (scripts/test.sh does that and runs them under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-windows}
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build=$PWD/$build ;; esac

export WIN_ROOT=${ZEL_WIN_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/zel-windows}
export ZEL_WIN_PREFIX=$WIN_ROOT/prefix
export ZEL_WINEPREFIX=${ZEL_WINEPREFIX:-$WIN_ROOT/wineprefix}

pkgs=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
      dpkg-dev cmake ninja-build make pkg-config xz-utils perl bc python3 python3-six unicode-data
      imagemagick fonts-dejavu-core wine wine64 python3-pefile
      osslsigncode libengine-pkcs11-openssl softhsm2)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

NO_APT=0 PREFIX=$ZEL_WIN_PREFIX bash "$root/scripts/windows/build-deps.sh"

# The project reads the shared prefix: it holds the cache's lock shared meanwhile, so that no
# run of build-deps.sh in another clone swaps a library under it.
exec 9>>"$WIN_ROOT/.lock"
flock -s -w 3600 9
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
  -DZEL_WIN_PREFIX="$ZEL_WIN_PREFIX" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
exec 9>&-
echo "$build/ZEL-Tool.iperf 1.8.6.exe"
