#!/usr/bin/env bash
# The Windows executable started from a folder that others can write to, under Wine:
#   console_planted  a copy of the executable in a folder holding a planted DLL under the name
#                    of every system DLL it uses, and an openssl.cnf at OpenSSL's built-in folder
#                    on the current drive that names a planted provider DLL; Wine is told to
#                    prefer native DLLs. The run against the stand-in world must succeed, and no
#                    planted DLL may have been loaded.
#   window_planted   the same planted DLLs, and those the window library loads, while the
#                    window opens.
#   dll_probe        the rule itself: a program that loads dwmapi.dll by name gets the planted
#                    one beside it without the start-up rule (so the test can see the fault) and
#                    System32's with it.
# Usage: safe_start.sh CASE BUILDDIR   (WINEPREFIX: the run's private prefix, made beforehand)
set -uo pipefail
case_name=${1:?case}
build=${2:?builddir}
here=$(cd "$(dirname "$0")" && pwd)
world="$here/../fixtures/standin_world.sh"
samples="$here/../fixtures/fake_tools/samples"
: "${WINEPREFIX:?WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all
state=$(mktemp -d /tmp/zel-safe-start.XXXXXX)
marker="$state/loaded-dlls.txt"
export ZEL_TEST_DLL_MARKER="Z:$marker"
planted_cnf_dir=
cleanup() {
  bash "$world" stop "$state" >/dev/null 2>&1
  [ -n "$planted_cnf_dir" ] && rm -rf "$WINEPREFIX/drive_c/zel-planted" "$planted_cnf_dir/openssl.cnf"
  rm -rf "$state"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "----- output -----"; cat "$state/out" 2>/dev/null; exit 1; }
no_marker() {  # what: fails when a planted DLL reported its loading
  [ -e "$marker" ] && fail "$1: planted DLL loaded: $(iconv -f UTF-16LE -t UTF-8 "$marker" | tr -d '\r')"
  return 0
}
# The DLLs the program uses that are not KnownDLLs (those always come from System32). Not
# version.dll: Wine's own system DLLs import it, and Wine looks for their imports beside the
# program, which Windows does not do for the dependencies of its KnownDLLs.
dlls=(bcrypt crypt32 iphlpapi netapi32 opengl32 secur32 userenv dwmapi winmm uxtheme)
native_first="$(IFS=,; echo "${dlls[*]}")=n,b"

case "$case_name" in
console_planted)
  app="$state/app"
  mkdir -p "$app"
  cp "$build/ZEL-Tool.iperf 1.8.6.exe" "$app/"
  for d in "${dlls[@]}"; do cp "$build/tests/zel-marker.dll" "$app/$d.dll"; done
  # A configuration in OPENSSLDIR as the build made it. The dependency build gives it a folder
  # that only administrators can write ("C:/Program Files/OpenSSL/ssl"); a path without a drive
  # letter (OpenSSL's own default) would lie on the current drive, C: below. Either way the
  # program must not read what lies there.
  ssldir=$(grep -a -o 'OPENSSLDIR: "[^"]*"' "$app/ZEL-Tool.iperf 1.8.6.exe" | head -1 | sed 's/^OPENSSLDIR: "//; s/"$//')
  case "$ssldir" in
    /*) planted_cnf_dir="$WINEPREFIX/drive_c$ssldir" ;;
    [Cc]:/*) planted_cnf_dir="$WINEPREFIX/drive_c${ssldir:2}" ;;
    *) fail "no OPENSSLDIR on C: or without a drive letter in the executable: '$ssldir'" ;;
  esac
  mkdir -p "$planted_cnf_dir" "$WINEPREFIX/drive_c/zel-planted"
  cp "$build/tests/zel-marker.dll" "$WINEPREFIX/drive_c/zel-planted/provider.dll"
  cat >"$planted_cnf_dir/openssl.cnf" <<'CNF'
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
engines = engine_sect
[provider_sect]
planted = planted_sect
[planted_sect]
module = C:\zel-planted\provider.dll
activate = 1
[engine_sect]
planted = planted_engine
[planted_engine]
dynamic_path = C:\zel-planted\provider.dll
CNF
  eval "$(bash "$world" start "$state" "$build")" || fail "stand-in world did not start"
  export ZEL_IPERF_CA="Z:$ZEL_IPERF_CA"
  # The current folder is C:\, so a path without a drive letter lies on C:.
  cd "$WINEPREFIX/drive_c" || fail "no drive C:"
  env WINEDLLOVERRIDES="mscoree,mshtml=;$native_first" WINEPATH="Z:$build/fake-tools" \
    FAKE_TOOL_STDOUT="Z:$samples/tracert_en.txt" FAKE_TOOL_STDOUT_IPERF3="Z:$samples/iperf3_upload.json" \
    ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB=info \
    bash "$world" exec "$state" /usr/lib/wine/wine64 "$app/ZEL-Tool.iperf 1.8.6.exe" >"$state/out" 2>&1 </dev/null
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  tr -d '\r' <"$state/out" | grep -qxF "Gespeichert (Lauf-ID 1)." || fail "run not stored"
  no_marker "console run"
  ;;
window_planted)
  # The window library loads dwmapi.dll, opengl32.dll, xinput and dinput8 by name when the
  # window opens; the planted copies beside the executable must stay unused.
  . "$here/../gui/lib.sh"
  . "$here/desktop.sh"
  app="$state/app"
  mkdir -p "$app"
  cp "$build/ZEL-Tool.iperf 1.8.6.exe" "$app/"
  window_dlls=("${dlls[@]}" xinput1_4 xinput1_3 xinput9_1_0 dinput8)
  for d in "${window_dlls[@]}"; do cp "$build/tests/zel-marker.dll" "$app/$d.dll"; done
  gui_start_xvfb "$state" || fail "Xvfb did not start"
  wine_desktop_ready || fail "a desktop of another display did not end"
  WINEDLLOVERRIDES="mscoree,mshtml=;$(IFS=,; echo "${window_dlls[*]}")=n,b" \
    /usr/lib/wine/wine64 "$app/ZEL-Tool.iperf 1.8.6.exe" >"$state/out" 2>&1 </dev/null &
  app_pid=$!
  poll 900 sh -c "xdotool search --name '^ZEL-Tool.iperf 1.8.6\$' >/dev/null 2>&1"
  opened=$?
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
  [ $opened -eq 0 ] || fail "the window did not open"
  no_marker "window"
  ;;
dll_probe)
  probe="$state/probe"
  mkdir -p "$probe"
  cp "$build/tests/zel_dll_probe.exe" "$probe/"
  cp "$build/tests/zel-marker.dll" "$probe/dwmapi.dll"
  cp "$build/tests/zel-marker.dll" "$probe/iphlpapi.dll"
  run_probe() { WINEDLLOVERRIDES="mscoree,mshtml=;$native_first" /usr/lib/wine/wine64 "$probe/zel_dll_probe.exe" "$@" 2>&1 | tr -d '\r'; }
  got=$(run_probe plain dwmapi.dll)
  [ -e "$marker" ] || fail "control: the planted dwmapi.dll was not loaded without the rule ($got): the test cannot see the fault"
  rm -f "$marker"
  got=$(run_probe secured dwmapi.dll)
  case "$got" in *\\system32\\dwmapi.dll) ;; *) fail "with the rule dwmapi.dll came from '$got'";; esac
  no_marker "with the rule"
  ;;
*)
  fail "unknown case $case_name";;
esac
echo "ok: $case_name"
