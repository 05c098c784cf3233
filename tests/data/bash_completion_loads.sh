#!/usr/bin/env bash
# bash-completion finds the installed completion of kaziderod-cli by the
# command's name, as it does when the user first presses TAB after it, and
# the completion then offers the commands of the installed program.
# Usage: bash_completion_loads.sh BASH_COMPLETION_SCRIPT PREFIX COMPLETIONDIR
#   PREFIX         where data_install_layout installed the build
#   COMPLETIONDIR  the completion's folder, relative to PREFIX
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BASH_COMPLETION_SCRIPT PREFIX COMPLETIONDIR"; exit 2; }
loader=$1 prefix=$2 completion_dir=$3
[ -f "$loader" ] || { echo "bash-completion is not installed ($loader); scripts/install-deps.sh installs it"; exit 1; }
case $completion_dir in
  */bash-completion/completions) ;;
  *) echo "$completion_dir is not a folder bash-completion searches"; exit 1 ;;
esac

# bash-completion searches $XDG_DATA_HOME/bash-completion/completions first.
data_home=$prefix/${completion_dir%/bash-completion/completions}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
output=$(env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_HOME="$data_home" \
  bash --norc --noprofile -c '
    source "$1" || exit 1
    __load_completion kaziderod-cli || { echo "not found by __load_completion"; exit 1; }
    complete -p kaziderod-cli
    COMP_LINE="kaziderod-cli mon" COMP_POINT=17 COMP_WORDS=(kaziderod-cli mon) COMP_CWORD=1
    _kaziderod_cli kaziderod-cli mon kaziderod-cli
    printf "offered: %s\n" "${COMPREPLY[*]}"
  ' bash "$loader" 2>&1)
echo "$output"
grep -qx 'complete -F _kaziderod_cli kaziderod-cli' <<<"$output" || { echo "the loaded completion is not _kaziderod_cli"; exit 1; }
grep -qx 'offered: monitor' <<<"$output" || { echo "the loaded completion does not complete 'mon' to monitor"; exit 1; }
echo "ok: bash-completion loads $data_home/bash-completion/completions/kaziderod-cli"
