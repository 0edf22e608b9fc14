#!/bin/bash
# Drives the real window as a person would and checks what it shows on screenshots.
#
#   finish  mouse: pick a department, type a description, start; the run against the stand-in
#           world ends, grid colours and the countdown show, "Ende" ends the process with 0.
#   close   mouse: start a run against two iperf3 targets (the stand-in world's servers, the
#           portal not asked) and close the window during it: the
#           process ends at once with 0. For the Linux executable the traceroute stand-in (first
#           on PATH) hangs there after recording its pid and that of a process it leaves
#           running: both must end with the window. (The Windows build under Wine runs its own
#           tracert stand-in, which records no pids.)
#   keys    keyboard only, from the first key to "Ende": the focus starts on the department
#           list and moves with Tab; a long typed description wraps inside the entry and
#           reaches the portal without added line breaks.
#   copy    the portal answers 500: after the run a click into the log, Ctrl+A and Ctrl+C put
#           the whole log on the clipboard, with "Bericht gespeichert: …" (xclip; under Wine the
#           Windows clipboard through ZEL_GUI_CLIP_READER, lines in CRLF).
#   many    twelve targets of the stand-in world (no window manager): the grown window stays
#           on the screen, the grid shows whole rows and its legend, labels with "€Łω" are
#           drawn with their own glyphs, characters no font has as a box, the grid's cell
#           cursor moves with Shift+Tab, End, Right and a click, "Ende" is clickable.
#   scale   display scale 1.5 (Xft.dpi 144): window 1290 x 960, text and cells 1.5 times their
#           size at scale 1.
#   open    the window opens and draws (logo included), Alt+Enter leaves it as it was (no
#           switch to fullscreen, same place and size, still drawing), and a close request
#           ends the process with 0. The Windows build runs it with its shader compiler DLLs
#           taken away (ZEL_WINEDLLOVERRIDES).
#
# Usage: gui_run.sh MODE EXE WMCLOSE OUTDIR
# Runs in a private network namespace (only loopback) with its own Xvfb, so the run's
# traffic stays inside the test. Screenshots are kept in OUTDIR, named after the mode.
set -u
MODE=$1 EXE=$2 WMCLOSE=$3 OUT=$4
TITLE="ZEL-Tool.iperf 1.8.6"

. "$(dirname "$0")/lib.sh"
gui_isolate "$0" "$@"

mkdir -p "$OUT"
gui_workspace
SCREEN_SIZE=1280x1024
[ "$MODE" = scale ] && SCREEN_SIZE=1920x1200
gui_start_xvfb "$WORK" "$SCREEN_SIZE" || exit 1
fail() { echo "FAIL: $*" >&2; import -window root "$OUT/$MODE-fail.png" 2>/dev/null; exit 1; }

export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK"
unset ZEL_IPERF_CLI ZEL_IPERF_TARGETS

PRIMARY="#2962FF"   # high emphasis (start button, progress bar, running status, focus mark)
DANGER="#CE2828"    # danger emphasis (end button, failed countdown)
SUCCESS="#157A3B"   # success emphasis (finished countdown)
TEXT="#1C1F24"      # the theme's text colour

# world_up [TARGETS.json]: the stand-in world (it returns once every server says it listens).
world_up() {
  eval "$(bash "$WORLD" start "$WORK/world" "$(dirname "$EXE")" "$@")" || fail "stand-in world did not start"
}
# start_world [TARGETS.json]: the stand-in world, then the program inside it.
start_world() {
  world_up "$@"
  bash "$WORLD" exec "$WORK/world" "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
  APP=$!
}
WIN=""
findwin() { WIN=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
shot() { rm -f "$1"; import -window "$WIN" "$1" 2>/dev/null; }
geom() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; }
atleast() { [ "$(count "$@")" -ge "$N" ]; }
state() {  # state N COLOUR [GEOMETRY]: fresh screenshot, then at least N pixels of COLOUR
  N=$1; shift; shot "$WORK/now.png"; atleast "$WORK/now.png" "$@"
}
gone() { ! kill -0 "$APP" 2>/dev/null; }
# ends_with_0 WHAT: the program ends with exit code 0, at once: within 10 s, room for a loaded
# machine (a program that waited for its run, its tools or the countdown would take minutes).
ends_with_0() {
  poll 100 gone || fail "process still running 10 s after $1"
  wait "$APP"; local rc=$?; APP=""
  [ "$rc" = 0 ] || fail "exit code $rc after $1"
}
# The run has ended when the end button shows at the bottom (its place follows the window's
# height, which the run may have grown).
endvisible() {
  geom
  state 2000 "$DANGER" "$((WIDTH - 20))x20+10+$((HEIGHT - 54))"
}
wait_drawn() {
  poll 100 findwin || fail "window did not appear"
  poll 50 state 50 "#FFFFFF" "860x40+300+100" || fail "window not drawn"
}
# For the keyboard modes: the window gets the input focus (there is no window manager to give
# it), and the pointer rests in the padding beside the log, over no widget.
focus_window() {
  geom
  xdotool mousemove --window "$WIN" 4 $((HEIGHT / 2))
  xdotool windowfocus --sync "$WIN"
}
key() { xdotool key "$@"; sleep 0.15; }
# The clipboard's text: the X selection CLIPBOARD, or what ZEL_GUI_CLIP_READER prints (under
# Wine a reader of the Windows clipboard).
clip() {
  if [ -n "${ZEL_GUI_CLIP_READER:-}" ]; then $ZEL_GUI_CLIP_READER; else xclip -o -selection clipboard; fi
}
# copied LINE...: the clipboard holds the whole log (copied to $WORK/clip.txt, why not in
# $WORK/clip.err): the banner first, each LINE as a line of its own ("*" at its end: a line
# that begins so), the last LINE last; lines end in "\n" (in "\r\n" with ZEL_GUI_CLIP_CRLF=1).
copied() {
  clip >"$WORK/clip.txt" 2>"$WORK/clip.err" || return 1
  python3 - "$WORK/clip.txt" "${ZEL_GUI_CLIP_CRLF:-}" "$@" 2>"$WORK/clip.err" <<'PY'
import sys
data = open(sys.argv[1], "rb").read().decode("utf-8")
if sys.argv[2] == "1":
    if "\n" in data.replace("\r\n", ""):
        sys.exit("a line end without CR")
    data = data.replace("\r\n", "\n")
elif "\r" in data:
    sys.exit("a CR in the clipboard")
lines = data.split("\n")
match = lambda l, w: l.startswith(w[:-1]) if w.endswith("*") else l == w
if lines[0] != "Quellmark  ·  KWT":
    sys.exit("first line %r" % lines[0])
for w in sys.argv[3:]:
    if not any(match(l, w) for l in lines):
        sys.exit("no line %r" % w)
if not match(lines[-1], sys.argv[-1]):
    sys.exit("last line %r" % lines[-1])
PY
}

case "$MODE" in
finish | close)
  if [ "$MODE" = finish ]; then
    start_world
  else
    # The world's iperf3 servers (ready once the world is up), targets named directly.
    world_up
    export ZEL_IPERF_TARGETS="127.0.0.1:5201, localhost:5201" ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1
    case "$EXE" in
    *wine-app.sh) TREE="" ;;
    *) TREE=1 ;;
    esac
    if [ -n "$TREE" ]; then
      PATH="$(dirname "$WORLD")/fake_tools:$PATH" FAKE_TOOL_HANG=1 FAKE_TOOL_PIDS="$WORK/tool-pids" \
        "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
    else
      "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
    fi
    APP=$!
  fi
  wait_drawn
  # The logo (mostly #1E3A8A) at the top left: its texture reached the card.
  [ "$(count "$WORK/now.png" "#1E3A8A" "200x70+0+0")" -ge 4000 ] || fail "logo not drawn"
  # Department: open the drop-down, take its first entry; the start button turns primary.
  xdotool mousemove --window "$WIN" 450 112 click 1
  poll 100 state 20 "#FFFFFF" "500x30+300+135" || fail "drop-down did not open"
  xdotool mousemove --window "$WIN" 360 142 click 1
  poll 100 state 200 "$PRIMARY" "140x26+10+196" || fail "start button not enabled after choosing"
  xdotool mousemove --window "$WIN" 450 163 click 1
  xdotool type --delay 5 "Raum 2.14 WLAN Test"
  xdotool mousemove --window "$WIN" 78 209 click 1
  # Running: the progress bar animates in primary colour below the status line.
  poll 50 state 200 "$PRIMARY" "840x12+10+90" || fail "progress bar not shown after start"
  shot "$OUT/$MODE-running.png"

  if [ "$MODE" = close ]; then
    if [ -n "$TREE" ]; then
      poll 200 test -s "$WORK/tool-pids" || fail "the run did not reach the traceroute"
      read -r TOOL GRANDCHILD <"$WORK/tool-pids"
    fi
    "$WMCLOSE" "$WIN" || fail "could not send close"
    ends_with_0 "the window closed during the run"
    if [ -z "$TREE" ]; then
      echo "PASS close: process ended with 0"
      exit 0
    fi
    # Gone, or only an exit status left for whoever adopted it.
    ended() { st=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1); [ -z "$st" ] || [ "$st" = Z ]; }
    poll 100 ended "$TOOL" || fail "the traceroute $TOOL still runs after the window closed"
    poll 100 ended "$GRANDCHILD" || fail "the traceroute's child $GRANDCHILD still runs after the window closed"
    echo "PASS close: process ended with 0, its tool and the tool's child with it"
    exit 0
  fi

  # The run ends (the portal's two targets, then the report is posted): the end button appears
  # at the bottom and the status line counts down in success emphasis.
  poll 900 endvisible || fail "run did not finish within 90 s"
  shot "$OUT/$MODE-countdown.png"
  F="$OUT/$MODE-countdown.png"
  green=$(count "$F" "#16753A"); grey=$(count "$F" "#4B5563"); orange=$(count "$F" "#C2410C")
  greyBorder=$(count "$F" "#1F2937"); lightText=$(count "$F" "#F3F4F6"); greenBorder=$(count "$F" "#053B1C")
  echo "cells: green=$green orange=$orange grey=$grey grey-border=$greyBorder light-grey-text=$lightText green-border=$greenBorder"
  [ "$green" -ge 4000 ] || fail "green cells missing"
  [ "$orange" -ge 1500 ] || fail "orange cell missing (DNS answers only private addresses)"
  [ "$grey" -ge 10000 ] || fail "grey cells missing (untested columns)"
  [ "$greyBorder" -ge 300 ] && [ "$greenBorder" -ge 200 ] || fail "cell borders missing"
  [ "$lightText" -ge 20 ] || fail "light-grey text on grey cells missing"
  # The status line shows the countdown in success emphasis: the portal took the report.
  [ "$(count "$F" "$SUCCESS" "840x20+10+70")" -ge 100 ] || fail "success countdown not shown in the status line"
  bash "$WORLD" show "$WORK/world" || fail "the stand-in portal stored no report"

  # Under Wine without a window manager a click sometimes only makes the window active again
  # (it lost activation to the tools the run started); ZEL_GUI_END_CLICKS allows more clicks.
  for _ in $(seq 2 "${ZEL_GUI_END_CLICKS:-1}"); do
    xdotool mousemove --window "$WIN" 430 $((HEIGHT - 44)) click 1
    poll 30 gone && break
  done
  gone || xdotool mousemove --window "$WIN" 430 $((HEIGHT - 44)) click 1
  ends_with_0 "Ende"
  echo "PASS finish: grid colours, countdown shown, Ende ended the process with 0"
  ;;

open)
  "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
  APP=$!
  wait_drawn
  [ "$(count "$WORK/now.png" "#1E3A8A" "200x70+0+0")" -ge 4000 ] || fail "logo not drawn"
  focus_window
  before=$(xdotool getwindowgeometry "$WIN")
  key alt+Return
  # The key has reached the program once a later key has: Tab moves the focus mark from the
  # department list to the description entry (see the keys mode).
  key Tab
  poll 100 state 500 "$PRIMARY" "700x6+140+131" || fail "the window does not draw after Alt+Enter"
  after=$(xdotool getwindowgeometry "$WIN")
  [ "$before" = "$after" ] || fail "Alt+Enter changed the window: $before -> $after"
  shot "$OUT/open.png"
  "$WMCLOSE" "$WIN" || fail "could not send close"
  ends_with_0 "the close request"
  echo "PASS open: drawn, Alt+Enter left the window as it was, closed with 0"
  ;;

keys)
  DESC="Raum 2.14 im dritten Stock, WLAN-Test am Fenster: der Empfang bricht regelmaessig ab, sobald die Jalousien unten sind und der Drucker druckt. Donaudampfschifffahrtsgesellschaftskapitaensmuetzenabzeichenherstellungsbetriebsnummernverzeichnisseite"
  start_world
  wait_drawn
  focus_window
  # The keyboard starts on the department list: its focus mark runs along the list's top edge.
  poll 50 state 500 "$PRIMARY" "700x6+140+94" || fail "no focus mark on the department list"
  cp "$WORK/now.png" "$OUT/keys-start.png"
  key Down
  poll 100 state 200 "$PRIMARY" "140x26+10+196" || fail "Down did not choose a department"
  key Tab
  poll 100 state 500 "$PRIMARY" "700x6+140+131" || fail "Tab did not move the focus to the description"
  xdotool type --delay 5 "$DESC"
  # Typed to the end once the last word shows on the third row.
  typed() { shot "$WORK/now.png"; read -r w _ _ _ <<<"$(ink "$WORK/now.png" "$TEXT" "712x15+134+172")"; [ "$w" -gt 20 ]; }
  poll 100 typed || fail "the typed description does not reach a third row"
  # The entry wraps: three rows of text, each starting at the entry's left edge, none
  # running past its right edge; the caret's row (the last) is in view.
  shot "$OUT/keys-wrapped.png"
  for row in 0 1 2; do
    read -r w h x y <<<"$(ink "$OUT/keys-wrapped.png" "$TEXT" "712x15+134+$((142 + 15 * row))")"
    echo "description row $row: ink ${w}x$h at x=$x"
    [ "$w" -gt 20 ] || fail "description row $row is empty: the text does not wrap"
    [ "$row" = 2 ] || [ "$w" -gt 250 ] || fail "description row $row is short: the text does not fill the rows"
    [ "$x" -le 141 ] || fail "description row $row does not start at the entry's edge"
    [ $((x + w)) -le 846 ] || fail "description row $row runs past the entry"
  done
  key ctrl+Home
  at_top() {
    shot "$OUT/keys-wrapped-top.png"
    read -r w h x y <<<"$(ink "$OUT/keys-wrapped-top.png" "$TEXT" "712x15+134+142")"
    [ "$w" -gt 200 ] && [ "$x" -le 141 ]
  }
  poll 50 at_top || fail "the start of the description is out of view"
  key Tab
  key Return
  poll 50 state 200 "$PRIMARY" "840x12+10+90" || fail "Enter on the start button did not start the run"
  poll 900 endvisible || fail "run did not finish within 90 s"
  # The end button has the keyboard now: its focus mark runs along its top edge.
  shot "$OUT/keys-countdown.png"
  [ "$(count "$OUT/keys-countdown.png" "$PRIMARY" "800x6+30+$((HEIGHT - 60))")" -ge 500 ] || fail "no focus mark on Ende"
  # Tab takes the grid, then the log; Ctrl+A and Ctrl+C copy all of it; Tab goes on to Ende.
  key Tab
  key Tab
  key ctrl+a
  key ctrl+c
  poll 50 copied "Lade Messziele vom Portal …" "Gespeichert (Lauf-ID *" \
    "Fertig — Fenster bleibt 3 Minuten offen oder Ende." || fail "copied log: $(cat "$WORK/clip.err")"
  cp "$WORK/clip.txt" "$OUT/keys-clipboard.txt"
  key Tab
  stored=$(python3 -c 'import json,sqlite3,sys
row = sqlite3.connect(sys.argv[1]).execute("SELECT body FROM runs ORDER BY id DESC LIMIT 1").fetchone()
print(json.loads(row[0])["description"] if row else "")' "$WORK/world/portal.db")
  [ "$stored" = "${DESC:0:800}" ] || fail "stored description differs from the typed one: '$stored'"
  key space
  ends_with_0 "Space on Ende"
  echo "PASS keys: keyboard-only run, wrapped description stored as typed, Space on Ende ended with 0"
  ;;

copy)
  # The portal refuses the report: after the run a click gives the log the keyboard, Ctrl+A and
  # Ctrl+C copy it, with the line that says where the report was kept. (The target comes from
  # the environment: the portal would refuse the target list too.)
  world_up
  echo error500 >"$WORK/world/portal.mode"
  ZEL_IPERF_TARGETS=127.0.0.1:5201 bash "$WORLD" exec "$WORK/world" "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
  APP=$!
  wait_drawn
  focus_window
  key Down
  key Tab
  key Tab
  key Return
  poll 900 endvisible || fail "run did not finish within 90 s"
  # The log area ends right above the end button and its spacing.
  xdotool mousemove --window "$WIN" 430 $((HEIGHT - 100)) click 1
  key ctrl+a
  key ctrl+c
  poll 50 copied "Sende Ergebnis an das VKR-Portal …" "Fehler: Portal: HTTP 500: *" "Bericht gespeichert: *" ||
    fail "copied log: $(cat "$WORK/clip.err")"
  cp "$WORK/clip.txt" "$OUT/copy-clipboard.txt"
  shot "$OUT/copy-selected.png"
  if [ -z "${ZEL_GUI_CLIP_READER:-}" ]; then
    kept=$(find "$XDG_CACHE_HOME/Quellmark/ZEL-Tool.iperf/unsent" -type f -name 'bericht-*.json')
    [ -n "$kept" ] && grep -qxF "Bericht gespeichert: $kept" "$WORK/clip.txt" || fail "no line naming the kept report $kept"
  fi
  # A click clears the selection; Ctrl+C then copies the whole log again.
  [ -n "${ZEL_GUI_CLIP_READER:-}" ] || echo -n leer | xclip -selection clipboard >/dev/null 2>&1
  xdotool mousemove --window "$WIN" 430 $((HEIGHT - 100)) click 1
  key ctrl+c
  poll 50 copied "Bericht gespeichert: *" || fail "copy without a selection: $(cat "$WORK/clip.err")"
  # Home scrolls the log to its first line; dragging from its start to past its end selects
  # that line, and Ctrl+C copies just it. The log's place is found by its focus mark (the only
  # primary colour below the header). The window reads the mouse once a frame, so a press that
  # a busy machine delays past the move selects nothing: up to three drags, each must work.
  key Home
  sleep 0.3
  shot "$WORK/now.png"
  ly=$(convert "$WORK/now.png" -crop "1x$((HEIGHT - 160))+430+60" +repage txt:- 2>/dev/null |
    awk -v c="$PRIMARY" 'NR > 1 && $3 == c { split($1, p, /[,:]/); print p[2] + 60; exit }')
  lx=10
  [ -n "$ly" ] || fail "no focus mark on the log"
  first_line() { [ "$(clip 2>/dev/null)" = "Quellmark  ·  KWT" ]; }
  for _ in 1 2 3; do
    xdotool mousemove --window "$WIN" $((lx + 8)) $((ly + 19)) mousedown 1
    sleep 0.5
    xdotool mousemove --window "$WIN" $((lx + 600)) $((ly + 19))
    sleep 0.5
    xdotool mouseup 1
    key ctrl+c
    poll 20 first_line && break
  done
  first_line || fail "a drag over the first line did not select it: '$(clip 2>/dev/null | head -c 80)'"
  shot "$OUT/copy-line.png"
  key Tab
  key space
  ends_with_0 "Space on Ende"
  echo "PASS copy: the log with the kept report's line copied to the clipboard"
  ;;

many)
  # Twelve quick targets (a TCP connect to the portal each); the first labels test the glyphs.
  targets="$WORK/targets.json"
  python3 - "$targets" <<'PY'
import json, sys
labels = ["€Łω", "???", "漢", "字", "?", "Łódź „Ω€✓“"] + ["Ziel %d" % i for i in range(7, 13)]
json.dump({"ok": True, "targets": [{"label": l, "host": "127.0.0.1", "port": 5201, "do_iperf": False,
                                    "tcp_ports": [8443]} for l in labels]},
          open(sys.argv[1], "w"), ensure_ascii=False)
PY
  start_world "$targets"
  wait_drawn
  focus_window
  key Down
  key Tab
  key Tab
  key Return
  poll 900 endvisible || fail "run did not finish within 90 s (or Ende is off-screen)"
  geom
  shot "$OUT/many-countdown.png"
  F="$OUT/many-countdown.png"
  echo "window: ${WIDTH}x$HEIGHT at $X,$Y on a screen of $SCREEN_SIZE"
  [ "$HEIGHT" = 980 ] || fail "window height $HEIGHT, want 980 (420 + 560)"
  [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 1024 ] || fail "window reaches off the screen"
  # Whole rows: eleven cells of 38 pixels, 44 apart, in the TCP column; the twelfth is scrolled.
  mapfile -t cells < <(runs "$F" $((WIDTH * 66 / 100)) 100 $((HEIGHT - 220)) | awk '$2 >= 30')
  printf 'cell rows: %s\n' "${cells[*]}"
  [ "${#cells[@]}" = 11 ] || fail "${#cells[@]} cell rows shown, want 11 whole ones"
  for c in "${cells[@]}"; do [ "${c#* }" -ge 37 ] && [ "${c#* }" -le 39 ] || fail "a cell row is cut: $c"; done
  read -r last _ <<<"${cells[10]}"
  # The legend right below the last whole row, in full.
  read -r w h x y <<<"$(ink "$F" "$TEXT" "600x30+10+$((last + 40))")"
  echo "legend: ink ${w}x$h at $x,$y"
  [ "$w" -gt 300 ] && [ "$h" -ge 9 ] || fail "legend missing or cut"
  # Labels: each row's label crop. Missing glyphs ("漢", "字") are the same box; the box is not
  # "?"; "€Łω" is not "???".
  for i in 0 1 2 3 4 5; do
    read -r top _ <<<"${cells[$i]}"
    convert "$F" -crop "90x38+10+$top" +repage "$OUT/many-label-$((i + 1)).png"
  done
  diff_px() { compare -metric AE "$OUT/many-label-$1.png" "$OUT/many-label-$2.png" null: 2>&1 | cut -d' ' -f1; }
  echo "differing pixels: €Łω/??? $(diff_px 1 2), 漢/字 $(diff_px 3 4), 漢/? $(diff_px 3 5)"
  [ "$(diff_px 1 2)" -gt 30 ] || fail "\"€Łω\" looks like \"???\""
  [ "$(diff_px 3 4)" = 0 ] || fail "two characters without glyph are not the same box"
  [ "$(diff_px 3 5)" -gt 10 ] || fail "the box for a missing glyph looks like \"?\""
  [ "$(count "$OUT/many-label-3.png" "$TEXT")" -gt 10 ] || fail "no box drawn for a missing glyph"
  # The grid is a Tab stop before the log and "Ende": Shift+Tab twice puts the cursor on the
  # first row's label (a ring in the primary colour); End moves it to the last row, which
  # scrolls into the lowest slot; Right moves it onto the verdict cell beside (a white ring
  # there).
  read -r top0 _ <<<"${cells[0]}"
  read -r top10 _ <<<"${cells[10]}"
  key shift+Tab
  key shift+Tab
  poll 50 state 150 "$PRIMARY" "$(( WIDTH * 9 / 100 ))x38+10+$top0" || fail "Shift+Tab from Ende did not reach the grid"
  key End
  poll 50 state 150 "$PRIMARY" "$(( WIDTH * 9 / 100 ))x38+10+$top10" || fail "End did not bring the last row into view"
  shot "$OUT/many-grid-cursor.png"
  [ "$(count "$OUT/many-grid-cursor.png" "$PRIMARY" "$(( WIDTH * 9 / 100 ))x38+10+$top0")" -lt 20 ] ||
    fail "the cursor's mark stayed on the first row"
  # The DNS cell of that row (second column), white pixels before and after: its text, then
  # its text and the ring.
  dnsCell="$(( WIDTH * 8 / 100 ))x38+$(( WIDTH * 135 / 1000 ))+$top10"
  white0=$(count "$OUT/many-grid-cursor.png" "#FFFFFF" "$dnsCell")
  key Right
  ring() {
    shot "$WORK/now.png"
    [ "$(count "$WORK/now.png" "$PRIMARY" "$(( WIDTH * 9 / 100 ))x38+10+$top10")" -lt 20 ] &&
      [ "$(count "$WORK/now.png" "#FFFFFF" "$dnsCell")" -ge $((white0 + 100)) ]
  }
  poll 50 ring || fail "Right did not move the cursor from the label onto the cell beside"
  # A click on a row's label puts the cursor there.
  xdotool mousemove --window "$WIN" 40 $((top0 + 19)) click 1
  poll 50 state 150 "$PRIMARY" "$(( WIDTH * 9 / 100 ))x38+10+$top0" || fail "a click on a label did not move the cursor"
  xdotool mousemove --window "$WIN" 430 $((HEIGHT - 44)) click 1
  ends_with_0 "Ende"
  echo "PASS many: 980 high on screen, 11 whole rows and the legend, glyphs and boxes, grid cursor by keys, Ende clickable"
  ;;

scale)
  # Scale 1 first, for the sizes to compare with (the form only, no run).
  ZEL_IPERF_TARGETS=127.0.0.1:9 "$EXE" >"$OUT/scale-1-app.log" 2>&1 &
  APP=$!
  wait_drawn
  shot "$OUT/scale-1.png"
  read -r ow1 oh1 _ _ <<<"$(ink "$OUT/scale-1.png" "$PRIMARY" "600x40+195+0")"
  kill "$APP"; wait "$APP" 2>/dev/null; APP=""
  poll 30 sh -c "! xdotool search --name '^$TITLE\$' >/dev/null 2>&1"

  gui_set_dpi 144
  start_world
  poll 100 findwin || fail "window did not appear at scale 1.5"
  poll 50 state 50 "#FFFFFF" "1200x40+300+150" || fail "window not drawn at scale 1.5"
  focus_window
  echo "window at scale 1.5: ${WIDTH}x$HEIGHT"
  [ "$WIDTH" = 1290 ] && [ "$HEIGHT" = 960 ] || fail "window ${WIDTH}x$HEIGHT, want 1290x960"
  shot "$OUT/scale-1.5.png"
  read -r ow2 oh2 _ _ <<<"$(ink "$OUT/scale-1.5.png" "$PRIMARY" "900x60+290+0")"
  echo "organisation line: ${ow1}x$oh1 at scale 1, ${ow2}x$oh2 at 1.5"
  awk -v a="$ow1" -v b="$ow2" 'BEGIN { exit !(a > 0 && b / a >= 1.42 && b / a <= 1.58) }' ||
    fail "text width grew by $ow2/$ow1, want 1.5"
  awk -v a="$oh1" -v b="$oh2" 'BEGIN { exit !(a > 0 && b / a >= 1.3 && b / a <= 1.7) }' ||
    fail "text height grew by $oh2/$oh1, want 1.5"
  key Down
  key Tab
  key Tab
  key Return
  endvisible() {
    geom
    state 3000 "$DANGER" "$((WIDTH - 30))x30+15+$((HEIGHT - 80))"
  }
  poll 900 endvisible || fail "run did not finish within 90 s"
  shot "$OUT/scale-1.5-countdown.png"
  mapfile -t cells < <(runs "$OUT/scale-1.5-countdown.png" $((WIDTH * 66 / 100)) 150 $((HEIGHT - 330)) | awk '$2 >= 40')
  printf 'cell rows at scale 1.5: %s\n' "${cells[*]}"
  [ "${#cells[@]}" = 2 ] || fail "${#cells[@]} cell rows, want 2"
  for c in "${cells[@]}"; do [ "${c#* }" -ge 56 ] && [ "${c#* }" -le 58 ] || fail "cell height ${c#* }, want 57 (38 x 1.5)"; done
  key space
  ends_with_0 "Space on Ende"
  echo "PASS scale: 1290x960, text and cells 1.5 times as large"
  ;;

*)
  echo "usage: $0 finish|close|keys|copy|many|scale EXE WMCLOSE OUTDIR" >&2
  exit 2
  ;;
esac
