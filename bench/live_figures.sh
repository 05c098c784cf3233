#!/usr/bin/env bash
# Live listening figures: what `kaziderod-cli monitor` costs and how fast it
# recognises clips while it listens to a real sound input for minutes.
#
# For each number of fingerprints N the script
#   - makes N fingerprints (.kaf) of generated music-like clips (20-30 s,
#     rendered at 11025 Hz mono, one seed per clip) with `kaziderod-cli extract`;
#   - starts a private PulseAudio server (no configuration script, native
#     protocol with anonymous access, one null sink "KazBenchSink") in a
#     temporary folder, with PULSE_SERVER, HOME and XDG_* pointing into it, so
#     neither the user's sound server nor the user's settings are touched;
#   - runs `kaziderod-cli monitor --tsv --device "Monitor of KazBenchSink"` on
#     the null sink's monitor source, every output line stamped with the time
#     it arrived;
#   - plays M of the clips (44100 Hz stereo renderings of the same pieces)
#     into the null sink with paplay in real time, a few seconds of silence
#     between them, and idles until the run length is over;
#   - samples the monitor's /proc/<pid>/stat (utime + stime) and
#     /proc/<pid>/status (VmRSS, VmHWM) every few seconds;
#   - with --discover, runs each N a second time with `monitor --discover`
#     (the finder of recurring clips, as the setting "Tolvane" turns it on),
#     its private XDG_CACHE_HOME holding a discovery cache of 24 hours of a
#     station that repeats itself (bench/make_discovery_cache, written just
#     before the monitor starts, its newest key a second before now); such
#     runs also sample every thread's CPU time, report the CPU without the
#     first seconds (when the worker reads the cache), the memory peak over
#     the whole process life (/usr/bin/time, the save of the cache at the end
#     included) and what reading the cache alone takes;
# then prints one markdown table per N: CPU use as a percentage of one core
# over the listening phase (the loading phase before the monitor's record
# stream appears on the server is reported on its own line, not counted),
# peak, final and growth of resident memory, and for every clip the delay
# from the moment paplay started it to the first `detect` line naming it.
#
# Usage:
#   bench/live_figures.sh [BUILD_DIR] [options]
#     BUILD_DIR           build folder with cli/kaziderod-cli and
#                         bench/make_bench_clips (default: $KAZ_BUILD_DIR, else
#                         build-bench in the source tree). Build it optimised:
#                           cmake -S . -B build-bench -G Ninja \
#                                 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAZ_BUILD_BENCH=ON
#                           cmake --build build-bench --target kaziderod-cli make_bench_clips
#                         (and make_discovery_cache for --discover)
#     --n "100 1000"      numbers of fingerprints, one run each ($KAZ_LIVE_N)
#     --clips M           clips played per run, default 12 ($KAZ_LIVE_CLIPS)
#     --minutes X         listening time per run, default 10; 2 for a quick
#                         check; fractions allowed ($KAZ_LIVE_MINUTES)
#     --gap S             silence between clips in seconds, default 6
#     --interval S        seconds between /proc samples, default 5
#     --out FILE          also write the report to FILE
#                         (default BUILD_DIR/live-figures-report.md)
#     --fresh             make the cached clips and fingerprints again
#     --discover          for each N, a run with `monitor --discover` on a
#                         24-hour discovery cache after the plain run, and a
#                         summary table of both at the end
#     --cache-hours H     hours of keys in that cache, default 24
#     --cache-music WHAT  what the cached day repeats: "station" (default),
#                         ten minutes of generated music that the played clips
#                         are not; "played", the clips the run plays (they are
#                         recognised, so their keys take no part in the
#                         discovery); "unknown", clips that no fingerprint
#                         knows (numbers from 90001 on), which both runs of
#                         the pair then play instead: the live input finds its
#                         earlier plays in the cache, and the discovery
#                         follows them and reports each as a recurring clip
#     --settle S          with --discover: CPU is also reported from S s after
#                         listening began on, default 20
#     --repeat R          each run (each pair with --discover) R times,
#                         alternating, default 1
#
# Generated audio and fingerprints are cached in BUILD_DIR/live-figures-cache,
# so a second run starts listening within seconds. The raw data of the last
# run for each N (samples.tsv, plays.tsv, the monitor's stamped out.tsv and
# err.tsv; threads.tsv and time.txt with --discover) is kept in
# BUILD_DIR/live-figures-data/N/ (N-discover/ for the runs with discovery,
# N-r2/ and so on for repeats). The report goes to standard
# output, progress to standard error. Needs bash 5, awk, coreutils, pulseaudio,
# pactl and paplay. Ctrl+C stops the run and removes the temporary folder and
# the private sound server.
#
# The figures are meant for docs/live-figures.md; the script is not part of
# the test suite (a default run takes over 20 minutes).

set -uo pipefail
export LC_ALL=C

readonly kSinkName=kaz_bench
readonly kSinkDescription=KazBenchSink
# Changes whenever the generated clips or their names change: a cache made
# for another version is thrown away.
readonly kCacheVersion="bench clips v1: bench-clip-NNNNN, 20-30 s, fingerprints from 11025 Hz mono, played at 44100 Hz stereo"
readonly kFingerprintBatch=200
readonly kLeadInSeconds=5
readonly kLateSeconds=10  # a detection this long after a clip ended still counts for it
readonly kUnknownClipBase=90000  # --cache-music unknown: clips far beyond any fingerprint made

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

die() {
  echo "live_figures.sh: $*" >&2
  exit 1
}
note() { echo "[live $(date +%H:%M:%S)] $*" >&2; }

usage() {
  sed -n '/^# Usage:/,/^# The figures/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
}

# ---------------------------------------------------------------- options

build_dir=${KAZ_BUILD_DIR:-$source_dir/build-bench}
n_values=${KAZ_LIVE_N:-"100 1000"}
clips=${KAZ_LIVE_CLIPS:-12}
minutes=${KAZ_LIVE_MINUTES:-10}
gap=6
interval=5
out_file=
fresh=0
discover=0
cache_hours=24
cache_music=station
settle=20
repeat=1

while (($# > 0)); do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --n) n_values=${2:?--n needs a list of numbers}; shift ;;
    --clips) clips=${2:?--clips needs a number}; shift ;;
    --minutes) minutes=${2:?--minutes needs a number}; shift ;;
    --gap) gap=${2:?--gap needs a number of seconds}; shift ;;
    --interval) interval=${2:?--interval needs a number of seconds}; shift ;;
    --out) out_file=${2:?--out needs a file name}; shift ;;
    --fresh) fresh=1 ;;
    --discover) discover=1 ;;
    --cache-hours) cache_hours=${2:?--cache-hours needs a number}; shift ;;
    --cache-music) cache_music=${2:?--cache-music needs station, played or unknown}; shift ;;
    --settle) settle=${2:?--settle needs a number of seconds}; shift ;;
    --repeat) repeat=${2:?--repeat needs a number}; shift ;;
    -*) echo "live_figures.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) build_dir=$1 ;;
  esac
  shift
done

((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 (EPOCHREALTIME)"
for n in $n_values; do
  if ! [[ $n =~ ^[1-9][0-9]*$ ]] || ((n > 99999)); then
    die "--n: not a number of fingerprints from 1 to 99999: $n"
  fi
done
[[ $clips =~ ^[1-9][0-9]*$ ]] || die "--clips needs a positive whole number"
[[ $gap =~ ^[0-9]+$ ]] || die "--gap needs whole seconds"
[[ $interval =~ ^[1-9][0-9]*$ ]] || die "--interval needs whole seconds"
[[ $minutes =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--minutes needs a number"
[[ $cache_hours =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--cache-hours needs a number of hours"
[[ $cache_music =~ ^(station|played|unknown)$ ]] || die "--cache-music: station, played or unknown"
[[ $settle =~ ^[0-9]+$ ]] || die "--settle needs whole seconds"
[[ $repeat =~ ^[1-9][0-9]*$ ]] || die "--repeat needs a positive whole number"
run_seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 0.5 }')
((run_seconds >= 30)) || die "--minutes: a run needs at least half a minute"

[[ -d $build_dir ]] || die "no build folder $build_dir (see --help)"
build_dir=$(cd "$build_dir" && pwd)
cli=$build_dir/cli/kaziderod-cli
generator=$build_dir/bench/make_bench_clips
[[ -x $cli ]] || die "$cli is missing: cmake --build $build_dir --target kaziderod-cli"
[[ -x $generator ]] || die "$generator is missing: configure with -DKAZ_BUILD_BENCH=ON and build make_bench_clips"
cache_maker=$build_dir/bench/make_discovery_cache
if ((discover)); then
  [[ -x $cache_maker ]] || die "$cache_maker is missing: cmake --build $build_dir --target make_discovery_cache"
  [[ -x /usr/bin/time ]] || die "/usr/bin/time is not installed (Debian package time)"
  ((run_seconds > settle + 30)) || die "--settle: the run is too short to leave 30 s after it"
fi
for tool in pulseaudio pactl paplay awk; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
[[ -n $out_file ]] || out_file=$build_dir/live-figures-report.md
clk_tck=$(getconf CLK_TCK)

cache=$build_dir/live-figures-cache
work=$(mktemp -d /tmp/kaz-live.XXXXXX) || die "cannot make a temporary folder"

# ------------------------------------------------- clean-up (also on Ctrl+C)

monitor_pid=
last_monitor_pid=
player_pid=

stop_pid() {  # pid [signal]: signals one process we started and waits up to 5 s for its end
  local pid=$1 signal=${2:-TERM} i
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -s "$signal" "$pid" 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -s KILL "$pid" 2>/dev/null
}

stop_sound_server() {
  local pid
  pid=$(cat "$work/pulse/pid" 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ ]] && ((pid > 1)) || return 0
  stop_pid "$pid" TERM
}

cleanup() {
  trap - EXIT INT TERM
  stop_pid "$player_pid"
  stop_pid "$(cat "$work/paplay.pid" 2>/dev/null)"
  stop_pid "$monitor_pid" INT
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo >&2; note "interrupted"; exit 130' INT TERM

# ------------------------------------------------------- private environment

# The sound server's socket, cookie and state live in the temporary folder;
# the program's settings too (HOME), so every run starts from the defaults.
mkdir -p "$work/pulse" "$work/state" "$work/.config"
export HOME=$work
export XDG_RUNTIME_DIR=$work
export XDG_CONFIG_HOME=$work/.config
export XDG_CACHE_HOME=$work/.cache
export PULSE_RUNTIME_PATH=$work/pulse
export PULSE_STATE_PATH=$work/state
export PULSE_SERVER=unix:$work/pulse/native
export PULSE_COOKIE=$work/.config/pulse/cookie

start_sound_server() {
  pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes --system=no --disallow-exit \
    --realtime=no --high-priority=no --no-cpu-limit=yes --log-target="file:$work/server.log" \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-null-sink sink_name=$kSinkName sink_properties=device.description=$kSinkDescription" \
    >"$work/server-start.out" 2>&1 || die "pulseaudio did not start: $(cat "$work/server-start.out" "$work/server.log" 2>/dev/null)"
  local i
  for ((i = 0; i < 150; i++)); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  die "pulseaudio does not answer at $PULSE_SERVER: $(cat "$work/server.log" 2>/dev/null)"
}

# --------------------------------------------------- clips and fingerprints

# clip_name VAR NUMBER: sets VAR to the clip's name (no subshell: the cache
# check runs it for every fingerprint).
clip_name() { printf -v "$1" 'bench-clip-%05d' "$2"; }

prepare_cache() {
  local largest=$1 first last number missing files name
  if ((fresh)) || [[ ! -f $cache/version || $(cat "$cache/version") != "$kCacheVersion" ]]; then
    rm -rf "$cache"
  fi
  mkdir -p "$cache/fingerprints" "$cache/played"
  echo "$kCacheVersion" >"$cache/version"
  for ((first = 1; first <= largest; first += kFingerprintBatch)); do
    last=$((first + kFingerprintBatch - 1))
    ((last <= largest)) || last=$largest
    files=()
    for ((number = first; number <= last; number++)); do
      clip_name name "$number"
      [[ -f $cache/fingerprints/$name.kaf ]] || files+=("$cache/wav/$name.wav")
    done
    ((${#files[@]} > 0)) || continue
    note "fingerprints $first-$last: rendering ${#files[@]} clip(s) and extracting"
    "$generator" --rate 11025 --channels 1 "$cache/wav" "$first" "$last" >>"$cache/make.log" 2>&1 ||
      die "make_bench_clips failed, see $cache/make.log"
    "$cli" extract --folder "$cache/fingerprints" -j 2 "${files[@]}" >>"$cache/extract.log" 2>&1 ||
      die "kaziderod-cli extract failed, see $cache/extract.log"
    rm -rf "$cache/wav"
  done
  missing=0
  for ((number = 1; number <= largest; number++)); do
    clip_name name "$number"
    [[ -f $cache/fingerprints/$name.kaf ]] || ((missing++))
  done
  ((missing == 0)) || die "$missing fingerprint(s) were not made, see $cache/extract.log"
}

# The clips played in a run with n fingerprints: m numbers spread evenly over
# 1..n, so clips loaded early and late are both heard.
played_numbers() {
  local n=$1 m=$2 k
  ((m <= n)) || m=$n
  for ((k = 1; k <= m; k++)); do echo $(((k * n) / m)); done
}

# Fills $cache/sets/n with exactly the first n fingerprints (hard links into
# the cache).
fill_fingerprint_set() {
  local n=$1 number name files=()
  rm -rf "$cache/sets/$n"
  mkdir -p "$cache/sets/$n"
  for ((number = 1; number <= n; number++)); do
    clip_name name "$number"
    files+=("$cache/fingerprints/$name.kaf")
  done
  ln "${files[@]}" "$cache/sets/$n/" 2>/dev/null || cp "${files[@]}" "$cache/sets/$n/" || die "cannot fill $cache/sets/$n"
}

wav_seconds() {  # a canonical 44-byte-header PCM WAV at 44100 Hz stereo 16-bit
  awk -v size="$(stat -c %s "$1")" 'BEGIN { printf "%.3f", (size - 44) / (44100 * 4) }'
}

# ------------------------------------------------------------------ one run

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# Prefixes every line with the time it arrived (seconds since the epoch).
stamp_lines() {
  local line
  while IFS= read -r line; do printf '%s\t%s\n' "$EPOCHREALTIME" "$line"; done
}

# One /proc sample of the monitor and the sound server:
# time, monitor ticks, VmRSS kB, VmHWM kB, 1-minute load, server ticks.
take_sample() {
  local pid=$1 server=$2 stat rest fields rss=0 hwm=0 key value load ticks server_ticks=0
  read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
  rest=${stat##*) }
  read -ra fields <<<"$rest"
  ticks=$((fields[11] + fields[12]))
  while read -r key value _; do
    case $key in
      VmRSS:) rss=$value ;;
      VmHWM:) hwm=$value ;;
    esac
  done <"/proc/$pid/status"
  if read -r stat 2>/dev/null <"/proc/$server/stat"; then
    rest=${stat##*) }
    read -ra fields <<<"$rest"
    server_ticks=$((fields[11] + fields[12]))
  fi
  read -r load _ </proc/loadavg
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$EPOCHREALTIME" "$ticks" "$rss" "$hwm" "$load" "$server_ticks"
}

# Every thread of the monitor (--discover runs): time, thread id, ticks, a
# line per thread. Thread ids grow in the order the threads were made.
take_thread_sample() {
  local pid=$1 now=$EPOCHREALTIME task stat rest fields
  for task in /proc/"$pid"/task/*; do
    read -r stat 2>/dev/null <"$task/stat" || continue
    rest=${stat##*) }
    read -ra fields <<<"$rest"
    printf '%s\t%s\t%s\n' "$now" "${task##*/}" "$((fields[11] + fields[12]))"
  done
}

# Plays the clips (number<TAB>file lines on stdin) from start_us on, each
# only when it ends before end_us; writes start, end (both seconds since the
# epoch), name, length and paplay's exit status of each play to plays.tsv.
play_clips() {
  local run=$1 start_us=$2 end_us=$3 number file name seconds length_us begin status
  local next_us=$start_us wait_us
  while IFS=$'\t' read -r number file; do
    clip_name name "$number"
    seconds=$(wav_seconds "$file")
    length_us=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000000 }')
    wait_us=$((next_us - $(now_us)))
    ((wait_us <= 0)) || sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"
    (($(now_us) + length_us + 2000000 <= end_us)) || {
      printf '%s\tnot played: the run ends first\n' "$name" >>"$run/skipped.txt"
      continue
    }
    begin=$EPOCHREALTIME
    paplay --device="$kSinkName" "$file" 2>>"$run/paplay.err" &
    echo $! >"$work/paplay.pid"
    wait $!
    status=$?
    printf '%s\t%s\t%s\t%s\t%s\n' "$begin" "$EPOCHREALTIME" "$name" "$seconds" "$status" >>"$run/plays.tsv"
    next_us=$(($(now_us) + gap * 1000000))
  done
}

# run_one N MODE NAME: one run with N fingerprints; MODE plain, or discover
# (monitor --discover on a fresh 24-hour cache); NAME of its raw data folder.
run_one() {
  local n=$1 mode=$2 data_name=$3
  local run=$work/run-$data_name folder=$cache/sets/$n device launch_us listen_us end_us next_us wait_us i
  local server_pid number name minute timer_pid children
  local -a discover_args=()
  mkdir -p "$run"
  fill_fingerprint_set "$n"
  : >"$run/plays.tsv"
  : >"$run/samples.tsv"

  # The clips of this run, rendered for playback (cached).
  : >"$run/playlist.tsv"
  for number in $(played_numbers "$n" "$clips"); do
    ((discover)) && [[ $cache_music == unknown ]] && number=$((kUnknownClipBase + number))
    "$generator" --rate 44100 --channels 2 "$cache/played" "$number" "$number" >>"$cache/make.log" 2>&1 ||
      die "make_bench_clips failed, see $cache/make.log"
    clip_name name "$number"
    printf '%s\t%s\n' "$number" "$cache/played/$name.wav" >>"$run/playlist.tsv"
  done

  # The monitor source as the program lists it.
  device=$("$cli" devices 2>/dev/null | awk -F'\t' -v sink="$kSinkDescription" \
    'index($3, sink) && tolower($3) ~ /monitor/ { print $2; exit }')
  [[ -n $device ]] || die "kaziderod-cli devices does not list the monitor of $kSinkDescription: $("$cli" devices 2>&1)"

  # Each run with discovery starts from its own day in a cache folder of its
  # own, so that what an earlier run found or saved plays no part.
  if [[ $mode == discover ]]; then
    local -a music_args=()
    local file
    if [[ $cache_music != station ]]; then
      while IFS=$'\t' read -r number file; do music_args+=(--music "$file"); done <"$run/playlist.tsv"
    fi
    rm -rf "$run/cache-home"
    note "N=$n: writing a ${cache_hours}-hour discovery cache (${cache_music})"
    "$cache_maker" --hours "$cache_hours" "${music_args[@]}" "$run/cache-home" >"$run/cache-make.txt" 2>&1 ||
      die "make_discovery_cache failed: $(cat "$run/cache-make.txt")"
    "$cache_maker" --read "$run/cache-home" >"$run/cache-read.txt" 2>&1 ||
      die "make_discovery_cache --read failed: $(cat "$run/cache-read.txt")"
    discover_args=(--discover)
  fi

  note "N=$n: monitor${discover_args[*]:+ ${discover_args[*]}} on \"$device\", ${run_seconds} s of listening"
  mkfifo "$run/out.fifo" "$run/err.fifo"
  stamp_lines <"$run/out.fifo" >"$run/out.tsv" &
  stamp_lines <"$run/err.fifo" >"$run/err.tsv" &
  launch_us=$(now_us)
  if [[ $mode == discover ]]; then
    # /usr/bin/time reports the peak resident memory of the whole life,
    # the cache saved at the close included; the monitor is its child.
    XDG_CACHE_HOME=$run/cache-home /usr/bin/time -o "$run/time.txt" -f $'maxrss_kb %M\nwall_s %e\nuser_s %U\nsys_s %S' \
      "$cli" monitor --folder "$folder" --device "$device" --tsv "${discover_args[@]}" >"$run/out.fifo" 2>"$run/err.fifo" &
    timer_pid=$!
    for ((i = 0; i < 100; i++)); do
      read -r children 2>/dev/null <"/proc/$timer_pid/task/$timer_pid/children"
      [[ -n ${children:-} ]] && break
      sleep 0.05
    done
    monitor_pid=${children%% *}
    [[ -n $monitor_pid ]] || die "the monitor did not start under /usr/bin/time"
  else
    "$cli" monitor --folder "$folder" --device "$device" --tsv >"$run/out.fifo" 2>"$run/err.fifo" &
    monitor_pid=$!
  fi

  # Listening has begun when the monitor's record stream is on the server;
  # everything before is loading.
  for ((i = 0; ; i++)); do
    kill -0 "$monitor_pid" 2>/dev/null || die "the monitor ended during start-up: $(cut -f2- "$run/err.tsv")"
    [[ -n $(pactl list short source-outputs 2>/dev/null) ]] && break
    ((i < 6000)) || die "the monitor did not start listening within 10 minutes"
    sleep 0.1
  done
  listen_us=$(now_us)
  last_monitor_pid=$monitor_pid
  if grep -q 'no sound input' "$run/err.tsv"; then
    die "the monitor did not find \"$device\": $(cut -f2- "$run/err.tsv")"
  fi
  server_pid=$(cat "$work/pulse/pid")
  end_us=$((listen_us + run_seconds * 1000000))
  take_sample "$monitor_pid" "$server_pid" >>"$run/samples.tsv" || die "cannot read /proc/$monitor_pid"
  ((discover)) && take_thread_sample "$monitor_pid" >>"$run/threads.tsv"

  play_clips "$run" $((listen_us + kLeadInSeconds * 1000000)) "$end_us" <"$run/playlist.tsv" &
  player_pid=$!

  next_us=$listen_us
  minute=0
  while :; do
    next_us=$((next_us + interval * 1000000))
    ((next_us <= end_us)) || next_us=$end_us
    wait_us=$((next_us - $(now_us)))
    ((wait_us <= 0)) || sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"
    take_sample "$monitor_pid" "$server_pid" >>"$run/samples.tsv" ||
      die "the monitor ended early: $(cut -f2- "$run/err.tsv" | tail -5)"
    ((discover)) && take_thread_sample "$monitor_pid" >>"$run/threads.tsv"
    ((next_us < end_us)) || break
    if (((next_us - listen_us) / 60000000 > minute)); then
      minute=$(((next_us - listen_us) / 60000000))
      note "N=$n: $minute of $minutes min, $(wc -l <"$run/plays.tsv") clip(s) played"
    fi
  done

  wait "$player_pid" 2>/dev/null
  player_pid=
  # Ctrl+C for the monitor: it ends listening and writes its last history entry.
  kill -INT "$monitor_pid" 2>/dev/null
  for ((i = 0; i < 150; i++)); do
    kill -0 "$monitor_pid" 2>/dev/null || break
    sleep 0.1
  done
  stop_pid "$monitor_pid" TERM
  if [[ $mode == discover ]]; then
    wait "$timer_pid" 2>/dev/null  # /usr/bin/time ends with the monitor's status
  else
    wait "$monitor_pid" 2>/dev/null
  fi
  echo $? >"$run/exit-status"
  monitor_pid=
  wait  # the stamping loops end with the monitor's output

  # The raw data stays for a closer look.
  rm -rf "$build_dir/live-figures-data/$data_name"
  mkdir -p "$build_dir/live-figures-data/$data_name"
  cp "$run"/*.tsv "$run/exit-status" "$build_dir/live-figures-data/$data_name/"
  [[ $mode == discover ]] && cp "$run"/time.txt "$run"/cache-*.txt "$build_dir/live-figures-data/$data_name/"
  rm -rf "$run/cache-home"
  report_run "$n" "$run" "$launch_us" "$listen_us" "$end_us" "$mode" "$data_name"
}

# ------------------------------------------------------------------- report

machine_section() {
  local model cores memory kernel server build_type commit
  model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  cores=$(nproc)
  memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
  kernel=$(uname -sr)
  server=$(pulseaudio --version 2>/dev/null | head -1)
  build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build_dir/CMakeCache.txt" 2>/dev/null)
  commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
  git -C "$source_dir" diff --quiet HEAD -- 2>/dev/null || commit+=" with uncommitted changes"
  cat <<EOF
## Machine

| | |
|---|---|
| CPU | ${model:-unknown} |
| Cores | $cores |
| Memory | $memory |
| Kernel | $kernel |
| Sound server | ${server:-unknown} (private instance, one null sink) |
| Build | ${build_type:-unknown}; kaziderod-cli linked $(date -r "$cli" '+%Y-%m-%d %H:%M'); source tree at commit $commit |
| Load average at start | $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) |
EOF
}

# The tables of one run. Inputs, told apart by part=...: samples.tsv (see
# take_sample), plays.tsv (see play_clips), the monitor's standard output and
# standard error, each line led by the time it arrived. Times are seconds
# since the epoch; launch, listen and finish mark the start of the monitor,
# the start of listening and the end of the run.
read -r -d '' kReportProgram <<'AWK'
function group(v,    s, neg) {  # 31240 -> "31,240"
  neg = v < 0; if (neg) v = -v
  s = sprintf("%d", v)
  while (length(s) > 3 && match(s, /[0-9][0-9][0-9][0-9]($|,)/)) s = substr(s, 1, RSTART) "," substr(s, RSTART + 1)
  return (neg ? "-" : "") s
}
function kb(v) { return group(v) " kB (" sprintf("%.1f", v / 1024) " MiB)" }
function verdict(ok) { return ok ? "met" : "**not met**" }
function cpu(a, b) { return b > a && st[b] > st[a] ? (tk[b] - tk[a]) / tck / (st[b] - st[a]) * 100 : -1 }
function seconds(v) { return v >= 1e8 ? "missed" : sprintf("%.1f s", v) }

part == "samples" { ns++; st[ns] = $1; tk[ns] = $2; rss[ns] = $3; hwm[ns] = $4; ld[ns] = $5; sv[ns] = $6; next }
part == "plays" { np++; pb[np] = $1; pe[np] = $2; pn[np] = $3; pl[np] = $4; ps[np] = $5; next }
part == "out" && $2 == "detect" { nd++; dt[nd] = $1; dn[nd] = $4; dp[nd] = $5; di[nd] = $7; next }
part == "threads" {
  if (!($2 in tfirst)) { tfirst[$2] = $3; tfirstAt[$2] = $1; ntid++; tids[ntid] = $2 }
  tlast[$2] = $3
  if ($1 <= listen + settle) tsettle[$2] = $3
  next
}
part == "time" { split($0, f, " "); timed[f[1]] = f[2]; next }
part == "cacheread" || part == "cachemake" { split($0, f, "\t"); sub(/^ +/, "", f[1]); cache[part, f[1]] = f[2]; next }
part == "err" {
  line = $0; sub(/^[^\t]*\t/, "", line)
  if (line ~ /^discovery: Recurring sound clip found/) found++
  if (loaded == "" && match(line, /[0-9]+ fingerprints? (was|were) loaded/)) { loaded = substr(line, RSTART); sub(/ .*/, "", loaded) }
  if (line ~ /Buffer overrun/) overruns++
  if (line ~ /^(error|attention):/) { problems++; if (problems <= 5) problem[problems] = line }
  next
}

END {
  if (ns < 2) { print "too few samples"; exit 1 }
  span = st[ns] - st[1]
  peak = 0; for (i = 1; i <= ns; i++) if (rss[i] > peak) peak = rss[i]
  lmin = 1e9; lmax = 0; lsum = 0
  for (i = 1; i <= ns; i++) { lsum += ld[i]; if (ld[i] < lmin) lmin = ld[i]; if (ld[i] > lmax) lmax = ld[i] }

  # Samples of the phase with clips (first clip start .. last clip end) and
  # of the silence after the last clip.
  playFirst = 0; playLast = 0; idleFirst = 0
  if (np > 0) {
    for (i = 1; i <= ns; i++) if (st[i] >= pb[1]) { playFirst = i; break }
    for (i = ns; i >= 1; i--) if (st[i] <= pe[np]) { playLast = i; break }
    for (i = 1; i <= ns; i++) if (st[i] >= pe[np] + late) { idleFirst = i; break }
    if (idleFirst && st[ns] - st[idleFirst] < 30) idleFirst = 0
  }

  # The first detection of each play, and detections that belong to no play.
  detected = 0; repeated = 0
  for (k = 1; k <= np; k++) {
    delay[k] = 1e9; first[k] = 0; count[k] = 0
    for (j = 1; j <= nd; j++) {
      if (dn[j] != pn[k] || dt[j] < pb[k] || dt[j] > pe[k] + late) continue
      mine[j] = 1; count[k]++
      if (!first[k]) { first[k] = j; delay[k] = dt[j] - pb[k] }
    }
    if (first[k]) { detected++; repeated += count[k] - 1 }
    sorted[k] = delay[k]
  }
  wrong = 0
  for (j = 1; j <= nd; j++) if (!mine[j]) { wrong++; if (wrong <= 5) wrongText[wrong] = sprintf("%s at %.1f s", dn[j], dt[j] - listen) }
  for (a = 2; a <= np; a++) { v = sorted[a]; for (b = a - 1; b >= 1 && sorted[b] > v; b--) sorted[b + 1] = sorted[b]; sorted[b + 1] = v }
  median = np == 0 ? 1e9 : (np % 2 ? sorted[(np + 1) / 2] : (sorted[np / 2] + sorted[np / 2 + 1]) / 2)
  worst = np == 0 ? 1e9 : sorted[np]

  cpuAll = cpu(1, ns)
  # The first sample at least `settle` seconds into listening: from there on
  # the start-up (the discovery reading its cache) is over.
  settled = 0
  if (extra) for (i = 1; i <= ns; i++) if (st[i] - st[1] >= settle) { settled = i; break }
  cpuSettled = settled && settled < ns ? cpu(settled, ns) : -1
  if (mode == "discover") printf "\n## %s fingerprints, monitor --discover (%s)\n\n", group(n), cachedesc
  else printf "\n## %s fingerprints%s\n\n", group(n), extra ? ", monitor (Tolvane off)" : ""
  if (extra) printf "Raw data: live-figures-data/%s/\n\n", dataname
  print "| Figure | Measured | Target |"
  print "|---|---|---|"
  printf "| Fingerprints in memory (as the monitor reported) | %s | |\n", loaded == "" ? "not reported" : group(loaded)
  printf "| Loading: monitor started until its record stream is on the sound server (not counted below) | %.1f s, %.2f s of CPU, RSS %s | |\n", listen - launch, tk[1] / tck, kb(rss[1])
  printf "| Listening time measured | %.0f s (%d samples, every %d s) | |\n", span, ns, interval
  printf "| CPU, whole listening phase | %.2f %% of one core | below 1 %% with 1,000 fingerprints: %s |\n", cpuAll, verdict(cpuAll < 1)
  if (playFirst && playLast > playFirst) printf "| CPU while the clips played | %.2f %% | |\n", cpu(playFirst, playLast)
  if (idleFirst) printf "| CPU in the silence after the last clip | %.2f %% | |\n", cpu(idleFirst, ns)
  printf "| Resident memory, first sample after start-up | %s | |\n", kb(rss[1])
  printf "| Resident memory, peak of the samples; VmHWM (peak over the whole process life) | %s; %s | |\n", kb(peak), kb(hwm[ns])
  printf "| Resident memory at the end | %s | |\n", kb(rss[ns])
  if (extra) {
    printf "| CPU, first %d s of listening | %.2f %% | |\n", settle, settled ? cpu(1, settled) : -1
    printf "| CPU, from %d s after listening began to the end | %.2f %% | |\n", settle, cpuSettled
  }
  if (mode == "discover") {
    printf "| Resident memory peak over the whole life, the cache's save at the close included (/usr/bin/time) | %s | below 150 MB: %s |\n",
      timed["maxrss_kb"] == "" ? "not measured" : kb(timed["maxrss_kb"]), verdict(timed["maxrss_kb"] != "" && timed["maxrss_kb"] * 1024 < 150e6)
    printf "| The 24-hour cache: %s; written (one save) in %s | |\n", cache["cachemake", "file"], cache["cachemake", "write (one save)"]
    printf "| Reading it alone as the program starts the discovery (make_discovery_cache --read) | %s; %s | |\n",
      cache["cacheread", "start-up (the file, then the day cache it goes into)"], cache["cacheread", "memory"]
    printf "| Recurring clips reported (discovery lines) | %d | |\n", found
  }
  if (extra && ntid) {
    # Threads by their CPU time over the listening phase, busiest first.
    for (a = 1; a <= ntid; a++) { order[a] = tids[a]; used[tids[a]] = tlast[tids[a]] - tfirst[tids[a]] }
    for (a = 2; a <= ntid; a++) { v = order[a]; for (b = a - 1; b >= 1 && used[order[b]] < used[v]; b--) order[b + 1] = order[b]; order[b + 1] = v }
    text = ""
    for (a = 1; a <= ntid && a <= 6; a++) {
      t = order[a]; if (used[t] <= 0) break
      text = text sprintf("%sthread %d: %.2f %% (%.2f s in the first %d s)", a > 1 ? "; " : "", t - pid, used[t] / tck / span * 100,
        ((t in tsettle) ? tsettle[t] - tfirst[t] : 0) / tck, settle)
    }
    printf "| CPU by thread (thread id minus the process id: the order they were made), busiest first | %s | |\n", text == "" ? "none measurable" : text
  }
  growth = rss[ns] - rss[1]
  printf "| Resident memory growth, first sample to end | %s%s kB | below 1 MB (1,024 kB): %s |\n", (growth >= 0 ? "+" : ""), group(growth), verdict(growth < 1024)
  printf "| Clips recognised | %d of %d played | |\n", detected, np
  if (np == 0) {
    print "| Delay from paplay start to the first detect line, median | no clip played | at most 4.1 s |"
  } else {
    printf "| Delay from paplay start to the first detect line, median | %s | at most 4.1 s: %s |\n", seconds(median), verdict(median <= 4.1)
    printf "| Same, worst clip | %s | |\n", seconds(worst)
  }
  printf "| Further detect lines for a played clip (lost and found again) | %d | |\n", repeated
  printf "| Detect lines naming a clip that was not playing | %d | |\n", wrong
  printf "| Buffer overruns; attention and error lines of the monitor | %d; %d | |\n", overruns, problems
  printf "| Sound server CPU (mixing paplay, converting to 11025 Hz mono), for reference | %.2f %% | |\n", (sv[ns] - sv[1]) / tck / span * 100
  printf "| Load average (1 min) over the run: mean (lowest-highest) | %.2f (%.2f-%.2f) | |\n", lsum / ns, lmin, lmax
  printf "| Monitor exit status after Ctrl+C | %s | |\n", exitstatus

  print ""
  print "| # | Clip | Length | Started (s after listening began) | Delay to first detect | Position in the clip then | Integrity | Detect lines |"
  print "|---|---|---|---|---|---|---|---|"
  for (k = 1; k <= np; k++) {
    printf "| %d | %s%s | %.1f s | %.1f | %s | %s | %s | %d |\n", k, pn[k], ps[k] != 0 ? " (paplay failed)" : "", pl[k],
      pb[k] - listen, seconds(delay[k]), first[k] ? sprintf("%.1f s", dp[first[k]]) : "-", first[k] ? di[first[k]] " %" : "-", count[k]
  }

  # Resident memory once a minute: the sample nearest each whole minute.
  print ""
  header = "| Minute |"; rule = "|---|"; row = "| RSS (kB) |"
  for (m = 0; m * 60 <= span + interval / 2; m++) {
    best = 1
    for (i = 1; i <= ns; i++) if ((st[i] - st[1] - m * 60) ^ 2 < (st[best] - st[1] - m * 60) ^ 2) best = i
    header = header " " m " |"; rule = rule "---|"; row = row " " group(rss[best]) " |"
  }
  print header; print rule; print row

  if (wrong) { printf "\nDetect lines naming a clip that was not playing:"; for (w = 1; w <= wrong && w <= 5; w++) printf " %s;", wrongText[w]; print "" }
  if (problems) { printf "\nAttention and error lines of the monitor:"; for (w = 1; w <= problems && w <= 5; w++) printf " \"%s\";", problem[w]; print "" }
  if (summary != "") {
    printf "%s\t%s\t%s\t%.2f\t%.2f\t%d\t%d\t%d\t%s\t%.2f\t%.1f\t%d\t%d of %d\n", n, mode, dataname, cpuAll, cpuSettled, peak, hwm[ns], rss[ns],
      timed["maxrss_kb"], lsum / ns, listen - launch, found, detected, np >> summary
  }
}
AWK

report_run() {
  local n=$1 run=$2 launch_us=$3 listen_us=$4 end_us=$5 mode=${6:-plain} data_name=${7:-$1}
  local -a extra_parts=()
  if ((discover)); then
    extra_parts=(part=threads "$run/threads.tsv")
    [[ $mode == discover ]] && extra_parts+=(part=time "$run/time.txt" part=cachemake "$run/cache-make.txt"
      part=cacheread "$run/cache-read.txt")
  fi
  awk -F'\t' \
    -v n="$n" -v tck="$clk_tck" -v late="$kLateSeconds" -v interval="$interval" \
    -v launch="${launch_us:0:-6}.${launch_us: -6}" -v listen="${listen_us:0:-6}.${listen_us: -6}" \
    -v exitstatus="$(cat "$run/exit-status" 2>/dev/null)" \
    -v extra="$discover" -v mode="$mode" -v dataname="$data_name" -v settle="$settle" -v pid="$last_monitor_pid" \
    -v cachedesc="${cache_hours}-hour cache of $(case $cache_music in played) echo "the played clips" ;; unknown) echo "the played clips, which no fingerprint knows" ;; *) echo "other music" ;; esac) repeated" \
    -v summary="$( ((discover)) && echo "$work/summary.tsv")" \
    "$kReportProgram" \
    part=samples "$run/samples.tsv" part=plays "$run/plays.tsv" part=out "$run/out.tsv" part=err "$run/err.tsv" \
    "${extra_parts[@]}"
  if [[ -s $run/skipped.txt ]]; then
    echo
    echo "Not played, the run was too short for them: $(cut -f1 "$run/skipped.txt" | tr '\n' ' ')"
  fi
}

# -------------------------------------------------------------------- main

largest=0
for n in $n_values; do ((n > largest)) && largest=$n; done
prepare_cache "$largest"
start_sound_server
note "sound server at $PULSE_SERVER"

{
  echo "# Live listening figures"
  echo
  echo "Measured $(date '+%Y-%m-%d %H:%M %Z') by bench/live_figures.sh: $clips clips of 20-30 s played per run" \
    "(${gap} s of silence between them), ${minutes} min of listening per run, /proc sampled every ${interval} s."
  echo
  machine_section
} >"$work/report.md"
cat "$work/report.md"

# One run: its table to standard output and into the report.
run_and_report() {
  local name=$3
  run_one "$@" >"$work/run-$name.md"
  cat "$work/run-$name.md"
  cat "$work/run-$name.md" >>"$work/report.md"
}

# The runs with and without discovery side by side, and what discovery adds.
read -r -d '' kSummaryProgram <<'AWK'
function mib(kb) { return kb == "" ? "-" : sprintf("%.1f MiB", kb / 1024) }
{
  key = $1 SUBSEP $3; sub(/-discover/, "", key)
  if ($2 == "discover") { on[key] = $4; onSettled[key] = $5; keys[key] = $1 } else { off[key] = $4; offSettled[key] = $5 }
  printf "| %s | %s | %s | %.2f %% | %.2f %% | %s | %s | %s | %s | %.1f s | %.2f | %s | %s |\n", $1, $2 == "discover" ? "on" : "off", $3, $4, $5,
    mib($6), mib($7), mib($9), mib($8), $11, $10, $13, $2 == "discover" ? $12 : "-"
  if ($2 == "discover" && $9 != "") { if (!($1 in worst) || $9 > worst[$1]) worst[$1] = $9 }
}
END {
  print ""
  print "| Fingerprints | Run | Tolvane on minus off, whole listening phase | Same, after the first " settle " s | Target: at most 1 % more |"
  print "|---|---|---|---|---|"
  for (k in keys) if ((k in on) && (k in off)) {
    split(k, part, SUBSEP)
    d = on[k] - off[k]; ds = onSettled[k] - offSettled[k]
    printf "| %s | %s | %+.2f %% | %+.2f %% | %s |\n", keys[k], part[2], d, ds, d <= 1 ? "met" : "**not met**"
  }
  print ""
  for (n in worst) printf "Peak resident memory with Tolvane on, %s fingerprints, worst run: %s (target below 150 MB: %s)\n", n, mib(worst[n]), worst[n] * 1024 < 150e6 ? "met" : "**not met**"
}
AWK

for n in $n_values; do
  for ((r = 1; r <= repeat; r++)); do
    suffix=$( ((r > 1)) && echo "-r$r")
    run_and_report "$n" plain "$n$suffix"
    ((discover)) && run_and_report "$n" discover "$n-discover$suffix"
  done
done
if ((discover)); then
  {
    echo
    echo "## Summary: Tolvane off and on"
    echo
    echo "CPU as a percentage of one core over the listening phase; resident memory: the peak of the /proc samples," \
      "VmHWM at the last sample, the peak over the whole life (/usr/bin/time, runs with Tolvane on), and at the end of listening."
    echo
    echo "| Fingerprints | Tolvane | Run | CPU | CPU after the first ${settle} s | Peak RSS (samples) | VmHWM | Peak RSS, whole life | RSS at the end | Loading | Load average (1 min) | Clips recognised | Recurring clips reported |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    awk -F'\t' -v settle="$settle" "$kSummaryProgram" "$work/summary.tsv"
  } >"$work/summary.md"
  cat "$work/summary.md"
  cat "$work/summary.md" >>"$work/report.md"
fi
cp "$work/report.md" "$out_file" && note "report written to $out_file"
