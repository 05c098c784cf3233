#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Idempotent: asks apt only for what is missing, and refreshes the package
# lists only when something must be installed. Quiet: one line says what is
# installed; apt's own output goes to a log that is shown only on failure.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  lame libmpg123-dev libsoxr-dev libsndfile1-dev
  libpulse-dev pulseaudio pulseaudio-utils
  libespeak-ng-dev espeak-ng-data
  # The desktop program. Debian ships the xcb platform plugin and the AT-SPI
  # accessibility bridge inside libqt6gui6 (pulled in by qt6-base-dev);
  # at-spi2-core brings the accessibility bus that bridge talks to.
  # libqt6svg6 holds the image and icon-engine plugins that load the SVG
  # window icon.
  qt6-base-dev libqt6svg6 at-spi2-core fonts-dejavu-core
  # Its tests: a headless X server, a system tray for it, and window queries.
  xvfb xauth x11-utils trayer
  # The desktop demo and the screenshots press its keys.
  xdotool
  # The screen-reader test reads the window over the accessibility bus.
  dbus-daemon python3-pyatspi
  # The live sound tests once more on PipeWire (its PulseAudio protocol
  # server and session manager), the window on a headless Wayland compositor.
  pipewire pipewire-pulse wireplumber weston qt6-wayland
  # Checking and drawing what gets installed for the desktop.
  desktop-file-utils appstream libxml2-utils librsvg2-bin shared-mime-info
  # Formatting and checking the manual pages; loading the bash completion
  # as an installed one is loaded.
  groff-base man-db bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

log=$(mktemp /tmp/kaziderod-apt-XXXX.log)
noun=packages
[ ${#missing[@]} -eq 1 ] && noun=package
echo "Installing ${#missing[@]} missing $noun: ${missing[*]} (apt log: $log)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# sudo resets the environment, so the frontend setting goes through env.
apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
if ! { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "Package installation failed; the end of the apt log follows." >&2
  tail -n 30 "$log" >&2
  echo "Full apt log: $log" >&2
  exit 1
fi
