#!/usr/bin/env bash
# End-to-end runs of the Windows executable under Wine in console mode, against the stand-in
# world on loopback (as tests/e2e/console_e2e.sh does for the Linux build).
# Usage: wine_e2e.sh CASE BUILDDIR   (WINEPREFIX: the run's private prefix, made beforehand)
set -uo pipefail
case_name=${1:?case}
build=${2:?builddir}
here=$(cd "$(dirname "$0")" && pwd)
world="$here/../fixtures/standin_world.sh"
samples="$here/../fixtures/fake_tools/samples"
exe="$build/ZEL-Tool.iperf 1.8.6.exe"
: "${WINEPREFIX:?WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
state=$(mktemp -d /tmp/zel-wine-e2e.XXXXXX)
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
work_dir="$user_dir/AppData/Local/Quellmark"
system32="$WINEPREFIX/drive_c/windows/system32"
# Puts the system folder's tools back as a case found them (see german_tools).
restore_tools() {
  for t in ping tracert; do
    [ -f "$state/$t.exe.kept" ] && mv -f "$state/$t.exe.kept" "$system32/$t.exe"
  done
}
trap 'restore_tools; bash "$world" stop "$state" >/dev/null 2>&1; rm -rf "$state"' EXIT

fail() { echo "FAIL: $*"; echo "----- output -----"; cat "$state/out" 2>/dev/null; exit 1; }
expect_line() { tr -d '\r' <"$state/out" | grep -qxF -- "$1" || fail "missing line: $1"; }
expect_text() { grep -qF -- "$1" "$state/out" || fail "missing text: $1"; }
token_not_shown() {
  if grep -qF -- "$(cat "$build/standin-token")" "$state/out"; then echo "FAIL: token printed"; exit 1; fi
}
# Tools Wine lacks (tracert) come from the replaying stand-in, which the suite's set-up put into
# the prefix's system folder (scripts/test-windows.sh).
# The payload's iperf3.exe is the same replaying stand-in, with a recorded loopback report.
iperf_env=(FAKE_TOOL_STDOUT_IPERF3="Z:$samples/iperf3_upload.json" FAKE_TOOL_ARGS="Z:$state/iperf3-args")
tool_env=(FAKE_TOOL_STDOUT="Z:$samples/tracert_en.txt" "${iperf_env[@]}")
run_client() {  # env assignments..., then the client runs under Wine with the world's hosts file
  env "${tool_env[@]}" "$@" bash "$world" exec "$state" /usr/lib/wine/wine64 "$exe" >"$state/out" 2>&1 </dev/null
}
stored() {  # python expression over the stored report `r`; prints it
  /usr/bin/python3 - "$state/portal.db" "$1" <<'PY'
import json, sqlite3, sys
raw = sqlite3.connect(sys.argv[1]).execute("SELECT body FROM runs ORDER BY id DESC LIMIT 1").fetchone()[0]
r = json.loads(raw)
print(eval(sys.argv[2]))
PY
}
check() {  # description, python expression that must be True
  local got
  got=$(stored "$2") || fail "$1: cannot read the stored report"
  [ "$got" = "True" ] || fail "$1: $2 -> $got"
}

eval "$(bash "$world" start "$state" "$build")" || fail "stand-in world did not start"
# Windows paths for the files the world made.
export ZEL_IPERF_CA="Z:$ZEL_IPERF_CA"
rm -rf "$work_dir"

case "$case_name" in
portal_run)
  # Targets from the portal, report stored; the embedded payload is unpacked into the local
  # application data folder and its iperf3.exe runs the throughput tests.
  note="Lauf unter Wine: Grüße"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB=info ZEL_IPERF_NOTE="$note"
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  expect_line "Lade Messziele vom Portal …"
  expect_line "Notiz:    $note"
  expect_line "Gespeichert (Lauf-ID 1)."
  token_not_shown
  grep -q $'\r' "$state/out" && fail "a line ends in CR LF"
  ver=$(WINEDEBUG=-all /usr/lib/wine/wine64 cmd /c ver | tr -d '\r' | sed '/^$/d')
  check "host facts" 'r["host"]["os"] == "windows" and r["host"]["arch"] == "amd64" and r["host"]["os_version"] == "'"$ver"'"'
  # Wine's ping.exe knows no IPv6 ("could not find host ::1"): the ping to ::1 is the one
  # probe that fails, Wine's own ping answers on 127.0.0.1.
  check "pings" '[(p["ip"], p["ok"]) for p in r["results"][0]["pings"]] == [("::1", False), ("127.0.0.1", True)]'
  check "run verdict" 'r["ok"] is False'
  check "probes" 'r["results"][0]["http"][0]["status"] == 200 and all(t["ok"] for t in r["results"][0]["tcp"])'
  check "throughput" 'r["results"][1]["upload"]["ok"] and r["results"][1]["download"]["ok"] and r["results"][1]["upload"]["summary"]["send_mbps"] > 0'
  check "traceroute through the stand-in" 'len(r["results"][1]["traceroute"]["hops"]) > 0'
  found=$(find "$work_dir" -name iperf3.exe | head -1)
  [ -n "$found" ] || fail "payload not unpacked under $work_dir"
  [ -e "$(dirname "$found")/cygwin1.dll" ] || fail "cygwin1.dll not unpacked beside iperf3.exe"
  # The last throughput test was the download: the unpacked client got the reverse switch.
  tr -d '\r' <"$state/iperf3-args" | grep -qx -- "-R" || fail "iperf3.exe did not get -R: $(cat "$state/iperf3-args")"
  ;;
unknown_ca)
  # Without the world's CA the portal's certificate is refused with the chain text.
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_CA=
  status=$?
  [ $status -eq 1 ] || fail "exit status $status"
  expect_text "Fehler: Serverliste: "
  expect_text "TLS Kette für localhost (eingebettete CAs: "
  token_not_shown
  ;;
dialogue)
  # Answers typed into a pipe, with an umlaut; the final wait meets the end of input.
  printf '3abc\nNotiz mit Umlaut: Grüße\n' | env "${tool_env[@]}" ZEL_IPERF_CLI=1 \
    ZEL_IPERF_TARGETS=127.0.0.1:5201 bash "$world" exec "$state" /usr/lib/wine/wine64 "$exe" >"$state/out" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  expect_text "Nummer oder Kürzel: Beschreibung (optional): "
  expect_line "FB:       etit"
  expect_line "Notiz:    Notiz mit Umlaut: Grüße"
  expect_line "Ende mit Eingabe-Taste, sonst Schliessen in 180 s."
  check "dialogue answers" 'r["fachbereich"] == "etit" and r["description"] == "Notiz mit Umlaut: Grüße"'
  ;;
german_tools)
  # A German Windows: ping and tracert answer in German in the console code page 850, replayed
  # by the stand-ins. The program starts both from the system folder only, so the stand-ins
  # take the place of the prefix's own for this case (the world's lock keeps every other run
  # that starts them out meanwhile); Wine is told to run the file there, not its built-in ping.
  for t in ping tracert; do
    cp -f "$system32/$t.exe" "$state/$t.exe.kept" || fail "cannot keep $t.exe"
    cp -f "$build/fake-tools/german/$t.exe" "$system32/$t.exe" || fail "cannot place $t.exe"
  done
  tool_env=(WINEDLLOVERRIDES="mscoree,mshtml=;ping.exe=n" FAKE_TOOL_STDOUT_PING="Z:$samples/ping_de_cp850.txt"
            FAKE_TOOL_STDOUT_TRACERT="Z:$samples/tracert_de_cp850.txt" "${iperf_env[@]}")
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB=info
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  expect_line "Gespeichert (Lauf-ID 1)."
  check "German ping counted" 'r["results"][0]["pings"][0]["sent"] == 3 and r["results"][0]["pings"][0]["recv"] == 2 and r["results"][0]["pings"][0]["avg_ms"] == 1.75'
  check "German tracert hops" '[(h["n"], h.get("host", ""), h.get("timeout", False)) for h in r["results"][1]["traceroute"]["hops"]] == [(1, "192.168.1.1", False), (2, "", True), (3, "10.1.1.1", False)]'
  ;;
policy_block)
  # The unpacked iperf3.exe ends as Windows ends a program whose image or DLL code integrity
  # refuses (STATUS_INVALID_IMAGE_HASH): both throughput lines say so in German and name the
  # file, and the run goes on to the report as for any failed test. A blocked program prints
  # nothing, so the stand-in gets no report to replay.
  tool_env=(WINEPATH="Z:$build/fake-tools" FAKE_TOOL_STDOUT_TRACERT="Z:$samples/tracert_en.txt")
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS=127.0.0.1:5201 FAKE_TOOL_EXIT_IPERF3=0xC0000428
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  text='FEHLER  Programm oder eine seiner DLLs von der Codeintegrität abgelehnt (Signatur ungültig oder fehlend, Status 0xc0000428): C:\users\'
  for dir in Upload Download; do
    tr -d '\r' <"$state/out" | grep -F -- "$dir  $text" | grep -qE '\\iperf3\.exe$' || fail "no German block text for the $dir"
  done
  expect_line "Gespeichert (Lauf-ID 1)."
  check "block text in the report" '"Codeintegrität" in r["results"][0]["upload"]["error"] and r["results"][0]["upload"]["error"].endswith("\\iperf3.exe")'
  ;;
batch_redirect)
  # Started as a batch file starts it, output into a file and answers from a file (CR LF, as
  # written on Windows): the whole log, prompts included, is in the file, and the batch file
  # passes the run status on.
  win() { printf 'Z:%s' "${1//\//\\}"; }
  printf '3\r\nNotiz aus der Datei: Grüße\r\n' >"$state/answers.txt"
  printf '@echo off\r\n"%s" > "%s" < "%s"\r\nexit /b %%errorlevel%%\r\n' \
    "$(win "$exe")" "$(win "$state/log.txt")" "$(win "$state/answers.txt")" >"$state/run.bat"
  env "${tool_env[@]}" ZEL_IPERF_CLI=1 ZEL_IPERF_TARGETS=127.0.0.1:5201 bash "$world" exec "$state" \
    /usr/lib/wine/wine64 cmd /c "$(win "$state/run.bat")" >"$state/console" 2>&1 </dev/null
  status=$?
  cp "$state/log.txt" "$state/out" 2>/dev/null || fail "no log file"
  [ $status -eq 0 ] || fail "exit status $status"
  expect_text "Nummer oder Kürzel: Beschreibung (optional): "
  expect_line "FB:       etit"
  expect_line "Notiz:    Notiz aus der Datei: Grüße"
  expect_line "Gespeichert (Lauf-ID 1)."
  [ "$(tail -1 "$state/out")" = "Ende mit Eingabe-Taste, sonst Schliessen in 180 s." ] || fail "the log does not end with the final wait"
  grep -qF "Gespeichert" "$state/console" && fail "log lines on the console: $(cat "$state/console")"
  check "answers from the file" 'r["fachbereich"] == "etit" and r["description"] == "Notiz aus der Datei: Grüße"'
  ;;
unsent)
  # The portal refuses the report: the bytes that went out are kept in the local application
  # data folder, and the log says where. (Wine keeps no access list given to a file, so the
  # owner-only list is checked by the Windows unit tests: the descriptor everywhere, the file
  # on disk on Windows.)
  echo error500 >"$state/portal.mode"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS=127.0.0.1:5201
  status=$?
  [ $status -eq 1 ] || fail "exit status $status with the portal answering 500"
  unsent_dir="$work_dir/ZEL-Tool.iperf/unsent"
  mapfile -t files < <(find "$unsent_dir" -type f 2>/dev/null)
  [ ${#files[@]} -eq 1 ] || fail "expected one kept report in $unsent_dir, found ${#files[@]}"
  kept=${files[0]} name=$(basename "${files[0]}")
  tr -d '\r' <"$state/out" | grep -A1 -F "Fehler: Portal: HTTP 500: " | tail -n 1 |
    grep -qE "^Bericht gespeichert: C:\\\\users\\\\.*\\\\AppData\\\\Local\\\\Quellmark\\\\ZEL-Tool\.iperf\\\\unsent\\\\$name\$" ||
    fail "no line \"Bericht gespeichert: …\\$name\" after the failure line"
  /usr/bin/python3 - "$state/portal.db" "$kept" <<'PY' || fail "kept bytes differ from what the portal received"
import sqlite3, sys
got = bytes(sqlite3.connect(sys.argv[1]).execute("SELECT body FROM received ORDER BY id DESC LIMIT 1").fetchone()[0])
sys.exit(0 if got == open(sys.argv[2], "rb").read() else 1)
PY
  token_not_shown
  ;;
*)
  fail "unknown case $case_name";;
esac
echo "ok: $case_name"
