#!/usr/bin/env bash
# Builds the Debian package of KaZiderOD from this source tree and checks it
# with lintian. Installs what is missing first: the packaging tools here, the
# build dependencies through scripts/install-deps.sh (apt-get, with sudo when
# not run as root).
#
# The package and its companions (debug symbols, .buildinfo, .changes) end up
# in dist/ of the source tree; dpkg-buildpackage's own build tree is removed
# again. DEB_BUILD_OPTIONS passes through: DEB_BUILD_OPTIONS=nocheck skips
# the tests, parallel=N sets the number of jobs (default: every processor).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools=(dpkg-dev debhelper fakeroot lintian)
missing=()
for p in "${tools[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  log=$(mktemp /tmp/kaziderod-apt-XXXX.log)
  echo "Installing the packaging tools: ${missing[*]} (apt log: $log)"
  apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  if ! { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    echo "Package installation failed; the end of the apt log follows." >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
fi
scripts/install-deps.sh
dpkg-checkbuilddeps

# scripts/install-deps.sh and debian/control's Build-Depends name the same
# packages, less the ones that only development work outside the package
# build uses (the compiler set, which Debian's builders always have, clang
# for the sanitizer and fuzz builds, the benchmarks, the icon renderer). A
# package added to one list and not the other stops here: a build daemon
# installs only what debian/control names.
dev_only=(build-essential clang libclang-rt-14-dev libbenchmark-dev librsvg2-bin)
mapfile -t wanted < <(sed -n '/^packages=(/,/^)/{s/#.*//;p}' scripts/install-deps.sh |
  tr ' ' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$')
mapfile -t declared < <(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control |
  grep -oE '^ [a-z0-9][a-z0-9.+-]+' | tr -d ' ')
unlisted=()
for p in "${wanted[@]}"; do
  case " ${declared[*]} ${dev_only[*]} " in
    *" $p "*) ;;
    *) unlisted+=("$p") ;;
  esac
done
if [ ${#unlisted[@]} -gt 0 ]; then
  echo "scripts/install-deps.sh installs ${unlisted[*]}, which debian/control's Build-Depends" \
       "does not name: add them there (with <!nocheck> when only the tests use them)," \
       "or to dev_only in $0 when the package build does not use them." >&2
  exit 1
fi

version=$(dpkg-parsechangelog -SVersion)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
changes="../kaziderod_${version}_${arch}.changes"

# -J uses every processor unless DEB_BUILD_OPTIONS names parallel=N already.
if ! dpkg-buildpackage -us -uc -b -Jauto; then
  echo "The package build failed. Its build tree stays for a look (the tests' log:" \
       "obj-*/Testing/Temporary/LastTest.log); 'debian/rules clean' removes it," \
       "and the next run of $0 starts afresh anyway." >&2
  exit 1
fi

# The build writes next to the source tree; dist/ gathers exactly the files
# of this build, named in its .changes file, so that nothing stale comes along.
mkdir -p dist
mapfile -t built < <(sed -n '/^Files:/,/^[^ ]/{/^ /p}' "$changes" | awk '{print $5}')
for f in "${built[@]}"; do
  mv -f "../$f" dist/
done
mv -f "$changes" dist/
debian/rules clean >/dev/null

deb="dist/kaziderod_${version}_${arch}.deb"
echo
echo "lintian report for $deb:"
lintian --display-info --pedantic "dist/$(basename "$changes")"
echo
echo "Built $deb"
echo "Install it with: sudo apt install ./$deb"
