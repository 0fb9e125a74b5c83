#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Morvel needs.
# Idempotent: it asks apt only for what is missing, and runs `apt-get update` only then.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # JUCE 7.0.5 modules and its CMake package; VST2-compatible headers for plug-in hosting
  juce-modules-source fst-dev
  # libraries JUCE's Linux back ends and codecs link against
  libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev libgnutls28-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libxrender-dev libgl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the desktop's secret store for the sign-in token (libsecret), and a keyring and a session
  # bus for its tests; xdg-open for opening web pages
  libsecret-1-dev gnome-keyring dbus xdg-utils
  # a display and fonts for GUI tests
  xvfb xauth x11-utils fonts-dejavu-core
  # the XTest extension's client library, through which GUI tests send real clicks and keys
  libxtst6
  # real third-party VST2 plug-ins that the hosting tests scan, load and run
  dragonfly-reverb-vst lsp-plugins-vst
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
