#!/usr/bin/env bash
# Keeps the manual pages in step with the programs, as their help texts say:
#  - every option that "kaziderod --help" prints is in the OPTIONS of
#    kaziderod(1);
#  - every command that "kaziderod-cli --help" names has a subsection of its
#    own under COMMANDS in kaziderod-cli(1), and every option that the
#    command's help ("kaziderod-cli COMMAND --help", and its line in the list
#    of commands) prints is in that subsection;
#  - the options that "kaziderod-cli --help" prints outside the list of
#    commands are in the OPTIONS of kaziderod-cli(1).
# The pages are read as a reader sees them, formatted to plain text.
# Fails naming every option and command that a page lacks.
# Usage: man_pages_match_help.sh KAZIDEROD KAZIDEROD_CLI KAZIDEROD_PAGE KAZIDEROD_CLI_PAGE
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 KAZIDEROD KAZIDEROD_CLI KAZIDEROD_PAGE KAZIDEROD_CLI_PAGE"; exit 2; }
desktop=$1 cli=$2 desktop_page=$3 cli_page=$4

failures=()
fail() { failures+=("$1"); }

# The page as plain text, one paragraph a line, so that nothing is broken
# or hyphenated across lines.
render() { groff -man -Tascii -rLL=4000n -P-cbou "$1" 2>/dev/null; }
# The lines of the section (.SH) $2 of the text $1.
section() { awk -v name="$2" '/^[A-Z][A-Z ]*$/ { on = ($0 == name); next } on' <<<"$1"; }
# The lines of the subsection (.SS) $2 of the text $1, which is one section.
subsection() { awk -v name="$2" '/^   [^ ]/ { title = substr($0, 4); on = (title == name); next } on' <<<"$1"; }
# Whether the subsection $2 exists in the section text $1.
has_subsection() { grep -qx "   $2" <<<"$1"; }
# The options in the text on standard input, one per line: --long, -s and a
# lone "--".
options_in() {
  grep -oE '(^|[^A-Za-z0-9_-])(--?[a-z][a-z0-9-]*|--)' | sed -E 's/^[^-]*//' | sort -u
}
# Whether the text $1 names the option $2 as a word of its own.
mentions() { grep -qE -- "(^|[^A-Za-z0-9_-])$2([^A-Za-z0-9_-]|$)" <<<"$1"; }

# kaziderod
desktop_help=$("$desktop" --help) || fail "kaziderod --help failed"
desktop_options=$(options_in <<<"$desktop_help")
[ -n "$desktop_options" ] || fail "found no option in kaziderod --help"
desktop_text=$(render "$desktop_page")
desktop_section=$(section "$desktop_text" OPTIONS)
[ -n "$desktop_section" ] || fail "$(basename "$desktop_page") has no OPTIONS section"
for option in $desktop_options; do
  mentions "$desktop_section" "$option" ||
    fail "$(basename "$desktop_page"): OPTIONS does not mention $option (kaziderod --help prints it)"
done

# kaziderod-cli: the list of commands, with the options each line names, and
# the options outside the list.
cli_help=$("$cli" --help) || fail "kaziderod-cli --help failed"
declare -A list_options=()
commands=()
global_lines=''
listing=0
current=''
while IFS= read -r line; do
  if [ "$line" = "Commands:" ]; then
    listing=1
    continue
  fi
  if [ $listing -eq 1 ] && [ -z "$line" ]; then
    listing=2
    continue
  fi
  if [ $listing -eq 1 ]; then
    if [[ $line =~ ^\ \ ([a-z]+)(\ |$) ]]; then
      current=${BASH_REMATCH[1]}
      [[ " ${commands[*]} " == *" $current "* ]] || commands+=("$current")
    fi
    list_options[$current]+="$line"$'\n'
  else
    global_lines+="$line"$'\n'
  fi
done <<<"$cli_help"
# Commands the help names in its sentences, such as "kaziderod-cli help COMMAND".
for named in $(grep -oE "kaziderod-cli [a-z]+" <<<"$global_lines" | cut -d' ' -f2 | sort -u); do
  [[ " ${commands[*]} " == *" $named "* ]] || commands+=("$named")
done
[ ${#commands[@]} -gt 0 ] || fail "found no command in kaziderod-cli --help"

cli_text=$(render "$cli_page")
cli_file=$(basename "$cli_page")
cli_options_section=$(section "$cli_text" OPTIONS)
for option in $(options_in <<<"$global_lines"); do
  mentions "$cli_options_section" "$option" ||
    fail "$cli_file: OPTIONS does not mention $option (kaziderod-cli --help prints it)"
done

commands_section=$(section "$cli_text" COMMANDS)
[ -n "$commands_section" ] || fail "$cli_file has no COMMANDS section"
checked=0
for command in "${commands[@]}"; do
  if ! has_subsection "$commands_section" "$command"; then
    fail "$cli_file: COMMANDS has no subsection for the command $command (kaziderod-cli --help names it)"
    continue
  fi
  text=$(subsection "$commands_section" "$command")
  # "help" has no help text of its own: it prints the others'.
  help_text=''
  if [ "$command" != help ]; then
    help_text=$("$cli" "$command" --help) || fail "kaziderod-cli $command --help failed"
  fi
  for option in $(options_in <<<"${list_options[$command]-}$help_text"); do
    checked=$((checked + 1))
    mentions "$text" "$option" ||
      fail "$cli_file: the subsection $command of COMMANDS does not mention $option (kaziderod-cli $command --help prints it)"
  done
done
[ $checked -gt 0 ] || fail "found no option in the help texts of the commands"

# The settings file and the fingerprint folder that FILES names are those
# the programs use: settings written there choose the folder that "list"
# reads, and without settings "list" reads the folder named for that case.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
settings=''
for page in "$desktop_page" "$cli_page"; do
  named=$(section "$(render "$page")" FILES | grep -oE '\$XDG_CONFIG_HOME/[^ )]*\.conf' | head -n1)
  if [ -z "$named" ]; then
    fail "$(basename "$page"): FILES names no settings file under \$XDG_CONFIG_HOME"
  elif [ -n "$settings" ] && [ "$named" != "$settings" ]; then
    fail "the pages name two settings files: $settings and $named"
  fi
  settings=$named
done
default_folder=$(section "$cli_text" FILES | grep -oE '^ {7}~/.* Fingerprints/$' | head -n1 | sed 's/^ *//')
[ -n "$default_folder" ] || fail "$cli_file: FILES names no fingerprint folder"
# A fingerprint in a folder; list prints its clip name.
fingerprint_in() {
  mkdir -p "$1" && seq 1 200 | awk '{ printf "%08x\n", $1 * 7919 }' | "$cli" pack --name "$2" "$1/check.kaf" >/dev/null
}
lists() { env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" XDG_CONFIG_HOME="$home/config" "$cli" list 2>&1 | grep -qF ";$1;"; }
if [ -n "$default_folder" ]; then
  fingerprint_in "$home/${default_folder#\~/}" "Default folder" &&
    lists "Default folder" || fail "$cli_file: without settings, list does not read $default_folder"
fi
if [ -n "$settings" ]; then
  file=$home/config/${settings#\$XDG_CONFIG_HOME/}
  mkdir -p "$(dirname "$file")"
  printf '[General]\nFpFolder=%s/\n' "$home/chosen" >"$file"
  fingerprint_in "$home/chosen" "Chosen folder" &&
    lists "Chosen folder" || fail "the settings file the pages name, $settings, does not choose the fingerprint folder"
fi

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "${failures[@]}"
  exit 1
fi
echo "ok: the pages name $(wc -w <<<"$desktop_options") options of kaziderod, ${#commands[@]} commands of kaziderod-cli and the $checked options their help texts print, and the settings file and fingerprint folder the programs use"
