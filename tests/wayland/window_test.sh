#!/usr/bin/env bash
# The real program on a Wayland display (a headless Weston), as on a desktop
# without X: the main window opens and a screen reader reads it over AT-SPI,
# a second copy hands a fingerprint file and an audio file to the first and
# ends with 0, and the first ends cleanly (status 0) when its File menu's
# Close is chosen, as a screen reader chooses it. Skipped (77)
# where Weston, Qt's Wayland platform plugin, the session bus or the AT-SPI
# bindings are not installed.
#   window_test.sh PROGRAM CLI MAKE_DEMO_AUDIO DUMP
set -u
program=$1
cli=$2
make_audio=$3
dump=$4

for tool in weston dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  { echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/KaZiderOD" "$XDG_RUNTIME_DIR" "$work/fingerprints"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nFpFolder=%s/\nBatFolder=%s/\n' "$work/fingerprints" "$work" >"$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"
"$make_audio" "$work/audio" >/dev/null || { echo "FAIL: no demo audio"; exit 1; }
clip_a=$(ls "$work/audio"/*.wav | head -1)
clip_b=$(ls "$work/audio"/*.wav | sed -n 2p)
"$cli" extract --folder "$work/fingerprints" "$clip_a" >/dev/null || { echo "FAIL: no fingerprint"; exit 1; }
kaf_a=$(ls "$work/fingerprints"/*.kaf | head -1)

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs inside the private session bus; writes what it found to $work.
program=$1 dump=$2 work=$3 kaf=$4 clip=$5
socket=kaz-wayland-$$
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not listen" >"$work/failure"; kill "$weston"; exit 1; }
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 KAZIDEROD_LOG_ACTIVITY=1
unset DISPLAY
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
"$program" 2>"$work/first.log" &
first=$!
# The window is there once the screen reader finds its frame.
for _ in $(seq 60); do
  /usr/bin/python3 "$dump" >"$work/tree.txt" 2>/dev/null
  grep -q "frame: 'Kalvira Music Database" "$work/tree.txt" && break
  sleep 0.5
done
handoff="$XDG_RUNTIME_DIR/{83393463-BB29-4378-93A0-9009C0240DC4}"
(cd "$(dirname "$clip")" && timeout 120 "$program" "$kaf" "$(basename "$clip")") 2>"$work/second.log"
echo $? >"$work/second.status"
for _ in $(seq 100); do grep -q "Extracting fingerprint from" "$work/first.log" && break; sleep 0.1; done
[ -S "$handoff" ] && echo yes >"$work/listened"
# Close, chosen over the accessibility bus: there is no pointer or keyboard
# to drive on a headless compositor.
/usr/bin/python3 - <<'CLOSE' 2>"$work/close.log" || echo "Close could not be chosen" >"$work/failure"
import sys, pyatspi
def find(node, depth=0):
    if depth > 12: return None
    try:
        if node.getRoleName() == "menu item" and node.name == "Close": return node
        for child in node:
            found = find(child, depth + 1)
            if found is not None: return found
    except Exception:
        pass
    return None
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "KaZiderOD":
        item = find(app)
        if item is not None:
            item.queryAction().doAction(0)
            sys.exit(0)
sys.exit(1)
CLOSE
for _ in $(seq 150); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && { kill -KILL "$first"; echo "did not end after Close" >"$work/failure"; }
wait "$first"
echo $? >"$work/first.status"
kill "$bus" "$weston" 2>/dev/null
wait "$weston" 2>/dev/null
SESSION
chmod +x "$work/session.sh"
timeout 150 dbus-run-session -- "$work/session.sh" "$program" "$dump" "$work" "$kaf_a" "$clip_b" 2>/dev/null

failures=0
check() {
  if [ "$2" = ok ]; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
expect() { check "$1" "$(grep -qF -- "$1" "$work/tree.txt" 2>/dev/null && echo ok)"; }
[ -f "$work/failure" ] && check "$(cat "$work/failure")" no
expect "frame: 'Kalvira Music Database - Acoustical Song Recognition'"
expect "panel: 'Channels Overview'"
expect "panel: 'Database Information'"
expect "push button: 'Change sound device...'"
expect "push button: 'Play'"
check "the first copy listened for hand-offs" "$([ -f "$work/listened" ] && echo ok)"
check "the second copy handed over and ended with 0" "$([ "$(cat "$work/second.status" 2>/dev/null)" = 0 ] && echo ok)"
check "the first copy fingerprinted the handed audio file" \
  "$(grep -qF "Extracting fingerprint from \"$(basename "$clip_b")\"" "$work/first.log" && echo ok)"
check "the first copy ended with 0 after Close" "$([ "$(cat "$work/first.status" 2>/dev/null)" = 0 ] && echo ok)"
if [ "$failures" -ne 0 ]; then
  for f in tree.txt first.log second.log close.log weston.log; do echo "--- $f"; cat "$work/$f" 2>/dev/null; done
  exit 1
fi
