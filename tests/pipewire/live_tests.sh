#!/usr/bin/env bash
# Runs live sound tests of one test program against PipeWire instead of
# PulseAudio: the tests' private server (tests/support/pulse_server.h) is then
# pipewire, wireplumber and pipewire-pulse, under a session bus of its own.
# Skipped (77) where PipeWire or its PulseAudio protocol server is not
# installed.
#   live_tests.sh TEST_PROGRAM GTEST_FILTER
set -u
program=$1
filter=$2
for tool in pipewire wireplumber pipewire-pulse pactl paplay dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -f /usr/share/pipewire/pipewire.conf ] || { echo "SKIP: no stock PipeWire configuration"; exit 77; }
export KAZ_TEST_SOUND_SERVER=pipewire
# dbus-daemon's complaint that it may not raise its file limit (as in a
# container) is noise.
exec dbus-run-session -- "$program" --gtest_filter="$filter" 2> >(grep -v "Failed to set fd limit" >&2)
