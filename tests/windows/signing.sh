#!/usr/bin/env bash
# Signing end to end on loopback (scripts/sign-windows.sh): a test code-signing authority, a
# time-stamping authority served on loopback (`openssl ts` behind a small HTTP server, which
# refuses the first request as a busy one does, so the retry is used), and a SoftHSM token.
# Signs a program with the PKCS#12 file and with the token, and a payload ZIP; checks with
# osslsigncode that what is refused is refused (time stamp from an untrusted authority, an
# untrusted publisher, a flipped byte, no signature, a wrong password) and under Wine with
# WinVerifyTrust and the chain engine (tests/windows/verify_signature.cc).
# Usage: signing.sh BUILD_DIR     (WINEPREFIX: the run's private prefix)
set -uo pipefail
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sign="$root/scripts/sign-windows.sh"
: "${WINEPREFIX:?WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
t=$(mktemp -d /tmp/zel-signing.XXXXXX)
tsa_pid=""
trap '[ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null; rm -rf "$t"' EXIT
log=$t/log
fail() { echo "FAIL: $*"; echo "----- log -----"; cat "$log" 2>/dev/null; exit 1; }

bash "$root/tests/fixtures/codesign/make_pki.sh" "$t/pki" || fail "test authority"
pki=$t/pki
exec {tsa_fd}< <(FAIL_FIRST=1 exec /usr/bin/python3 "$root/tests/fixtures/codesign/tsa_server.py" "$pki" 2>>"$log")
tsa_pid=$!
read -r -t 30 -u "$tsa_fd" port || fail "time-stamping authority did not report its port"

export ZEL_SITE_SIGN_KEY=$pki/sign.p12 ZEL_SITE_SIGN_PASS_FILE=$pki/sign.pass
export ZEL_SITE_SIGN_TIMESTAMP_URL=http://127.0.0.1:$port ZEL_SITE_SIGN_CA=$pki/ca.pem
tool=$t/tool.exe dll=$t/runtime.dll
cp "$build/fake-tools/tracert.exe" "$tool" || fail "no stand-in program"
cp "$build/tests/zel-marker.dll" "$dll" || fail "no stand-in DLL"
win() { printf 'Z:%s' "${1//\//\\}"; }
# Verifying needs no secret: it runs without the key, its password and the time-stamping
# service, knowing the site's certificate only (its first certificate is the signing one).
verify() {
  env -u ZEL_SITE_SIGN_KEY -u ZEL_SITE_SIGN_PASS_FILE -u ZEL_SITE_SIGN_TIMESTAMP_URL \
    ZEL_SITE_SIGN_CERTS="$pki/sign-chain.pem" bash "$sign" verify "$@"
}

# --- PKCS#12 file (the first time-stamp request is refused: the retry signs)
bash "$sign" file "$tool" "$t/p12.exe" >>"$log" 2>&1 || fail "signing with the PKCS#12 file"

# --- PKCS#11 token: the same key in a fresh SoftHSM token with a private configuration
export SOFTHSM2_CONF=$t/softhsm2.conf
mkdir -p "$t/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$t/tokens" >"$SOFTHSM2_CONF"
pin=$(od -An -N4 -tu4 /dev/urandom | tr -d " \n")
printf '%s' "$pin" >"$t/pin"
softhsm2-util --init-token --free --label zel-test --pin "$pin" --so-pin "${pin}9" >>"$log" 2>&1 || fail "token"
openssl pkcs8 -topk8 -nocrypt -in "$pki/sign.key" -out "$t/sign.pk8" 2>>"$log" || fail "key for the token"
softhsm2-util --import "$t/sign.pk8" --token zel-test --label zel-sign --id 01 --pin "$pin" >>"$log" 2>&1 ||
  fail "key into the token"
ZEL_SITE_SIGN_KEY="pkcs11:token=zel-test;object=zel-sign;type=private" ZEL_SITE_SIGN_PASS_FILE=$t/pin \
  ZEL_SITE_SIGN_CERTS=$pki/sign-chain.pem ZEL_SITE_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so \
  bash "$sign" file "$tool" "$t/hsm.exe" >>"$log" 2>&1 || fail "signing with the token"

# --- payload: the program and the DLL in it are signed, everything else stays as it was
/usr/bin/python3 - "$t/payload.zip" "$tool" "$dll" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, src in (("iperf3-3.12-win64/iperf3.exe", sys.argv[2]), ("iperf3-3.12-win64/cygwin1.dll", sys.argv[3])):
        info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
        info.external_attr = 0o755 << 16
        z.writestr(info, open(src, "rb").read(), zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo("iperf3-3.12-win64/README.txt", (2023, 5, 6, 7, 8, 10)), b"notes\n", zipfile.ZIP_STORED)
PY
bash "$sign" payload "$t/payload.zip" "$t/signed.zip" >>"$log" 2>&1 || fail "signing the payload"
/usr/bin/python3 - "$t/payload.zip" "$t/signed.zip" "$t" <<'PY' || fail "payload re-packed wrongly"
import sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
ia, ib = a.infolist(), b.infolist()
assert [(i.filename, i.date_time, i.external_attr, i.compress_type) for i in ia] == \
       [(i.filename, i.date_time, i.external_attr, i.compress_type) for i in ib], "entries differ"
assert a.read(ia[2]) == b.read(ib[2]), "the text entry changed"
for i, out in ((0, "iperf3.exe"), (1, "cygwin1.dll")):
    assert a.read(ia[i]) != b.read(ib[i]), ia[i].filename + " was not signed"
    open(sys.argv[3] + "/" + out, "wb").write(b.read(ib[i]))
PY
verify "$t/signed.zip" "$t/iperf3.exe" "$t/cygwin1.dll" >>"$log" 2>&1 ||
  fail "the payload's programs do not verify"

# --- what must be refused
cp "$t/p12.exe" "$t/flipped.exe"
/usr/bin/python3 -c 'import sys; p = sys.argv[1]; d = bytearray(open(p, "rb").read()); d[len(d) // 3] ^= 0xFF; open(p, "wb").write(d)' \
  "$t/flipped.exe"
for f in flipped.exe tool.exe; do
  verify "$t/$f" >>"$log" 2>&1 && fail "$f verified"
done
# A time stamp from an authority outside the site's roots: osslsigncode's exit status says
# nothing, its lines do, and the script goes by the lines.
out=$(osslsigncode verify -in "$t/p12.exe" -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/other-ca.pem" 2>&1)
[ $? -eq 0 ] || fail "osslsigncode verify now fails by its exit status (the check by lines is still needed)"
grep -qx 'Timestamp Server Signature verification: failed' <<<"$out" || fail "no failed time stamp line: $out"
ZEL_SITE_SIGN_TSA_CA=$pki/other-ca.pem verify "$t/p12.exe" >>"$log" 2>&1 &&
  fail "a time stamp of an untrusted authority was accepted"
ZEL_SITE_SIGN_TSA_CA=$pki/other-ca.pem bash "$sign" file "$tool" "$t/x.exe" >>"$log" 2>&1 &&
  fail "signing passed with an untrusted time stamp"
[ -e "$t/x.exe" ] && fail "a refused signature left its file"
# An untrusted publisher: refused when signing for the site; signed under its own root, for Wine.
ZEL_SITE_SIGN_KEY=$pki/other.p12 ZEL_SITE_SIGN_PASS_FILE=$pki/other.pass bash "$sign" file "$tool" "$t/x.exe" \
  >>"$log" 2>&1 && fail "a signature of an untrusted publisher passed"
ZEL_SITE_SIGN_KEY=$pki/other.p12 ZEL_SITE_SIGN_PASS_FILE=$pki/other.pass ZEL_SITE_SIGN_CA=$pki/other-ca.pem \
  ZEL_SITE_SIGN_TSA_CA=$pki/ca.pem bash "$sign" file "$tool" "$t/other.exe" >>"$log" 2>&1 || fail "signing under the untrusted root"
# The signer is its certificate, not a serial number: a certificate of another trusted root with
# the site certificate's serial signs for itself, and is refused as the site's.
ZEL_SITE_SIGN_KEY=$pki/twin.p12 ZEL_SITE_SIGN_CA=$pki/two-roots.pem bash "$sign" file "$tool" "$t/twin.exe" \
  >>"$log" 2>&1 || fail "signing with the second root's certificate"
ZEL_SITE_SIGN_CA=$pki/two-roots.pem verify "$t/twin.exe" >>"$log" 2>&1 &&
  fail "a certificate with the site's serial from another issuer was taken for the site's"
ZEL_SITE_SIGN_CERT_SHA256=$(openssl x509 -noout -fingerprint -sha256 -in "$pki/sign.pem" | sed 's/^[^=]*=//') \
  verify "$t/p12.exe" "$t/hsm.exe" >>"$log" 2>&1 || fail "the site's SHA-256 given as such does not verify"
# A wrong password fails.
printf 'wrong-%s' "$pin" >"$t/wrong.pass"
ZEL_SITE_SIGN_PASS_FILE=$t/wrong.pass bash "$sign" file "$tool" "$t/x.exe" >>"$log" 2>&1 &&
  fail "signing with a wrong password passed"
# No password or PIN in anything the script printed.
for secret in "$(cat "$pki/sign.pass")" "$pin" "wrong-$pin"; do
  grep -qF -- "$secret" "$log" && fail "a password or PIN was printed"
done

# --- Windows' own verdict under Wine, with the test root in the user's root store
/usr/lib/wine/wine64 "$build/tests/zel_verify_signature.exe" "$(win "$pki/ca.pem")" \
  "trusted:$(win "$t/p12.exe")" "trusted:$(win "$t/hsm.exe")" "trusted:$(win "$t/iperf3.exe")" \
  "trusted:$(win "$t/cygwin1.dll")" "refused:$(win "$t/other.exe")" "refused:$(win "$t/flipped.exe")" \
  "refused:$(win "$t/tool.exe")" >"$t/wine" 2>&1
rc=$?
tr -d '\r' <"$t/wine" >>"$log"
[ $rc -eq 0 ] || fail "Windows' verdicts differ (exit $rc)"
tr -d '\r' <"$t/wine"
echo "ok: signing"
