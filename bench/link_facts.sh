#!/usr/bin/env bash
# What reading the local link's facts costs a run, without the gateway's ping, on Linux and in
# the Windows executable's code under Wine, in alternating pairs.
# Usage: bash bench/link_facts.sh [LINUX_BUILD [WINDOWS_BUILD [PAIRS]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=${1:-$root/build} windows=${2:-$root/build-windows} pairs=${3:-5}
cmake --build "$linux" --target link_facts >/dev/null
have_windows=0
if [ -d "$windows" ] && command -v wine >/dev/null; then
  cmake --build "$windows" --target link_facts >/dev/null && have_windows=1
fi
for i in $(seq "$pairs"); do
  echo "pair $i"
  echo -n "  Linux: "; "$linux/bench/link_facts" 127.0.0.1 50
  if [ "$have_windows" = 1 ]; then
    echo -n "  Wine:  "; WINEDEBUG=-all wine "$windows/bench/link_facts.exe" 127.0.0.1 50 | tr -d '\r'
  fi
done
