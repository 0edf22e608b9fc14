# Shared by the window tests and bench/gui_measure.sh; sourced, not run.
#
# gui_isolate "$0" "$@": re-runs the calling script once inside a private network namespace
# (only loopback, brought up) when the system allows it, so every connection of the run
# stays inside the test.
gui_isolate() {
  [ -n "${ZEL_GUI_INNER:-}" ] && return 0
  export ZEL_GUI_INNER=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
  fi
  echo "note: no network namespace available; running on the host's loopback" >&2
}

# gui_start_xvfb DIR [WxH]: starts a private Xvfb (1280x1024 unless given) on a display number
# it picks itself (no race with other servers on the machine) and exports DISPLAY. Sets
# XVFB_PID. The server does not reset when its last client leaves, so resources set on the
# root window (gui_set_dpi) stay for the program started after.
gui_start_xvfb() {
  local dir=$1 size=${2:-1280x1024}
  : >"$dir/display"
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset 5>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  # Xvfb writes the display number once it accepts clients (bounded: 30 s, or until it ends).
  for _ in $(seq 600); do
    [ -s "$dir/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -1 "$dir/display")"
}

# gui_set_dpi DPI: the display's Xft.dpi resource, from which programs take their scale
# (144 is 150 %). Applies to programs started afterwards.
gui_set_dpi() {
  xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
}

# gui_workspace: one test's work folder (WORK), the stand-in world's script (WORLD) and the
# program's pid (APP, empty until the caller starts it). On exit, and on a time-out's TERM, the
# program, the world and Xvfb (XVFB_PID) are ended and the folder removed, so nothing is left
# behind; a test with more to end defines gui_cleanup_extra, which runs first.
GUI_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gui_workspace() {
  WORK=$(mktemp -d)
  APP=""
  WORLD="$(cd "$GUI_LIB_DIR/../fixtures" && pwd)/standin_world.sh"
  trap gui_cleanup EXIT
  trap 'exit 1' INT TERM
}
gui_cleanup() {
  declare -F gui_cleanup_extra >/dev/null && gui_cleanup_extra
  [ -n "${APP:-}" ] && kill -9 "$APP" 2>/dev/null
  [ -d "$WORK/world" ] && bash "$WORLD" stop "$WORK/world" >/dev/null 2>&1
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}

# Bounded polls: each waits for a condition, at most the given tenths of a second.
poll() {  # poll TENTHS COMMAND...
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# count FILE COLOUR [GEOMETRY]: pixels of exactly one colour, in a region (WxH+X+Y) if given.
count() {
  local f=$1 c=$2 g=${3:-}
  [ -s "$f" ] || { echo 0; return; }
  [ -n "$g" ] || g=$(identify -format '%wx%h+0+0' "$f")
  convert "$f" -crop "$g" +repage -alpha off -fill black +opaque "$c" -fill white -opaque "$c" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# runs FILE X Y0 Y1 [BACKGROUND]: along the vertical line at X from Y0 to Y1, the stretches of
# pixels that differ from the background colour (white unless given), one "START LENGTH" a line.
runs() {
  local f=$1 x=$2 y0=$3 y1=$4 bg=${5:-#FFFFFF}
  convert "$f" -crop "1x$((y1 - y0))+$x+$y0" +repage txt:- 2>/dev/null |
    awk -v bg="$bg" -v y0="$y0" 'NR > 1 {
        split($1, p, /[,:]/); y = p[2] + y0; on = ($3 != bg)
        if (on && !inrun) { start = y; inrun = 1 }
        if (!on && inrun) { print start, y - start; inrun = 0 }
      }
      END { if (inrun) print start, y + 1 - start }'
}

# ink FILE COLOUR GEOMETRY: the bounding box "W H X Y", in window coordinates, of the pixels
# inside a region that are within 30 % of a colour (text is anti-aliased: its edges are
# blends); "0 0 0 0" when there are none.
ink() {
  local f=$1 c=$2 g=$3 ox oy
  ox=$(echo "$g" | awk -F'[x+]' '{print $3}'); oy=$(echo "$g" | awk -F'[x+]' '{print $4}')
  convert "$f" -crop "$g" +repage -alpha off -fuzz 30% -fill magenta -opaque "$c" -fuzz 0 \
    -fill black +opaque magenta -fill white -opaque magenta -bordercolor black -border 1 -format '%@' info: 2>/dev/null | awk -F'[x+]' -v ox="$ox" -v oy="$oy" \
    '{ if ($1 + 0 <= 1 && $2 + 0 <= 1) print "0 0 0 0"; else print $1, $2, $3 - 1 + ox, $4 - 1 + oy }'
}
