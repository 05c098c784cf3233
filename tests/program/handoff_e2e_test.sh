#!/usr/bin/env bash
# Two copies of the real program: the second, started with a fingerprint file
# and an audio file named relative to its own working folder, hands both to
# the first and ends with 0; the first then has both clips in memory, which a
# third hand-off of the same names shows ("Skipping ... already in memory").
set -euo pipefail
program=$1
cli=$2
make_audio=$3

work=$(mktemp -d)
first=""
cleanup() {
  if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; wait "$first" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=offscreen KAZIDEROD_LOG_ACTIVITY=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME/KaZiderOD" "$XDG_RUNTIME_DIR" "$work/fingerprints"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nFpFolder=%s/\nBatFolder=%s/\n' "$work/fingerprints" "$work" > "$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf"

"$make_audio" "$work/audio" >/dev/null
clip_a=$(ls "$work/audio"/*.wav | head -1)
clip_b=$(ls "$work/audio"/*.wav | sed -n 2p)
name_b=$(basename "$clip_b" .wav)
"$cli" extract --folder "$work/fingerprints" "$clip_a" >/dev/null
kaf_a=$(ls "$work/fingerprints"/*.kaf | head -1)

# Waits up to ten seconds for the first copy's log to show a line: its
# activity lines reach the log through its event loop.
wait_for_line() {
  for _ in $(seq 100); do grep -q "$1" "$work/first.log" && return 0; sleep 0.1; done
  return 1
}

"$program" 2>"$work/first.log" &
first=$!
socket="$XDG_RUNTIME_DIR/{83393463-BB29-4378-93A0-9009C0240DC4}"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { echo "the first copy did not listen"; cat "$work/first.log"; exit 1; }

echo "-- second copy: $kaf_a and $(basename "$clip_b") (relative)"
(cd "$work/audio" && timeout 120 "$program" "$kaf_a" "$(basename "$clip_b")") 2>"$work/second.log" \
  || { echo "second copy failed"; cat "$work/second.log" "$work/first.log"; exit 1; }
kill -0 "$first" || { echo "the first copy ended"; cat "$work/first.log"; exit 1; }
wait_for_line "Extracting fingerprint from \"$(basename "$clip_b")\"" \
  || { echo "the first copy did not fingerprint the audio file"; cat "$work/first.log"; exit 1; }

echo "-- third copy: the same clips again, one by its fingerprint name"
timeout 120 "$program" "$kaf_a" "$name_b" 2>"$work/third.log" \
  || { echo "third copy failed"; cat "$work/third.log"; exit 1; }
wait_for_line "already in memory" || true
sleep 0.5
skips=$(grep -c "already in memory" "$work/first.log" || true)
[ "$skips" -eq 2 ] || { echo "expected both clips in memory (2 skips), saw $skips"; cat "$work/first.log"; exit 1; }
echo "ok: both clips were in the first copy's memory"
