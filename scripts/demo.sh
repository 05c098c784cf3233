#!/usr/bin/env bash
# The main job on built-in sample audio; needs no input from the user.
# Installs what is missing, builds, makes demo clips with the test signal
# generator (WAV files, and MP3 files encoded by lame), and shows the program at work.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(kaziderod-cli make_demo_audio)
# With a display the demo ends in the desktop program (a DISPLAY left over
# in a remote shell, with nothing answering, counts as none).
desktop=""
if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  desktop=yes
  targets+=(kaziderod)
fi
cmake --build build --target "${targets[@]}" -j "$(nproc)"

cli=build/cli/kaziderod-cli
out=demo-out
rm -rf "$out"
mkdir -p "$out/fingerprints"

echo
echo "== Making the demo clips"
build/tests/support/make_demo_audio "$out/audio"

echo
echo "== Fingerprinting one clip by hand: keys, a fingerprint file, and back"
clip="$out/audio/Demo Band - First Light.wav"
"$cli" keys "$clip" > "$out/first-light.keys"
echo "$(wc -l < "$out/first-light.keys") keys; the first five:"
head -5 "$out/first-light.keys"
"$cli" pack --name "Demo Band - First Light" --keys "$out/first-light.keys" "$out/first-light.kaf"
"$cli" dump "$out/first-light.kaf"
"$cli" dump --keys "$out/first-light.kaf" | tail -n +5 | cmp - "$out/first-light.keys" \
  && echo "The keys read back from the file are the keys written."

echo
echo "== Fingerprinting every demo clip into the demo fingerprint folder (two threads)"
"$cli" extract --folder "$out/fingerprints" -j 2 "$out/audio"

echo
echo "== Reading the fingerprint folder back into memory"
"$cli" load --folder "$out/fingerprints"

echo
echo "== The memory listing"
"$cli" list --folder "$out/fingerprints" 2>/dev/null

echo
echo "== Scanning the demo recording (clips with gaps, noise at 10 dB SNR, one clip quieter,"
echo "   one cut short, and music that is in no collection) for what plays when"
echo "   The \"history:\" lines are the song history: one entry per clip heard, written when it is over."
"$cli" monitor --folder "$out/fingerprints" --input "$out/audio/recording/radio.wav" --start "2026-12-14 12:00:00" \
  --log "$out/soundclips_log.csv"

echo
echo "== The song history (clip, begin, end and duration), as the log file $out/soundclips_log.csv holds it"
tr -d '\r' < "$out/soundclips_log.csv"

echo
echo "== The history export of the same recording ($out/history.csv; the entries are tagged [ARROW])"
"$cli" history --folder "$out/fingerprints" --input "$out/audio/recording/radio.wav" \
  --start "2026-12-14 12:00:00" --out "$out/history.csv" >/dev/null
tr -d '\r' < "$out/history.csv"

echo
echo "== Finding the clips that recur: an hour of a station whose jingle, in no collection,"
echo "   plays before each song (the songs are known to the collection and left out)"
"$cli" discover --folder "$out/fingerprints" --input "$out/audio/recording/station.wav"

echo
echo "== The same while listening (Tolvane): the jingle becomes an unnamed fingerprint,"
echo "   kept with its preview in the cache folder ($out/cache here, ~/.cache/KaZiderOD for the user)"
export XDG_CACHE_HOME="$PWD/$out/cache"
"$cli" monitor --discover --folder "$out/fingerprints" --input "$out/audio/recording/station.wav" \
  --start "2026-12-14 13:00:00"
"$cli" unnamed
echo
echo "== Naming it makes it a fingerprint of the collection: the next scan recognises the jingle"
"$cli" unnamed --name 1 "Demo Station - Jingle" --folder "$out/fingerprints"
"$cli" monitor --folder "$out/fingerprints" --input "$out/audio/recording/station.wav" --start "2026-12-14 14:00:00" \
  | grep -E "Jingle|history:" || true
unset XDG_CACHE_HOME

if [ -n "$desktop" ]; then
  echo
  echo "== The desktop program on the demo collection, listening to the demo recording live"
  scripts/desktop-demo.sh "$out"
fi
