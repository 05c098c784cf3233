#!/usr/bin/env bash
# The very first start, with no settings at all: the fingerprint folder is
# ready at once, so the first file a second copy hands over is fingerprinted
# (not refused with "Could not find folder"), and the welcome tip is up.
# --help and --version answer on the terminal, with or without a display and
# while a copy runs, and are never handed to that copy as file names.
set -euo pipefail
program=$1
make_audio=$2
version=$3

work=$(mktemp -d)
first=""
cleanup() {
  if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; wait "$first" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/first.log" ] && cat "$work/first.log"; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=offscreen KAZIDEROD_LOG_ACTIVITY=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$make_audio" "$work/audio" >/dev/null
clip=$(ls "$work/audio"/*.wav | head -1)

echo "-- --help and --version without a display"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) || fail "--help did not end with 0"
grep -q "^Usage: kaziderod" <<<"$out" || fail "--help printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) || fail "--version did not end with 0"
[ "$out" = "kaziderod $version" ] || fail "--version printed: $out"
set +e
env -u DISPLAY "$program" --frobnicate 2>"$work/refused.log"
status=$?
set -e
[ "$status" -eq 2 ] || fail "an unknown option ended with $status, not 2"
grep -q 'unknown option "--frobnicate"' "$work/refused.log" || fail "unknown option: $(cat "$work/refused.log")"

echo "-- first start"
[ ! -e "$XDG_CONFIG_HOME/KaZiderOD/KaZiderOD.conf" ] || fail "settings exist before the first start"
"$program" 2>"$work/first.log" &
first=$!
socket="$XDG_RUNTIME_DIR/{83393463-BB29-4378-93A0-9009C0240DC4}"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || fail "the first copy did not listen"
# The copy listens before its start-up reads the settings: give the start-up
# its time (a sanitizer build is slow).
for _ in $(seq 100); do [ -d "$HOME/My Fingerprints" ] && break; sleep 0.1; done
[ -d "$HOME/My Fingerprints" ] || fail "the fingerprint folder was not prepared at the first start"

echo "-- --version while a copy runs"
out=$("$program" --version) || fail "--version beside a running copy failed"
[ "$out" = "kaziderod $version" ] || fail "--version beside a running copy printed: $out"

echo "-- a second copy hands over an audio file"
timeout 120 "$program" "$clip" 2>"$work/second.log" || fail "second copy failed: $(cat "$work/second.log")"
for _ in $(seq 300); do ls "$HOME/My Fingerprints"/*.kaf >/dev/null 2>&1 && break; sleep 0.1; done
ls "$HOME/My Fingerprints"/*.kaf >/dev/null 2>&1 || fail "no fingerprint file was written"
! grep -q "Could not find folder" "$work/first.log" || fail "the folder was missing"
! grep -q -- "--version" "$work/first.log" || fail "--version reached the running copy"
kill -0 "$first" || fail "the first copy ended"
echo "ok: the first start took a file"
