#!/usr/bin/env bash
# Opens the desktop program on the demo collection while the demo recording
# plays into its input, so that it recognises the clips live.
#
#   scripts/desktop-demo.sh DEMO-OUT                 on the current display
#   scripts/desktop-demo.sh DEMO-OUT --screenshots DIR [--scale FACTOR]
#                     on a virtual display (Xvfb): saves main-window.png
#                     (a clip recognised), about.png, the dialogs
#                     (preferences.png, event-options.png, device.png,
#                     mixer.png, capture.png, properties.png, jump.png),
#                     tolvane.png (the Tolvane panel on, the jingle it
#                     found on the "Unnamed" sheet) and first-steps.png. With --scale the program runs at that
#                     scale (QT_SCALE_FACTOR) on a 1280x1024 screen, as on a
#                     small high-resolution display; without, at 1x on a
#                     1100x800 screen.
#
# DEMO-OUT is what scripts/demo.sh made: fingerprints/ and audio/recording/.
# Tolvane is on: the station's jingle (audio/recording/station.wav), which
# no fingerprint knows, was heard before the start and waits as an unnamed
# fingerprint on the "Unnamed" sheet.
# Everything runs privately: its own sound server (a null sink whose monitor
# is the program's input), its own settings and its own single-instance
# socket, so a copy the user runs and the user's settings stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=$(realpath "$1")
shift
shots=""
scale=""
screen=1100x800
if [ "${1:-}" = "--screenshots" ]; then
  shots=$(realpath -m "$2")
  mkdir -p "$shots"
  if [ "${3:-}" = "--scale" ]; then
    scale=$4
    screen=1280x1024
  fi
fi
# The program runs at the scale asked for (env hands its process over to it,
# so that $! is the program); the screenshot tool at the screen's own.
scaled=()
[ -n "$scale" ] && scaled=("QT_SCALE_FACTOR=$scale")
build=build
program=$build/ui/kaziderod
recording="$demo/audio/recording/radio.wav"

private=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  PULSE_SERVER="unix:$private/pulse/native" pactl exit >/dev/null 2>&1 || true
  rm -rf "$private"
}
trap cleanup EXIT

# The sound server: a null sink; the program listens to its monitor.
export PULSE_RUNTIME_PATH="$private/pulse" PULSE_STATE_PATH="$private/pulse-state"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=no --realtime=no --high-priority=no \
  --no-cpu-limit=yes --log-target=file:"$private/pulse.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$private/pulse/native" \
  -L "module-null-sink sink_name=kazdemo sink_properties=device.description=KaZiderOD-demo-input"
export PULSE_SERVER="unix:$private/pulse/native"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

# The program's own settings: the demo's fingerprints, the sink's monitor,
# Tolvane on with a cache folder of its own.
export XDG_CONFIG_HOME="$private/config" XDG_RUNTIME_DIR="$private/run" XDG_CACHE_HOME="$private/cache"
mkdir -p "$XDG_CONFIG_HOME/KaZiderOD" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The station's hour heard before: Tolvane finds the jingle it repeats.
"$build/cli/kaziderod-cli" monitor --discover --folder "$demo/fingerprints" \
  --input "$demo/audio/recording/station.wav" --start "$(date -d '-2 hours' '+%Y-%m-%d %H:%M:%S')" >/dev/null
write_settings() {
  printf '[General]\nFpFolder=%s/\nBatFolder=%s/\nChannelDevice0=%s\nSystray=0\nTolvane=1\n' \
    "$1" "$demo/audio" "Monitor of KaZiderOD-demo-input" > "$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"
  [ -n "$shots" ] || return 0
  # For the pictures, events are on and there is one, so that the
  # preferences show their event list at work: a line in the system log for
  # every detected song.
  printf 'EventsEnabled=1\n' >> "$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"
  printf '[Events]\nLog%%20songs\\Event=0\nLog%%20songs\\Command="logger -t KaZiderOD \\"%%title\\""\nLog%%20songs\\Hidden=1\nLog%%20songs\\Priority=0\n' \
    >> "$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"
}
write_settings "$demo/fingerprints"

if [ -n "$shots" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >"$private/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

window_of() {
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Starts the program on every demo fingerprint and switches the channel on
# (F5, "Activate all channels").
mapfile -t prints < <(ls "$demo/fingerprints"/*.kaf)
env "${scaled[@]}" "$program" "${prints[@]}" 2>"$private/program.log" &
program_pid=$!
pids+=($program_pid)
main=$(window_of "Acoustical Song Recognition") || { echo "the program did not open its window"; cat "$private/program.log"; exit 1; }
if command -v xdotool >/dev/null; then
  sleep 1
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key F5
else
  echo "Press F5 (File > Activate all channels) to start listening."
fi

# The recording plays into the sink, over and over.
( while true; do paplay --device=kazdemo "$recording" || exit 0; done ) &
pids+=($!)

if [ -z "$shots" ]; then
  echo "KaZiderOD is listening to the demo recording. Close its window to end the demo."
  wait "$program_pid" || true
  exit 0
fi

# Screenshots: a clip recognised, the About box, then the first-steps tip
# of a start with an empty fingerprint folder.
sleep 14
build/tests/support/grab_screen "$shots/main-window.png" "$main"
xdotool key F1
about=$(window_of "About KaZiderOD")
sleep 0.5
build/tests/support/grab_screen "$shots/about.png" "$about"
xdotool key Escape

# Without a window manager nothing gives the main window the keyboard back
# when a dialog closes.
focus_main() {
  sleep 0.3
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
}

# Sends keys to the window titled $1 (given the keyboard first).
keys_to() {
  local window
  window=$(window_of "$1") || return 0
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key "$@"
  sleep 0.3
}

# Grabs the window titled $2 into $1.png once it shows.
shoot() {
  local window
  window=$(window_of "$2") || {
    echo "no window \"$2\"; the screen is in $shots/failure.png"
    build/tests/support/grab_screen "$shots/failure.png"
    cat "$private/program.log"
    exit 1
  }
  sleep 0.7
  build/tests/support/grab_screen "$shots/$1.png" "$window"
}

# The preferences (F9), and from their event list "Add Event" (three steps
# back from "Ok" in the tab order) for the event dialog.
focus_main
xdotool key F9
shoot preferences "^Preferences$"
keys_to "^Preferences$" shift+Tab shift+Tab shift+Tab space
shoot event-options "^Event Options$"
keys_to "^Event Options$" Escape
keys_to "^Preferences$" Escape
focus_main

# The channel's "Change sound device..." and its "Set parameters..." on the
# demo input.
xdotool key alt+c
shoot device "^Change sound device$"
keys_to "^Change sound device$" alt+p
shoot mixer "Set parameters$"
keys_to "Set parameters$" Escape
keys_to "^Change sound device$" Escape
focus_main

# The memory overview's list (Alt+M, "Memory overview"): the properties of
# its first fingerprint (selected by Down and Up, then Enter), then the quick
# search that typing opens. Keys, not clicks: where a control lies depends
# on the scale.
xdotool key alt+m Down Up
sleep 0.3
xdotool key Return
shoot properties "^Fingerprint Properties$"
keys_to "^Fingerprint Properties$" Escape
focus_main
xdotool key alt+m
sleep 0.3
xdotool key d
shoot jump "^Jump to fingerprint$"
keys_to "^Jump to fingerprint$" Escape
focus_main

# The "Unnamed" sheet (Alt+M to the memory overview, Ctrl+Tab to its second
# sheet) with the jingle Tolvane found, its row selected.
xdotool key alt+m
sleep 0.3
xdotool key ctrl+Tab
sleep 0.3
xdotool key Tab Down
sleep 0.7
build/tests/support/grab_screen "$shots/tolvane.png" "$main"
xdotool key ctrl+shift+Tab
focus_main

# Capture from the input: File > Take fingerprint > Capture from audio in...
# (Alt+F, T, C), confirmed, a few seconds in.
xdotool key alt+f
sleep 0.5
xdotool key t c
keys_to "^KaZiderOD$" Return
capture=$(window_of "^Generate fingerprint from audio in$")
xdotool windowfocus --sync "$capture" 2>/dev/null || true
xdotool type --delay 40 "Demo artist - Captured clip"
sleep 3
shoot capture "^Generate fingerprint from audio in$"
keys_to "^Generate fingerprint from audio in$" Escape
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true

mkdir -p "$private/empty"
write_settings "$private/empty"
env "${scaled[@]}" "$program" 2>>"$private/program.log" &
pids+=($!)
tip=$(window_of "Welcome to KaZiderOD!") || { echo "no first-steps tip"; cat "$private/program.log"; exit 1; }
sleep 0.5
build/tests/support/grab_screen "$shots/first-steps.png" "$tip"
echo "Screenshots in $shots"
