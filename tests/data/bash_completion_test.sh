#!/usr/bin/env bash
# The bash completion of kaziderod-cli, sourced into bash and called as
# readline calls it (COMP_LINE, COMP_POINT, COMP_WORDS, COMP_CWORD and the
# word being completed), on the real program: the commands and each
# command's options as its help texts print them, folders, audio files and
# fingerprint files where the usage asks for them, and the inputs of a
# private sound server (a null sink whose description has blanks), quoted
# as the shell needs them. A stand-in program adds inputs and unnamed
# fingerprints with names that need more quoting than any sink gives.
# Usage: bash_completion_test.sh COMPLETION KAZIDEROD_CLI
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 COMPLETION KAZIDEROD_CLI"; exit 2; }
completion=$1 cli=$2

work=$(mktemp -d)
cleanup() {
  PULSE_SERVER="unix:$work/pulse/native" pactl exit >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The private sound server. Its only input besides the default is the
# monitor of this sink.
sink=kaz_completion
description='KaZiderOD test (null) output'
export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse-state"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=no --realtime=no --high-priority=no \
  --no-cpu-limit=yes --log-target=file:"$work/pulse.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
  -L "module-null-sink sink_name=$sink sink_properties='device.description=\"$description\"'" ||
  { echo "pulseaudio did not start:"; cat "$work/pulse.log"; exit 1; }
export PULSE_SERVER="unix:$work/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
"$cli" devices | grep -q "$sink.monitor" || { echo "the null sink's monitor is not listed:"; "$cli" devices; exit 1; }

# The completion runs the kaziderod-cli that the command line names.
mkdir -p "$work/real" "$work/stand-in"
ln -s "$cli" "$work/real/kaziderod-cli"
cat >"$work/stand-in/kaziderod-cli" <<EOF
#!/usr/bin/env bash
# kaziderod-cli with made-up inputs and unnamed fingerprints, in the
# program's formats; anything else goes to the program.
if [ "\$*" = devices ]; then
  printf '%s\t%s\t%s\n' -1 @DEFAULT_SOURCE@ 'Default input device' 3 'usb:front 2' 'Card: Front (USB)'
elif [ "\$*" = "unnamed --tsv" ]; then
  printf '%s\t%s\t%s\t%s\t%s\n' 3 'Unnamed 2024-05-01 10:01:02' 7.5 2 - 12 'Unnamed 2024-05-01 11:00:00' 9.0 3 -
else
  exec "$cli" "\$@"
fi
EOF
chmod +x "$work/stand-in/kaziderod-cli"

# The folder the user completes in.
cwd=$work/cwd
mkdir -p "$cwd/Jingles" "$cwd/My Songs" "$cwd/Recordings"
touch "$cwd/a.wav" "$cwd/B.MP3" "$cwd/c.Flac" "$cwd/d.ogg" "$cwd/e.OPUS" "$cwd/notes.txt" "$cwd/cover.jpg" \
  "$cwd/song.wav.txt" "$cwd/clip.kaf" "$cwd/OLD.KAF" "$cwd/My Songs/first song.mp3" "$cwd/My Songs/readme.md"
cd "$cwd" || exit 1
folders=(Jingles "My Songs" Recordings)
audio=(a.wav B.MP3 c.Flac d.ogg e.OPUS "${folders[@]}")
fingerprints=(clip.kaf OLD.KAF "${folders[@]}")
everything=(a.wav B.MP3 c.Flac d.ogg e.OPUS notes.txt cover.jpg song.wav.txt clip.kaf OLD.KAF "${folders[@]}")

# complete_at PROGRAM_DIR LINE [TEXT]: prints the completions of LINE (the
# cursor at its end), one per line. TEXT is what readline hands the function
# as the word being completed: by default the last word from its last "="
# or ":" on, as bash cuts words; after an opening quote, what follows it.
complete_at() {
  local dir=$1 line=$2
  local -a words
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  local last=${words[${#words[@]} - 1]}
  local text=${3-${last##*[=:]}}
  (
    PATH="$dir:$PATH"
    # shellcheck source=/dev/null
    source "$completion"
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _kaziderod_cli kaziderod-cli "$text" "${words[${#words[@]} - 2]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
  )
}

failures=0
checked=0
# expect_in PROGRAM_DIR NAME LINE TEXT|- EXPECTED...: the completions of LINE are exactly
# EXPECTED, in any order ("-" for TEXT: as complete_at derives it).
expect_in() {
  local dir=$1 name=$2 line=$3 text=$4
  shift 4
  local got want errors
  if [ "$text" = - ]; then
    got=$(complete_at "$dir" "$line" 2>"$work/stderr" | sort)
  else
    got=$(complete_at "$dir" "$line" "$text" 2>"$work/stderr" | sort)
  fi
  errors=$(cat "$work/stderr")
  want=$([ $# -eq 0 ] || printf '%s\n' "$@" | sort)
  checked=$((checked + 1))
  if [ "$got" != "$want" ] || [ -n "$errors" ]; then
    failures=$((failures + 1))
    echo "FAIL $name: '$line'"
    echo "  expected: $(tr '\n' '|' <<<"$want")"
    echo "  got:      $(tr '\n' '|' <<<"$got")"
    [ -z "$errors" ] || echo "  errors:   $errors"
  fi
}
expect() { expect_in "$work/real" "$@"; }
expect_stand_in() { expect_in "$work/stand-in" "$@"; }

# The commands, as "kaziderod-cli --help" lists them, and "help".
mapfile -t commands < <("$cli" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' | sort -u)
[ ${#commands[@]} -gt 0 ] || { echo "found no command in kaziderod-cli --help"; exit 1; }
expect "commands" "kaziderod-cli " - help "${commands[@]}"
mapfile -t d_commands < <(printf '%s\n' "${commands[@]}" | grep '^d')
expect "commands starting with d" "kaziderod-cli d" - "${d_commands[@]}"
expect "commands after help" "kaziderod-cli help " - "${commands[@]}"
expect "nothing after help COMMAND" "kaziderod-cli help monitor " -
expect "the program's own options" "kaziderod-cli -" - --help -h --version

# Each command's options: those of its usage lines (up to the first empty
# line of its help), and --help.
usage_of() { "$cli" "$1" --help | sed '/^$/q'; }
for command in "${commands[@]}"; do
  usage=$(usage_of "$command")
  mapfile -t options < <(grep -oE '(^|[^A-Za-z0-9_-])--?[a-z][a-z0-9-]*' <<<"$usage" | sed -E 's/^[^-]*//' | sort -u)
  expect "options of $command" "kaziderod-cli $command -" - "${options[@]}" --help
  mapfile -t s_options < <(printf '%s\n' "${options[@]}" --help | grep -- '^--s' | sort -u)
  expect "options of $command starting with --s" "kaziderod-cli $command --s" - "${s_options[@]}"
  # Every option that takes a folder offers folders, and only folders.
  for option in $(grep -oE -- '--?[a-z][a-z0-9-]* DIR' <<<"$usage" | cut -d' ' -f1 | sort -u); do
    expect "$command $option offers folders" "kaziderod-cli $command $option " - "${folders[@]}"
  done
done

expect "--folder=, a folder" "kaziderod-cli list --folder=My" - "My Songs"
expect "--folder in an open quote" "kaziderod-cli extract --folder \"My" My "My Songs"
expect "--keep, a folder" "kaziderod-cli discover --input a.wav --keep J" - Jingles

# Audio input: audio files of any case and folders, nothing else.
expect "monitor --input" "kaziderod-cli monitor --input " - "${audio[@]}"
expect "history --input" "kaziderod-cli history --input " - "${audio[@]}"
expect "discover --input" "kaziderod-cli discover --input " - "${audio[@]}"
expect "monitor --input=" "kaziderod-cli monitor --input=" - "${audio[@]}"
expect "--input inside a folder with blanks" "kaziderod-cli monitor --input \"My Songs/" "My Songs/" "My Songs/first song.mp3"
expect "--input with an escaped blank" "kaziderod-cli monitor --input My\\ Songs/f" "My\\ Songs/f" "My Songs/first song.mp3"
expect "keys FILE" "kaziderod-cli keys " - "${audio[@]}"
expect "keys --raw FILE: any file" "kaziderod-cli keys --raw " - "${everything[@]}"
expect "extract FILE|DIR..." "kaziderod-cli extract --folder Jingles a.wav " - "${audio[@]}"

# Fingerprint files where the usage names a .kaf file; any file for FILE.
expect "dump FILE.kaf" "kaziderod-cli dump " - "${fingerprints[@]}"
expect "pack OUT.kaf" "kaziderod-cli pack --name Jingle " - "${fingerprints[@]}"
expect "pack --keys FILE" "kaziderod-cli pack --keys " - "${everything[@]}"
expect "history --out FILE.csv" "kaziderod-cli history --input a.wav --out " - "${everything[@]}"

# Free text: nothing to offer.
expect "capture --name" "kaziderod-cli capture --name " -
expect "monitor --start" "kaziderod-cli monitor --input a.wav --start " -
expect "monitor --format" "kaziderod-cli monitor --format " -
expect "options where no argument can be completed" "kaziderod-cli unnamed " - \
  $(usage_of unnamed | grep -oE -- '--[a-z-]+' | sort -u) --help

# The sound inputs of the server: its name and description; blanks and
# parentheses escaped, or inside the quote the user opened.
monitor_name='Monitor of KaZiderOD test (null) output'
expect "a description with blanks" "kaziderod-cli monitor --device Mon" - 'Monitor\ of\ KaZiderOD\ test\ \(null\)\ output'
expect "a description in an open quote" "kaziderod-cli monitor --device \"Mon" Mon "$monitor_name"
expect "a description in an open single quote" "kaziderod-cli capture --device 'Mon" Mon "$monitor_name"
expect "a description after escaped blanks" "kaziderod-cli monitor --device Monitor\\ of\\ K" 'Monitor\ of\ K' \
  'Monitor\ of\ KaZiderOD\ test\ \(null\)\ output'
expect "--device=, a description" "kaziderod-cli capture --device=Mon" - 'Monitor\ of\ KaZiderOD\ test\ \(null\)\ output'
expect "the server's name" "kaziderod-cli capture --name x --device kaz" - "$sink.monitor"
expect "every input" "kaziderod-cli monitor --device " - @DEFAULT_SOURCE@ 'Default\ input\ device' "$sink.monitor" \
  'Monitor\ of\ KaZiderOD\ test\ \(null\)\ output'

# Names with ":", which bash cuts words at: readline replaces only what
# follows the last ":", so that is what is offered.
expect_stand_in "a server name with a colon" "kaziderod-cli monitor --device usb:f" f 'front\ 2'
expect_stand_in "a description with a colon" "kaziderod-cli monitor --device Card:\\ F" '\ F' '\ Front\ \(USB\)'
expect_stand_in "a description with a colon, quoted" "kaziderod-cli monitor --device 'Card: F" 'Card: F' 'Card: Front (USB)'
# The unnamed fingerprints' numbers.
expect_stand_in "unnamed --delete ID" "kaziderod-cli unnamed --delete " - 3 12
expect_stand_in "unnamed --name ID" "kaziderod-cli unnamed --name 1" - 12
expect_stand_in "unnamed --name ID NAME: free text" "kaziderod-cli unnamed --name 12 " - \
  $(usage_of unnamed | grep -oE -- '--[a-z-]+' | sort -u) --help

if [ $failures -gt 0 ]; then
  echo "$failures of $checked completions wrong"
  exit 1
fi
echo "ok: $checked completions"
