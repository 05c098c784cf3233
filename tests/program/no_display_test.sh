#!/usr/bin/env bash
# Without a display the program says so in one line, points to the terminal
# program, and ends with 1.
set -uo pipefail
program=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1)
code=$?
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
[ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || { echo "expected one line, got: $output"; exit 1; }
case "$output" in
  *kaziderod-cli*) ;;
  *) echo "the line does not point to kaziderod-cli: $output"; exit 1 ;;
esac
echo "ok: $output"
