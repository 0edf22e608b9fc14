#!/usr/bin/env bash
# The log's lines about the local link as Wine reports them to the Windows executable: a client
# namespace joined to a gateway namespace by a veth pair (as tests/link/link_netns.sh), and the
# program under Wine inside the client namespace. Wine's network services run in the processes
# of its server, so the run gets a copy of the suite's prefix whose server starts in the
# namespace. There is no portal in the namespace: the post fails and the run ends with status 1.
# Usage: wine_link.sh BUILDDIR   (WINEPREFIX: the suite's prefix, set up beforehand)
set -uo pipefail
build=${1:?builddir}
exe="$build/ZEL-Tool.iperf 1.8.6.exe"
. "$(dirname "$0")/../link/gateway_ns.sh"
: "${WINEPREFIX:?WINEPREFIX}"
id="zw$$"
c="$id-c" g="$id-g"
state=$(mktemp -d /tmp/zel-wine-link.XXXXXX)
prefix="$state/prefix"
cleanup() {
  WINEPREFIX="$prefix" ip netns exec "$c" wineserver -k 2>/dev/null
  ip netns del "$c" 2>/dev/null
  ip netns del "$g" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "----- output -----"; tr -d '\r' <"$state/out" 2>/dev/null; exit 1; }
expect_match() { tr -d '\r' <"$state/out" | grep -qxE -- "$1" || fail "no line matching: $1"; }

cp -a "$WINEPREFIX" "$prefix" || fail "cannot copy the prefix"
ip netns add "$c" || fail "cannot make a network namespace"
ip -n "$c" link set lo up
gateway_ns "$c" "$g" "$id" || fail "cannot join a gateway namespace"

ip netns exec "$c" env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS=10.78.0.1:5201 ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1 \
  HTTPS_PROXY= https_proxy= timeout 180 /usr/lib/wine/wine64 "$exe" >"$state/out" 2>&1 </dev/null
tr -d '\r' <"$state/out" | grep -qxF "Sende Ergebnis an das VKR-Portal …" || fail "the run did not reach its end"
expect_match "Quell-IP: 10\.77\.0\.2"
# Wine names the adapter after the Linux interface and knows its speed and MTU.
expect_match "Netz:     Kabel „[^“]+“( · [0-9]+ Mbit/s)? · MTU 1500"
# Wine's ping.exe answers for the gateway.
expect_match "Gateway:  10\.77\.0\.1 · 3/3 · [0-9]+\.[0-9] ms"
# A fresh prefix's Internet settings: automatic detection only, no proxy to name.
tr -d '\r' <"$state/out" | grep -q "^Proxy:" && fail "a proxy line for a fresh prefix"
tr -d '\r' <"$state/out" | awk '/^Quell-IP: /{q=NR} /^Netz: /{n=NR} /^Gateway: /{gw=NR} /^Ziel 1\//{z=NR}
     END{exit !(q && q<n && n<gw && gw<z)}' || fail "lines out of order"
echo "ok: wine_link"
