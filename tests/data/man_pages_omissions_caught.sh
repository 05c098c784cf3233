#!/usr/bin/env bash
# The check that keeps the pages in step with the programs catches a page
# that falls behind: for each case, a copy of a page with something taken
# out (or a file named wrongly) must make man_pages_match_help.sh fail and
# name what is wrong, while the pages as built pass.
# Usage: man_pages_omissions_caught.sh CHECK KAZIDEROD KAZIDEROD_CLI KAZIDEROD_PAGE KAZIDEROD_CLI_PAGE
set -uo pipefail
[ $# -eq 5 ] || { echo "usage: $0 CHECK KAZIDEROD KAZIDEROD_CLI KAZIDEROD_PAGE KAZIDEROD_CLI_PAGE"; exit 2; }
check=$1 desktop=$2 cli=$3 desktop_page=$4 cli_page=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! output=$("$check" "$desktop" "$cli" "$desktop_page" "$cli_page" 2>&1); then
  echo "the pages as built already fail the check:"
  echo "$output"
  exit 1
fi

# page (desktop or cli) | sed script that spoils it | text the failure must hold
cases=(
  'cli|/\\-\\-speak/d|subsection monitor of COMMANDS does not mention --speak'
  'cli|/^\.SS capture$/,/^\.SS /{/\\-\\-left/d}|subsection capture of COMMANDS does not mention --left'
  'cli|s/^\.SS devices$/.SS device/|no subsection for the command devices'
  'cli|/^\.SS discover$/,/^\.SS /{/\\-\\-keep/d}|subsection discover of COMMANDS does not mention --keep'
  'cli|/^\.SS extract$/,/^\.SS /{/\\-j/d}|subsection extract of COMMANDS does not mention -j'
  'cli|/^\.SH OPTIONS$/,/^\.SH /{/\\-\\-version/d}|OPTIONS does not mention --version'
  'desktop|/^\.SH OPTIONS$/,/^\.SH /{/\\-\\-version/d}|OPTIONS does not mention --version'
  'desktop|/^\.SH OPTIONS$/,/^\.SH /{/^\.B \\-\\-$/d}|OPTIONS does not mention --'
  'cli|s,KaZiderOD/KaZiderOD\.conf,KaZiderOD/settings.conf,g|the pages name two settings files'
  'cli|s,^\.I "~/My Fingerprints/"$,.I "~/Music/My Fingerprints/",|without settings, list does not read ~/Music/My Fingerprints/'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r which script expected <<<"$entry"
  doctored_desktop=$desktop_page doctored_cli=$cli_page
  if [ "$which" = desktop ]; then
    doctored_desktop=$work/$(basename "$desktop_page")
    sed -e "$script" "$desktop_page" >"$doctored_desktop"
    cmp -s "$desktop_page" "$doctored_desktop" && { echo "case '$script' changed nothing"; failures=$((failures + 1)); continue; }
  else
    doctored_cli=$work/$(basename "$cli_page")
    sed -e "$script" "$cli_page" >"$doctored_cli"
    cmp -s "$cli_page" "$doctored_cli" && { echo "case '$script' changed nothing"; failures=$((failures + 1)); continue; }
  fi
  if output=$("$check" "$desktop" "$cli" "$doctored_desktop" "$doctored_cli" 2>&1); then
    echo "not caught: $which page with '$script' passes"
    failures=$((failures + 1))
  elif ! grep -qF -- "$expected" <<<"$output"; then
    echo "$which page with '$script': the failure does not say \"$expected\":"
    echo "$output"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "ok: ${#cases[@]} omissions caught"
