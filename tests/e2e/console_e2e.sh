#!/usr/bin/env bash
# End-to-end runs of the built executable in console mode, as a user runs it, against the
# stand-in world on loopback. Usage: console_e2e.sh CASE BUILDDIR
set -uo pipefail
# In a network namespace of its own (only loopback, up) when the system allows it: the stand-in
# world's fixed ports and the closed ports the runs ask (127.0.0.1:1) are then this test's
# alone, whatever else runs on the machine.
if [ -z "${ZEL_E2E_INNER:-}" ] && unshare -n true 2>/dev/null; then
  export ZEL_E2E_INNER=1
  exec unshare -n sh -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
case_name=${1:?case}
build=${2:?builddir}
here=$(cd "$(dirname "$0")" && pwd)
world="$here/../fixtures/standin_world.sh"
exe="$build/zel-tool-iperf"
state=$(mktemp -d /tmp/zel-e2e.XXXXXX)
export XDG_CACHE_HOME="$state/cache"
trap 'bash "$world" stop "$state" >/dev/null 2>&1; rm -rf "$state"' EXIT

fail() { echo "FAIL: $*"; echo "----- output -----"; cat "$state/out" 2>/dev/null; exit 1; }
expect_line() { grep -qxF -- "$1" "$state/out" || fail "missing line: $1"; }
expect_text() { grep -qF -- "$1" "$state/out" || fail "missing text: $1"; }
token_not_shown() {
  if grep -qF -- "$(cat "$build/standin-token")" "$state/out"; then echo "FAIL: token printed"; exit 1; fi
}
run_client() {  # env assignments..., then the client runs with the world's hosts file
  env "$@" bash "$world" exec "$state" "$exe" >"$state/out" 2>&1 </dev/null
}
stored() {  # python expression over the stored report `r` (and raw body `raw`); prints it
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

targets_file=""
if [ "$case_name" = default_switch ]; then
  # A portal target that asks for no test at all.
  targets_file="$state/custom-targets.json"
  echo '{"targets": [{"label": "Ohne Schalter", "host": "127.0.0.1", "port": 5201, "do_iperf": false}]}' \
    >"$targets_file"
fi
eval "$(bash "$world" start "$state" "$build" $targets_file)" || fail "stand-in world did not start"

case "$case_name" in
portal_run)
  # Targets from the portal, department and note preset, report stored by the portal.
  note="Messung <Büro 2> & Test"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB=" INFORMATIK " ZEL_IPERF_NOTE="  $note  "
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  expect_line "Lade Messziele vom Portal …"
  expect_line "2 Ziele: campus.zel.test:5201, 127.0.0.1:5201"
  expect_line "FB:       info"
  expect_line "Notiz:    $note"
  expect_line "Ziel 1/2  Portal-Attrappe (HTTPS)  (campus.zel.test)"
  expect_text "  HTTPS  ok  127.0.0.1 (private)  https://campus.zel.test:8443/status  200  "
  expect_line "Gespeichert (Lauf-ID 1)."
  expect_line "Fertig — Fenster bleibt 3 Minuten offen oder Ende."
  expect_text "Auswertung  (grün=OK  orange=teilweise  rot=fehl)"
  token_not_shown
  check "run verdict" 'r["ok"] is True and r["error"] == ""'
  check "department and note" 'r["fachbereich"] == "info" and r["params"]["fachbereich"] == "info" and r["description"] == "'"$note"'"'
  check "escaped on the wire" '"\\u003cB" in raw and "\\u0026" in raw and "<" not in raw'
  check "member order" 'list(r) == ["description","error","fachbereich","host","ok","params","program","results"]'
  check "servers as loaded" 'r["params"]["servers"][0]["do_iperf"] is False and r["params"]["servers"][0]["tcp_ports"] == [5201, 8443] and r["params"]["servers"][1]["tcp_ports"] is None'
  check "probe records" 'set(r["results"][0]) == {"label","server","port","tests","dns","pings","http","tcp"} and len(r["results"][0]["http"]) == 4'
  check "throughput records" 'list(r["results"][1]) == ["label","server","port","tests","traceroute","upload","download"] and r["results"][1]["upload"]["ok"] and "iperf_end" in r["results"][1]["download"]'
  # The logged rates are iperf3's own numbers, to the printed digits.
  up=$(stored '"%.2f" % r["results"][1]["upload"]["summary"]["send_mbps"]')
  down=$(stored '"%.2f" % r["results"][1]["download"]["summary"]["recv_mbps"]')
  expect_line "  Upload  $up Mbit/s"
  expect_line "  Download  $down Mbit/s"
  ;;
dialogue)
  # Answers typed into a pipe; the final wait meets the end of input and ends at once.
  printf '3abc\nNotiz aus der Pipe\n' | env ZEL_IPERF_CLI=1 ZEL_IPERF_TARGETS=127.0.0.1:5201 \
    bash "$world" exec "$state" "$exe" >"$state/out" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  expect_text "Fachbereich:"
  expect_line "   3  Elektrotechnik und Informationstechnik"
  expect_text "Nummer oder Kürzel: Beschreibung (optional): Quellmark  ·  KWT"
  expect_line "Lade Messziele vom Portal …"
  expect_line "FB:       etit"
  expect_line "Notiz:    Notiz aus der Pipe"
  expect_line "Ende mit Eingabe-Taste, sonst Schliessen in 180 s."
  check "department" 'r["fachbereich"] == "etit" and r["results"][0]["tests"] == ["traceroute","upload","download"]'
  ;;
default_switch)
  # It gets the throughput tests, and the client is provisioned for them.
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  grep -q "  Upload  FEHLER" "$state/out" && fail "throughput test without a client"
  check "tests run" 'r["ok"] is True and r["results"][0]["tests"] == ["traceroute","upload","download"] and r["results"][0]["download"]["ok"]'
  check "servers as loaded" 'r["params"]["servers"][0]["do_iperf"] is False'
  ;;
failures)
  # No targets: the run stops before anything is measured; no table.
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS=" , ,"
  status=$?
  [ $status -eq 1 ] || fail "exit status $status for empty targets"
  expect_line "Fehler: Serverliste: ZEL_IPERF_TARGETS ist leer"
  grep -q "Auswertung" "$state/out" && fail "table printed without targets"
  grep -q "^Host:" "$state/out" && fail "host header printed without targets"
  # A refused iperf3 port fails the tests, the report still goes out: status 0, ok false.
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS="127.0.0.1:1"
  status=$?
  [ $status -eq 0 ] || fail "exit status $status for a refused iperf3 port"
  expect_text "  Upload  FEHLER  "
  check "failed test in the report" 'r["ok"] is False and r["error"] != "" and r["results"][0]["upload"]["ok"] is False'
  # No department and no note: neither header line, no params members, empty top-level texts.
  grep -qE "^(FB|Notiz):" "$state/out" && fail "department or note line without either"
  check "no department, no note" 'r["fachbereich"] == "" and r["description"] == "" and "fachbereich" not in r["params"] and "description" not in r["params"]'
  # The portal gone: the post fails, status 1, the table is still printed.
  bash "$world" stop "$state"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS="127.0.0.1:1"
  status=$?
  [ $status -eq 1 ] || fail "exit status $status without a portal"
  expect_text "Fehler: Portal: "
  expect_text "Auswertung"
  token_not_shown
  ;;
unsent)
  # The portal cannot take the report: what went out is kept, owner-only, and the log says where.
  unsent_dir="$XDG_CACHE_HOME/Quellmark/ZEL-Tool.iperf/unsent"
  echo error500 >"$state/portal.mode"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS="127.0.0.1:1" ZEL_IPERF_NOTE="Büro <2>"
  status=$?
  [ $status -eq 1 ] || fail "exit status $status with the portal answering 500"
  mapfile -t files < <(find "$unsent_dir" -type f)
  [ ${#files[@]} -eq 1 ] || fail "expected one kept report, found ${#files[@]}"
  kept=${files[0]}
  case "$(basename "$kept")" in bericht-[0-9]*T[0-9]*Z.json) ;; *) fail "file name $kept";; esac
  # The failure line, then the new line right after it.
  grep -A1 -F "Fehler: Portal: HTTP 500: " "$state/out" | tail -n 1 | grep -qxF "Bericht gespeichert: $kept" \
    || fail "no line \"Bericht gespeichert: $kept\" after the failure line"
  [ "$(stat -c %a "$kept")" = 600 ] || fail "mode of the kept report: $(stat -c %a "$kept")"
  [ "$(stat -c %a "$unsent_dir")" = 700 ] || fail "mode of the folder: $(stat -c %a "$unsent_dir")"
  /usr/bin/python3 - "$state/portal.db" "$kept" <<'PY' || fail "kept bytes differ from what the portal received"
import sqlite3, sys
got = bytes(sqlite3.connect(sys.argv[1]).execute("SELECT body FROM received ORDER BY id DESC LIMIT 1").fetchone()[0])
sys.exit(0 if got == open(sys.argv[2], "rb").read() and b'"description":"B\xc3\xbcro \\u003c2\\u003e"' in got else 1)
PY
  token_not_shown
  grep -qF "$(cat "$build/standin-token")" "$kept" && { echo "FAIL: token in the kept report"; exit 1; }
  # Accepted: no further file.
  echo normal >"$state/portal.mode"
  run_client ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS="127.0.0.1:1"
  status=$?
  [ $status -eq 0 ] || fail "exit status $status with the portal accepting"
  grep -q "^Bericht" "$state/out" && fail "report line after an accepted post"
  [ "$(find "$unsent_dir" -type f | wc -l)" -eq 1 ] || fail "a file was kept for an accepted report"
  ;;
*)
  fail "unknown case $case_name";;
esac
echo "ok: $case_name"
