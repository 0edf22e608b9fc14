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

# gui_start_xvfb DIR: starts a private Xvfb on a display number it picks itself (no race
# with other servers on the machine) and exports DISPLAY. Sets XVFB_PID.
gui_start_xvfb() {
  local dir=$1
  : >"$dir/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -1 "$dir/display")"
}
