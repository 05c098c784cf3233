#!/usr/bin/env bash
# The main window as a screen reader finds it: the real program on a virtual
# X server with the accessibility bus, its tree read over AT-SPI. Every control
# must be there under its caption, the title panels under theirs, and the
# activity list's lines as table cells. Skipped (77) where the X server, the
# session bus or the AT-SPI bindings are not installed.
set -u
program=$1
dump=$2

for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
program=$1 dump=$2 work=$3
Xvfb -displayfd 3 -nolisten tcp -screen 0 1100x800x24 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
sleep 1
"$program" >"$work/program.log" 2>&1 &
app=$!
# A busy machine may take a while to show the window: wait for it rather than
# for a fixed time.
main=
for _ in $(seq 200); do
  main=$(xdotool search --name "Acoustical Song Recognition" 2>/dev/null | head -1)
  [ -n "$main" ] && break
  sleep 0.1
done
sleep 1
# The preferences open over the main window (F9), so that their controls
# are read too.
[ -n "$main" ] && xdotool windowfocus --sync "$main" key F9 2>/dev/null
for _ in $(seq 100); do
  xdotool search --name "^Preferences$" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
/usr/bin/python3 "$dump" >"$work/tree.txt"
cp "$work/tree.txt" "${KAZ_ATSPI_TREE:-/dev/null}" 2>/dev/null
code=$?
kill "$app" "$bus" "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $code
SESSION
chmod +x "$work/session.sh"
timeout 90 dbus-run-session -- "$work/session.sh" "$program" "$dump" "$work" 2>/dev/null \
  || { echo "FAIL: could not read the accessible tree"; cat "$work/program.log" 2>/dev/null; exit 1; }

failures=0
expect() {
  if grep -qF -- "$1" "$work/tree.txt"; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
expect "frame: 'Kalvira Music Database - Acoustical Song Recognition'"
expect "panel: 'Channels Overview'"
expect "panel: 'Tolvane'"
expect "panel: 'Database Information'"
expect "page tab: 'Channel01'"
expect "check box: 'Channel active'"
expect "push button: 'Change sound device...'"
expect "progress bar: 'Integrity'"
expect "progress bar: 'Signal'"
expect "slider: 'Position in the clip'"
expect "push button: 'Tolvane'"
expect "push button: 'Clear cache'"
expect "check box: 'Tolvane scheduling enabled'"
expect "tree: 'Database activity'"
expect "table column header: 'Date/Time'"
expect "table column header: 'Action/Message'"
expect "table cell: 'Welcome to KaZiderOD! Please see the information in Help/About'"
expect "tree: 'Sound clips'"
expect "page tab: 'Unnamed (0)'"
expect "push button: 'Play'"
expect "menu item: 'Activate all channels'"
expect "menu item: 'Take fingerprint of an audio file...'"
expect "menu item: 'Visit the KaZiderOD website...'"
# The preferences, opened with F9.
expect "dialog: 'Preferences'"
expect "text: 'Fingerprint database folder'"
expect "push button: 'Select fingerprints folder'"
expect "check box: 'Enable logging'"
expect "push button: 'Format...'"
expect "check box: 'Minimize to System Tray instead of Taskbar'"
expect "combo box: 'longest fingerprint' labelled by 'When duplicate fingerprints are found, disable all but the '"
expect "combo box: 'low' labelled by 'Engine task priority'"
expect "labelled by 'Simultaneous channels'"
expect "combo box: '3 seconds' labelled by 'Tolvane: Ignore sound clips shorter than'"
expect "combo box: '1 minute' labelled by 'longer than'"
expect "list: 'Tolvane schedule (hour of day):'"
expect "text: 'Timeout until idle (in seconds)'"
expect "check box: 'Enable events'"
expect "list: 'Events'"
expect "push button: 'Add Event'"
expect "push button: 'Delete Event'"
expect "push button: 'Ok'"
if [ "$failures" -ne 0 ]; then
  echo "--- the tree"
  cat "$work/tree.txt"
  exit 1
fi
