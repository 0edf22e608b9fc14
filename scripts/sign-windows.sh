#!/usr/bin/env bash
# Signs the Windows release with the site's code-signing key (Authenticode, SHA-256, RFC 3161
# time stamp), with Debian's osslsigncode:
#
#   bash scripts/sign-windows.sh release RELEASE_DIR [extra cmake arguments]
#       signs the payload's programs and DLLs (-DZEL_SITE_IPERF_PAYLOAD=…) and re-packs it,
#       builds the executable with the signed payload (scripts/build-windows.sh), signs it, and
#       verifies every signature. RELEASE_DIR then holds the signed "ZEL-Tool.iperf 1.8.6.exe",
#       the signed payload (iperf3-payload-signed.zip, or .exe for a bare one), the executable
#       before signing (unsigned/) and SHA256SUMS; the build tree is RELEASE_DIR/build.
#   bash scripts/sign-windows.sh payload IN OUT     signs a payload (ZIP or bare executable)
#   bash scripts/sign-windows.sh file IN OUT        signs one program or DLL
#   bash scripts/sign-windows.sh verify FILE...     verifies signatures already there
#
# Site values (environment):
#   ZEL_SITE_SIGN_KEY            PKCS#12 file, or the PKCS#11 URI of the key on a token
#                                ("pkcs11:token=…;object=…;type=private")
#   ZEL_SITE_SIGN_PASS_FILE      file holding the PKCS#12 password or the token's PIN
#   ZEL_SITE_SIGN_CERTS          token only: PEM file with the signing certificate and its chain
#   ZEL_SITE_SIGN_PKCS11_MODULE  token only: its PKCS#11 module (e.g. opensc-pkcs11.so)
#   ZEL_SITE_SIGN_TIMESTAMP_URL  the RFC 3161 time-stamping service
#   ZEL_SITE_SIGN_CA             roots the signature must chain to (default: Debian's bundle)
#   ZEL_SITE_SIGN_TSA_CA         roots the time stamp must chain to (default: ZEL_SITE_SIGN_CA)
#   ZEL_SITE_SIGN_CERT_SHA256    verify only: SHA-256 of the site's signing certificate (hex,
#                                colons allowed); or ZEL_SITE_SIGN_CERTS, whose first certificate
#                                is the signing one. Verifying needs neither key nor password.
#
# The password reaches osslsigncode as a file name (-readpass), never on a command line, and is
# never printed. A signature counts only when osslsigncode verify reports both the signature and
# the time stamp as verified: its exit status is 0 also when the time stamp check failed. The
# signer is known by its certificate's SHA-256: a serial number alone names a certificate only
# together with its issuer, and any trusted authority may have issued one with the same serial.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe_name="ZEL-Tool.iperf 1.8.6.exe"
description="ZEL-Tool.iperf"
ts_tries=4

die() { echo "sign-windows: $*" >&2; exit 1; }
# Work folders and files go however the script ends.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
# By the first bytes: an executable that embeds a ZIP (as this program does) is still a program.
is_zip() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" = "504b0304" ]; }

need_tools() {
  local p missing=()
  for p in osslsigncode libengine-pkcs11-openssl python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The roots that signatures and time stamps must chain to.
trust_values() {
  ca=${ZEL_SITE_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}
  tsa_ca=${ZEL_SITE_SIGN_TSA_CA:-$ca}
  [ -r "$ca" ] || die "cannot read the roots file $ca (ZEL_SITE_SIGN_CA)"
  [ -r "$tsa_ca" ] || die "cannot read the roots file $tsa_ca (ZEL_SITE_SIGN_TSA_CA)"
}

# cert_sha256 < PEM: the SHA-256 of the first certificate, lower-case hex without colons.
cert_sha256() {
  openssl x509 -noout -fingerprint -sha256 2>/dev/null | sed -n 's/^[^=]*=//p' | tr -d ':' | tr 'A-F' 'a-f'
}

# What signing needs: the key, its password or PIN, the time-stamping service, and the signing
# certificate's SHA-256 taken from the key's own certificate.
site_values() {
  : "${ZEL_SITE_SIGN_KEY:?ZEL_SITE_SIGN_KEY: PKCS#12 file or PKCS#11 URI of the signing key}"
  : "${ZEL_SITE_SIGN_PASS_FILE:?ZEL_SITE_SIGN_PASS_FILE: file with the password or PIN}"
  : "${ZEL_SITE_SIGN_TIMESTAMP_URL:?ZEL_SITE_SIGN_TIMESTAMP_URL: RFC 3161 time-stamping URL}"
  [ -r "$ZEL_SITE_SIGN_PASS_FILE" ] || die "cannot read ZEL_SITE_SIGN_PASS_FILE"
  trust_values
  case "$ZEL_SITE_SIGN_KEY" in
    pkcs11:*)
      : "${ZEL_SITE_SIGN_CERTS:?ZEL_SITE_SIGN_CERTS: the token's certificate and chain (PEM)}"
      : "${ZEL_SITE_SIGN_PKCS11_MODULE:?ZEL_SITE_SIGN_PKCS11_MODULE: the token's PKCS#11 module}"
      local engines
      engines=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')
      engine=${ZEL_SITE_SIGN_PKCS11_ENGINE:-$engines/pkcs11.so}
      [ -r "$engine" ] || die "no PKCS#11 engine at $engine (libengine-pkcs11-openssl)"
      key_args=(-pkcs11engine "$engine" -pkcs11module "$ZEL_SITE_SIGN_PKCS11_MODULE"
                -key "$ZEL_SITE_SIGN_KEY" -certs "$ZEL_SITE_SIGN_CERTS")
      signer_sha256=$(cert_sha256 <"$ZEL_SITE_SIGN_CERTS")
      ;;
    *)
      [ -r "$ZEL_SITE_SIGN_KEY" ] || die "cannot read the PKCS#12 file ZEL_SITE_SIGN_KEY"
      key_args=(-pkcs12 "$ZEL_SITE_SIGN_KEY")
      # The first certificate of the file is the one that signs.
      signer_sha256=$(openssl pkcs12 -in "$ZEL_SITE_SIGN_KEY" -passin "file:$ZEL_SITE_SIGN_PASS_FILE" -nokeys \
        -clcerts 2>/dev/null | cert_sha256) || die "cannot open the PKCS#12 file"
      ;;
  esac
  [ -n "$signer_sha256" ] || die "no signing certificate found"
}

# What verifying needs: the roots and the signing certificate's SHA-256, nothing secret.
verify_values() {
  trust_values
  if [ -n "${ZEL_SITE_SIGN_CERT_SHA256:-}" ]; then
    signer_sha256=$(tr -d ': ' <<<"$ZEL_SITE_SIGN_CERT_SHA256" | tr 'A-F' 'a-f')
  elif [ -n "${ZEL_SITE_SIGN_CERTS:-}" ]; then
    [ -r "$ZEL_SITE_SIGN_CERTS" ] || die "cannot read ZEL_SITE_SIGN_CERTS"
    signer_sha256=$(cert_sha256 <"$ZEL_SITE_SIGN_CERTS")
  else
    die "ZEL_SITE_SIGN_CERT_SHA256 or ZEL_SITE_SIGN_CERTS: the signing certificate to verify against"
  fi
  [[ "$signer_sha256" =~ ^[0-9a-f]{64}$ ]] || die "no SHA-256 of a signing certificate"
}

# verify_one FILE: the signature is by the site's certificate, chains to the site's roots, the
# file's digest matches, and the time stamp verifies against the time-stamping roots.
verify_one() {
  local f=$1 out rc=0
  out=$(osslsigncode verify -in "$f" -CAfile "$ca" -TSA-CAfile "$tsa_ca" -require-leaf-hash "sha256:$signer_sha256" \
    2>&1) || rc=$?
  local why=""
  if [ $rc -ne 0 ]; then why="osslsigncode verify exit status $rc"
  elif grep -qi 'fail\|mismatch\|error' <<<"$out"; then why=$(grep -i 'fail\|mismatch\|error' <<<"$out" | head -3)
  elif ! grep -qx 'Signature verification: ok' <<<"$out"; then why="no verified signature"
  elif ! grep -qx 'Timestamp Server Signature verification: ok' <<<"$out"; then why="no verified time stamp"
  elif ! grep -qx 'Number of verified signatures: 1' <<<"$out"; then why="not exactly one signature"
  elif [ "$(tail -1 <<<"$out")" != "Succeeded" ]; then why="verification did not succeed"
  elif ! grep -qx 'Leaf hash match: ok' <<<"$out"; then why="not signed by the site's certificate (SHA-256 $signer_sha256)"
  fi
  if [ -n "$why" ]; then
    echo "sign-windows: signature of $f refused: $why" >&2
    return 1
  fi
}

# sign_file IN OUT: signs one PE file, asking the time-stamping service up to $ts_tries times
# (a busy or briefly unreachable service is common), then verifies the result.
sign_file() {
  local in=$1 out=$2 try=1 log
  log=$(mktemp)
  scratch+=("$log")
  while :; do
    rm -f "$out"
    if osslsigncode sign "${key_args[@]}" -readpass "$ZEL_SITE_SIGN_PASS_FILE" -h sha256 \
         -ts "$ZEL_SITE_SIGN_TIMESTAMP_URL" -n "$description" -in "$in" -out "$out" >"$log" 2>&1; then
      break
    fi
    if [ $try -ge $ts_tries ]; then
      sed 's/^/  /' "$log" >&2
      rm -f "$log" "$out"
      die "cannot sign $in ($try tries)"
    fi
    sleep $((try * 2))
    try=$((try + 1))
  done
  rm -f "$log"
  verify_one "$out" || { rm -f "$out"; die "signed $in, but the result does not verify"; }
}

# sign_payload IN OUT: a ZIP gets each program and DLL in it signed and is written again with
# the same entries in the same order, names, times and attributes; a bare executable is signed.
sign_payload() {
  local in=$1 out=$2
  if ! is_zip "$in"; then
    sign_file "$in" "$out"
    return
  fi
  local tmp
  tmp=$(mktemp -d)
  scratch+=("$tmp")
  /usr/bin/python3 - unpack "$in" "$tmp" <<'PY'
import os, sys, zipfile
_, src, tmp = sys.argv[1:4]
with zipfile.ZipFile(src) as z:
    for i, info in enumerate(z.infolist()):
        name = info.filename.replace("\\", "/").rsplit("/", 1)[-1].lower()
        if not info.is_dir() and name.endswith((".exe", ".dll")):
            with open(os.path.join(tmp, "%d.in" % i), "wb") as f:
                f.write(z.read(info))
PY
  local f
  for f in "$tmp"/*.in; do
    [ -e "$f" ] || continue
    sign_file "$f" "${f%.in}.signed"
  done
  /usr/bin/python3 - pack "$in" "$tmp" "$out" <<'PY'
import os, sys, zipfile
_, src, tmp, dst = sys.argv[1:5]
with zipfile.ZipFile(src) as z, zipfile.ZipFile(dst + ".part", "w") as o:
    for i, info in enumerate(z.infolist()):
        signed = os.path.join(tmp, "%d.signed" % i)
        data = open(signed, "rb").read() if os.path.exists(signed) else z.read(info)
        o.writestr(info, data, compress_type=info.compress_type)
os.replace(dst + ".part", dst)
PY
  rm -rf "$tmp"
}

verify_payload() {
  local in=$1 tmp f rc=0
  tmp=$(mktemp -d)
  scratch+=("$tmp")
  /usr/bin/python3 - "$in" "$tmp" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i, info in enumerate(z.infolist()):
        name = info.filename.replace("\\", "/").rsplit("/", 1)[-1]
        if not info.is_dir() and name.lower().endswith((".exe", ".dll")):
            with open(os.path.join(sys.argv[2], "%d-%s" % (i, name)), "wb") as f:
                f.write(z.read(info))
PY
  for f in "$tmp"/*; do
    [ -e "$f" ] || { echo "sign-windows: no program in $in" >&2; rc=1; break; }
    verify_one "$f" || rc=1
  done
  rm -rf "$tmp"
  return $rc
}

release() {
  local dir=${1:?release folder}
  shift
  case "$dir" in /*) ;; *) dir=$PWD/$dir ;; esac
  mkdir -p "$dir/unsigned"
  # The payload named among the cmake arguments is replaced by its signed copy.
  local args=() a payload=""
  for a in "$@"; do
    case "$a" in
      -DZEL_SITE_IPERF_PAYLOAD=* | -DZEL_SITE_IPERF_PAYLOAD:*=*) payload=${a#*=} ;;
      *) args+=("$a") ;;
    esac
  done
  local t0 t1 signed=""
  t0=$(date +%s.%N)
  if [ -n "$payload" ]; then
    signed=$dir/iperf3-payload-signed.zip
    is_zip "$payload" || signed=$dir/iperf3-payload-signed.exe
    sign_payload "$payload" "$signed"
    args+=("-DZEL_SITE_IPERF_PAYLOAD=$signed")
  fi
  t1=$(date +%s.%N)
  bash "$root/scripts/build-windows.sh" "$dir/build" "${args[@]}" >/dev/null
  cp "$dir/build/$exe_name" "$dir/unsigned/$exe_name"
  local t2
  t2=$(date +%s.%N)
  sign_file "$dir/unsigned/$exe_name" "$dir/$exe_name"
  # The signed release less its signature is the build's own file (see the README).
  osslsigncode remove-signature -in "$dir/$exe_name" -out "$dir/unsigned/.check" >/dev/null 2>&1 &&
    cmp -s "$dir/unsigned/.check" "$dir/unsigned/$exe_name" ||
    { rm -f "$dir/unsigned/.check"; die "the signed executable less its signature differs from the build"; }
  rm -f "$dir/unsigned/.check"
  local t3
  t3=$(date +%s.%N)
  local sums=("$exe_name" "unsigned/$exe_name")
  [ -n "$payload" ] && sums+=("$(basename "$signed")")
  (cd "$dir" && sha256sum "${sums[@]}" >SHA256SUMS)
  printf 'signed %s (%s bytes); signing took %.1f s (payload %.1f s, executable %.1f s)\n' "$dir/$exe_name" \
    "$(stat -c %s "$dir/$exe_name")" "$(echo "$t1 - $t0 + $t3 - $t2" | bc)" "$(echo "$t1 - $t0" | bc)" \
    "$(echo "$t3 - $t2" | bc)"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  release) need_tools; site_values; release "$@" ;;
  payload) need_tools; site_values; sign_payload "${1:?in}" "${2:?out}" ;;
  file) need_tools; site_values; sign_file "${1:?in}" "${2:?out}" ;;
  verify)
    need_tools; verify_values
    rc=0
    for f in "$@"; do
      if is_zip "$f"; then
        verify_payload "$f" || rc=1
      else
        verify_one "$f" || rc=1
      fi
    done
    exit $rc ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
