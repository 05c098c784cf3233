#!/usr/bin/env bash
# Each manual page (built, as installed) formats without a single warning,
# also in the way Debian's package checker formats it, gives whatis its
# "name - description" line, carries its own name and section in .TH, has
# the sections a reader looks for, and refers only to pages that exist.
# Usage: man_pages_valid.sh PAGE...
set -uo pipefail

failures=()
fail() { failures+=("$1"); }

pages=("$@")
[ ${#pages[@]} -gt 0 ] || { echo "no page given"; exit 2; }
known=()
for page in "${pages[@]}"; do known+=("$(basename "$page")"); done

for page in "${pages[@]}"; do
  file=$(basename "$page")
  name=${file%.*}
  section=${file##*.}
  [ -f "$page" ] || { fail "$page: missing"; continue; }

  # As lintian runs man for its check "manpage-has-errors-from-man".
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$file: man --warnings reports: $warnings"
  # Every warning groff knows, not only man's default set.
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$file: groff -ww reports: $warnings"

  # whatis and apropos read the NAME section through lexgrog.
  if whatis_line=$(lexgrog "$page" 2>&1); then
    case $whatis_line in
      "$page: \"$name - "?*\") ;;
      *) fail "$file: lexgrog reads the NAME section as: $whatis_line" ;;
    esac
  else
    fail "$file: lexgrog cannot read the NAME section: $whatis_line"
  fi

  th=$(grep -m1 '^\.TH ' "$page")
  read -r _ th_name th_section _ <<<"$th"
  expected_name=${name^^}
  [ "$th_name" = "$expected_name" ] || fail "$file: .TH names $th_name, not $expected_name"
  [ "$th_section" = "$section" ] || fail "$file: .TH gives section $th_section, the file name $section"
  if leftover=$(grep -nE '@(KAZ|PROJECT|CMAKE)_[A-Z_]*@' "$page"); then
    fail "$file: placeholders the build did not fill in: $leftover"
  fi

  text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$heading" <<<"$text" || fail "$file: no section $heading"
  done
  # References to the program's own pages must name pages that exist.
  while read -r reference; do
    [ -n "$reference" ] || continue
    target="${reference%(*}.${reference//[^0-9]/}"
    printf '%s\n' "${known[@]}" | grep -qx "$target" || fail "$file: refers to $reference, which is not one of the pages"
  done < <(grep -oE 'kaziderod[a-z-]*\([0-9]\)' <<<"$text" | sort -u)
done

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "${failures[@]}"
  exit 1
fi
echo "ok: ${known[*]} format cleanly"
