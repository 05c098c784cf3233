#!/usr/bin/env bash
# The main window as a screen reader finds it: the real program on a virtual
# X server with the accessibility bus, its tree read over AT-SPI. Every control
# must be there under its caption, the title panels under theirs, drop-down
# lists under their labels, and the activity list's lines as table cells.
# While it runs, the changes a screen reader is told of are recorded: the
# channel switched on (F5) and a new activity line. Where a sound server is
# installed the program also listens to a demo recording played into a
# private null sink, and the clip it recognises must be readable, title and
# position, and its arrival announced. Skipped (77) where the X server, the
# session bus or the AT-SPI bindings are not installed.
#   atspi_test.sh PROGRAM DUMP [MAKE_DEMO_AUDIO CLI]
set -u
program=$1
dump=$2
make_demo_audio=${3:-}
cli=${4:-}

for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo's clips as fingerprints, when there is a sound server to play
# them to the program.
sound=
if [ -n "$make_demo_audio" ] && command -v pulseaudio >/dev/null && command -v paplay >/dev/null &&
  command -v pactl >/dev/null; then
  if "$make_demo_audio" "$work/audio" >/dev/null && mkdir -p "$work/fingerprints" &&
    "$cli" extract --folder "$work/fingerprints" "$work/audio" >/dev/null 2>&1 &&
    # The station's jingle, heard three times, waits as an unnamed
    # fingerprint in the program's cache folder.
    XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/cli-config" "$cli" monitor --discover \
      --folder "$work/fingerprints" --input "$work/audio/recording/station.wav" >/dev/null 2>&1; then
    sound=yes
  else
    echo "NOTE: the demo clips could not be made; the recognised clip is not checked"
  fi
else
  echo "NOTE: no sound server; the recognised clip is not checked"
fi

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
program=$1 dump=$2 work=$3 sound=$4
Xvfb -displayfd 3 -nolisten tcp -screen 0 1100x800x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# A loaded machine (the sanitizer builds) may take long to start the server:
# wait until it has a display and answers there, and say so when it never does.
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "the X server on '$DISPLAY' does not answer" >"$work/program.log"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
  XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/KaZiderOD" && chmod 700 "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
pids=()
prints=()
if [ -n "$sound" ]; then
  # A private sound server: a null sink whose monitor is the program's input.
  export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse-state"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=no --realtime=no --high-priority=no \
    --no-cpu-limit=yes --log-target=file:"$work/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    -L "module-null-sink sink_name=kaztest sink_properties=device.description=KaZiderOD-test-input"
  export PULSE_SERVER="unix:$work/pulse/native"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  printf '[General]\nFpFolder=%s/\nChannelDevice0=%s\nTolvane=1\n' "$work/fingerprints" \
    "Monitor of KaZiderOD-test-input" >"$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"
  prints=("$work/fingerprints"/*.kaf)
fi
sleep 1
"$program" "${prints[@]}" >"$work/program.log" 2>&1 &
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
# What a screen reader is told from now on.
/usr/bin/python3 "$dump" --events >"$work/events.txt" 2>/dev/null &
listener=$!
for _ in $(seq 100); do grep -q listening "$work/events.txt" 2>/dev/null && break; sleep 0.1; done
sleep 1
# The channel on (F5, "Activate all channels"): a new activity line, and the
# clip label's text changes.
[ -n "$main" ] && xdotool windowfocus --sync "$main" key F5 2>/dev/null
if [ -n "$sound" ]; then
  # The recording plays into the sink; its first clip is recognised within
  # seconds.
  paplay --device=kaztest "$work/audio/recording/radio.wav" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 400); do
    grep -q "Demo Band - Night Drive \[" "$work/events.txt" && break
    sleep 0.1
  done
else
  sleep 2
fi
# The preferences open over the main window (F9), so that their controls
# are read too.
[ -n "$main" ] && xdotool windowfocus --sync "$main" key F9 2>/dev/null
for _ in $(seq 100); do
  xdotool search --name "^Preferences$" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
/usr/bin/python3 "$dump" >"$work/tree.txt"
code=$?
cp "$work/tree.txt" "${KAZ_ATSPI_TREE:-/dev/null}" 2>/dev/null
kill "$listener" "${pids[@]}" "$app" 2>/dev/null
[ -n "$sound" ] && pactl exit >/dev/null 2>&1
kill "$bus" "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $code
SESSION
chmod +x "$work/session.sh"
timeout 150 dbus-run-session -- "$work/session.sh" "$program" "$dump" "$work" "$sound" 2>/dev/null \
  || { echo "FAIL: could not read the accessible tree"; cat "$work/program.log" "$work/xvfb.log" 2>/dev/null; exit 1; }
cp "$work/events.txt" "${KAZ_ATSPI_EVENTS:-/dev/null}" 2>/dev/null

failures=0
expect_in() {
  if grep -qF -- "$2" "$1"; then echo "PASS: $2"; else echo "FAIL: $2"; failures=$((failures + 1)); fi
}
expect() { expect_in "$work/tree.txt" "$1"; }
told() { expect_in "$work/events.txt" "$1"; }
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
expect "table cell: 'Listening...'"
expect "tree: 'Sound clips'"
expect "push button: 'Play'"
expect "push button: 'Stop'"
expect "tree: 'Unnamed'"
expect "table column header: 'Temporary fingerprint name'"
expect "table column header: 'Heard'"
expect "label: 'Expiration time for cached data'"
if [ -n "$sound" ]; then
  # The station's jingle that Tolvane found before the start: its row reads
  # as its name, length and plays, and the sheet's caption counts it.
  expect "page tab: 'Unnamed (1)'"
  expect "table cell: 'Unnamed 20"
  expect ", 0:06, heard 3 times'"
else
  expect "page tab: 'Unnamed (0)'"
fi
# The menus open with Alt and their letter.
expect "menu item: 'File' keys 'Alt+F'"
expect "menu item: 'Options' keys 'Alt+O'"
expect "menu item: 'Help' keys 'Alt+H'"
expect "menu item: 'Activate all channels'"
expect "menu item: 'Take fingerprint of an audio file...'"
expect "menu item: 'Visit the KaZiderOD website...'"
# Switched on, the channel tells a screen reader, and the new activity line
# is announced as a new cell of the list.
told "accessible-name label: 'No sound clip detected'"
told "children-changed:add tree: 'Database activity' + table cell: 'Listening...'"
if [ -n "$sound" ]; then
  # The recognised clip: its title and position as the label's name, its
  # arrival announced, the signal's level as its bar's value.
  # (The tree is read seconds later, when a passage of low integrity may
  # have taken the clip off the label for a moment: the label is checked for
  # its role, the clip for its announcement.)
  expect "labelled by 'Recognized sound clip'"
  told "accessible-name label: 'Demo Band - Night Drive ["
  told "accessible-value progress bar: 'Signal'"
fi
# The preferences, opened with F9. Drop-down lists are named by their
# labels, their entries are their values.
expect "dialog: 'Preferences'"
expect "text: 'Fingerprint database folder'"
expect "push button: 'Select fingerprints folder'"
expect "check box: 'Enable logging'"
expect "push button: 'Format...'"
expect "check box: 'Minimize to System Tray instead of Taskbar'"
expect "combo box: 'When duplicate fingerprints are found, disable all but the' labelled by 'When duplicate fingerprints are found, disable all but the '"
expect "combo box: 'Engine task priority' labelled by 'Engine task priority' labelled by 'Miscellaneous Options' = 'low'"
expect "combo box: 'Simultaneous channels' labelled by 'Simultaneous channels'"
expect "combo box: 'Tolvane: Ignore sound clips shorter than' labelled by 'Tolvane: Ignore sound clips shorter than' labelled by 'Miscellaneous Options' = '3 seconds'"
expect "combo box: 'longer than' labelled by 'longer than' labelled by 'Miscellaneous Options' = '1 minute'"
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
  echo "--- the events"
  cat "$work/events.txt"
  exit 1
fi
