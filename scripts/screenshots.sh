#!/usr/bin/env bash
# Makes the README's screenshots of the desktop program under a virtual X
# server (Xvfb): the main window recognising a demo clip live, the About box,
# the dialogs and the first-steps tip. They land in docs/screenshots/ (or the
# folder given), and the same at twice the scale on a 1280x1024 screen in its
# 2x/ folder, where every window must still fit the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kaziderod kaziderod-cli make_demo_audio grab_screen -j "$(nproc)" >/dev/null

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
build/tests/support/make_demo_audio "$demo/audio" >/dev/null
mkdir -p "$demo/fingerprints"
build/cli/kaziderod-cli extract --folder "$demo/fingerprints" "$demo/audio" >/dev/null
scripts/desktop-demo.sh "$demo" --screenshots "$out"
scripts/desktop-demo.sh "$demo" --screenshots "$out/2x" --scale 2
