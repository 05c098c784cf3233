#!/bin/sh
# The tray round trip on a real X server (Xvfb) with a real tray host
# (trayer): starts both on a free display, waits for the tray host, then runs
# tray_probe, which checks the icon, its menu, a balloon and the way back to
# the window, and saves two screenshots. Before the tray host starts, the
# probe checks the window on the same server without a tray (minimised to
# the taskbar, not hidden) and saves a third, no_tray_minimised.png beside
# the others.
#
# Usage: tray_xvfb_test.sh <tray_probe> <balloon.png> <menu.png>
# Exit status: the probe's; 77 (skipped) when Xvfb or trayer is not installed.
set -u

probe=$1
balloon_shot=$2
menu_shot=$3

for tool in Xvfb trayer xauth xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages xvfb, trayer, xauth, x11-utils)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
trayer_pid=
cleanup() {
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}

# Only holders of the cookie may talk to the server while the test runs. The
# server reads every cookie in its file; the client's entry is added once
# the display number is known.
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" || fail "xauth could not write the cookie"

# -displayfd lets the server pick a free display and tell its number, so
# parallel runs cannot race for one.
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1024x768x24 \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 100 ] && fail "Xvfb did not start"
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb exited"
  sleep 0.1
done
display=:$(head -n 1 "$work/display")
xauth -q -f "$XAUTHORITY" add "$display" . "$cookie" || fail "xauth could not write the cookie"
export DISPLAY="$display"
echo "INFO: X server on $DISPLAY"

# The tray must be the X server's (XEmbed), not a desktop service that a
# session bus of the calling environment might offer; nor may the
# announcements reach that session's notification service.
no_tray_shot=$(dirname "$balloon_shot")/no_tray_minimised.png
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$probe" --no-tray "$no_tray_shot"
status=$?
[ "$status" -eq 0 ] || fail "tray_probe --no-tray exited with $status"

trayer --edge bottom --align right --widthtype request --height 28 \
  --transparent false >"$work/trayer.log" 2>&1 &
trayer_pid=$!
tries=0
until xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'; do
  tries=$((tries + 1))
  [ "$tries" -gt 100 ] && fail "trayer did not open its panel"
  kill -0 "$trayer_pid" 2>/dev/null || fail "trayer exited"
  sleep 0.1
done

env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$probe" "$balloon_shot" "$menu_shot"
status=$?
[ "$status" -eq 0 ] || fail "tray_probe exited with $status"
exit 0
