# shellcheck shell=bash
# Sourced by the scripts that run a program on a virtual X display.
#
# start_xvfb DIR: starts Xvfb (1280x800, 24 bits, no TCP) on a display number
# no other server holds; sets xvfb_pid and display (":N") once the server
# accepts clients. DIR holds the file Xvfb writes the number into. Fails,
# with a message, when the server does not come up within 10 s.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$1/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$1/display" ]; then
    echo "FAIL: Xvfb did not start" >&2
    return 1
  fi
  display=":$(head -n 1 "$1/display")"
}
