# Sourced by the Wine tests that need a display; not run.
#
# Wine gives every prefix one desktop process (explorer.exe), begun by the first program that
# needs one, and every program started while it lasts takes its graphics driver from it. A
# desktop begun without a display (as by the run's first program, in a fresh prefix) has no
# driver at all: a program started then gets "no driver could be loaded", makes no window and
# no console window. One begun by an earlier test lives on that test's Xvfb, which is gone or
# soon gone. A desktop ends by itself a few seconds after its last program has gone.
#
# wine_desktop_ready: waits until no desktop of $WINEPREFIX is running on a display other than
# $DISPLAY (bounded: 30 s). The tests that call it run on their own (RUN_SERIAL), so no other
# program begins a desktop meanwhile.
wine_desktop_other() {
  local p env
  for p in $(pgrep -f 'explorer\.exe' 2>/dev/null); do
    env=$(tr '\0' '\n' 2>/dev/null <"/proc/$p/environ") || continue
    grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$env" || continue
    grep -qxF "DISPLAY=${DISPLAY:-}" <<<"$env" || return 0
  done
  return 1
}
wine_desktop_ready() {
  local _
  for _ in $(seq 300); do
    wine_desktop_other || return 0
    sleep 0.1
  done
  echo "a Wine desktop of $WINEPREFIX on another display is still running after 30 s" >&2
  return 1
}
