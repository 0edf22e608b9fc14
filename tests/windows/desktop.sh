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
#
# A display is its name and its server: Xvfb hands out the lowest free number, so a test's server
# often has the number of the previous test's, whose desktop may still be running. Joined, that
# desktop (its server gone) gives the program Wine's driverless screen of 1024 x 768 while its
# windows appear on the new server. A desktop begun before the server now on $DISPLAY started
# is therefore another display's too (start times in clock ticks since boot, /proc/PID/stat).
wine_display_server_start() {
  local n=${DISPLAY#*:} pid
  n=${n%%.*}
  pid=$(ss -xlpn 2>/dev/null | awk -v s="/tmp/.X11-unix/X$n" \
          '$5 == s && match($0, /pid=[0-9]+/) { print substr($0, RSTART + 4, RLENGTH - 4); exit }')
  [ -n "$pid" ] && awk '{ print $22 }' "/proc/$pid/stat" 2>/dev/null
}
wine_desktop_other() {
  local p env xstart pstart
  xstart=$(wine_display_server_start)
  for p in $(pgrep -f 'explorer\.exe' 2>/dev/null); do
    env=$(tr '\0' '\n' 2>/dev/null <"/proc/$p/environ") || continue
    grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$env" || continue
    grep -qxF "DISPLAY=${DISPLAY:-}" <<<"$env" || return 0
    pstart=$(awk '{ print $22 }' "/proc/$p/stat" 2>/dev/null) || continue
    [ -n "$xstart" ] && [ -n "$pstart" ] && [ "$pstart" -lt "$xstart" ] && return 0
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
