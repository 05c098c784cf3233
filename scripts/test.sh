#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#  1. the tests under AddressSanitizer and UndefinedBehaviorSanitizer (all
#     but those that wait in real time on a sound or X server),
#  2. one clang build that checks the lock annotations (-Wthread-safety as an
#     error) of both programs and runs the engine, audio, history and
#     application tests under ThreadSanitizer,
#  3. the fuzz targets (clang): their seed corpus replayed, then a short bounded run each,
#  4. the normal optimised build with the tests of the window, the programs as
#     installed and the real-time ones (its CTest summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh

# With ccache on the machine, repeated runs (CI on the same machine) only
# compile what changed; paths are taken relative to the checkout, so a
# fresh clone in another folder still finds its objects.
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root"
fi

echo "== sanitizer build (ASan + UBSan)"
started=$SECONDS
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAZ_SANITIZE=ON -DKAZ_BUILD_BENCH=OFF "${cache[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
# The tests that spend their time waiting in real time — on a sound server
# that plays or restarts (PulseAudio, and PipeWire for the live tests once
# more), or on an X server, a Wayland compositor and a screen reader — run in
# the optimised build below, where their timing is the program's own; every
# other test runs here.
realtime='^pipewire_|^wayland_|^ui_xvfb_|^ui_capture_live_test$|^LiveRecognitionTest\.|^Inputs/MonitorFirstStartTest\.|Realtime|ServerRestart|RemovedSourceIsFoundAgain|SourceThatStaysAway'
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -E "$realtime"
echo "-- sanitizer stage: $((SECONDS - started)) s"

if command -v clang++ >/dev/null; then
  echo "== lock annotations checked (clang -Wthread-safety) and ThreadSanitizer"
  started=$SECONDS
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_COMPILER=clang++ -DKAZ_TSAN=ON -DKAZ_THREAD_SAFETY=ON -DKAZ_BUILD_BENCH=OFF "${cache[@]}" >/dev/null
  # Both programs are compiled for the lock check; the tests of the layers
  # with threads of their own run (engine, sound input, history, application
  # services). The window tests stay out: they add build time and no thread
  # the application tests do not already run.
  tsan_tests=(engine_tests audio_tests history_tests app_tests)
  cmake --build build-tsan -j "$jobs" --target kaziderod kaziderod-cli "${tsan_tests[@]}"
  labels=$(IFS='|'; echo "^(${tsan_tests[*]})\$")
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ctest --test-dir build-tsan -L "$labels" --output-on-failure -j "$jobs"
  echo "-- lock check and ThreadSanitizer stage: $((SECONDS - started)) s"
else
  echo "== clang not found: lock check and ThreadSanitizer skipped"
fi

if command -v clang++ >/dev/null; then
  echo "== fuzz targets (clang + libFuzzer)"
  started=$SECONDS
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DKAZ_BUILD_FUZZ=ON -DKAZ_BUILD_TESTS=OFF -DKAZ_BUILD_BENCH=OFF "${cache[@]}" >/dev/null
  # Only the fuzz targets: they need the core alone, not the front ends.
  mapfile -t fuzz_targets < <(basename -a -s .cpp fuzz/*_fuzz.cpp)
  cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]}"
  seconds=${KAZ_FUZZ_SECONDS:-5}
  for target in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$target")
    corpus="$root/fuzz/corpus/$name"
    echo "-- $name: replaying $(ls "$corpus" | wc -l) seed inputs, then ${seconds}s of fuzzing"
    "$target" -runs=0 "$corpus" 2>"build-fuzz/$name.replay.log" || { cat "build-fuzz/$name.replay.log"; exit 1; }
    work=$(mktemp -d)
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus" 2>"build-fuzz/$name.run.log" \
      || { tail -50 "build-fuzz/$name.run.log"; rm -rf "$work"; exit 1; }
    grep -E "stat::number_of_executed_units" "build-fuzz/$name.run.log" || true
    rm -rf "$work"
  done
  echo "-- fuzz stage: $((SECONDS - started)) s"
else
  echo "== clang not found: fuzz targets skipped"
fi

echo "== optimised build"
started=$SECONDS
# The program's optimisation without debug information, which slows the
# build considerably; the sanitizer build above is the one to debug with.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  "${cache[@]}" >/dev/null
cmake --build build -j "$jobs"
echo "-- optimised build: $((SECONDS - started)) s"
# Here run the tests of what users run — the window, the installed programs
# and files — and the real-time tests left out above; the unit tests ran
# under the sanitizers.
ctest --test-dir build --output-on-failure -j "$jobs" -R "$realtime|^ui_|^program_|^data_"
