#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need (Debian 12, as root). Idempotent.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config ninja-build
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libc-ares-dev libre2-dev libzip-dev zlib1g-dev nlohmann-json3-dev libfmt-dev libutf8proc-dev
  libglfw3-dev libimgui-dev libgl-dev fonts-dejavu-core
  googletest libgtest-dev libgmock-dev
  python3 iperf3 iputils-ping traceroute dnsmasq-base iproute2 util-linux
  xvfb xdotool xclip imagemagick x11-utils time procps
  libatk1.0-dev libatk-bridge2.0-dev at-spi2-core dbus dbus-x11 python3-pyatspi
  libnl-genl-3-dev
  clang-14 libclang-rt-14-dev strace
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
