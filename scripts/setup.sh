#!/usr/bin/env bash
# Installs what building, running and testing the app needs, and fetches the
# fonts it embeds. Safe to run again: it only installs what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ clang-16 libclang-rt-16-dev lld-16 cmake ninja-build ccache pkg-config
  # The layout of the sources (scripts/format.sh): the version the code is laid out by.
  clang-format-16
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-websockets-dev qt6-charts-dev
  # Qt's own texts (the file dialog, standard buttons) in Persian, loaded where installed.
  qt6-translations-l10n
  qcoro-qt6-dev libsqlcipher-dev qtkeychain-qt6-dev zlib1g-dev libquazip1-qt6-dev libqrencode-dev libsodium-dev libdeflate-dev libssl-dev libxcb1-dev
  nlohmann-json3-dev libicu-dev libgl-dev libqt6opengl6-dev libexif-dev libtiff-dev libjpeg-dev
  # DICOM's reference tools: a test peer and a benchmark baseline, never linked by the app.
  libdcmtk-dev
  libeigen3-dev
  # The password rule of the app and the backend: libpwquality with cracklib's dictionary.
  libpwquality-dev cracklib-runtime
  libgtest-dev libgmock-dev libbenchmark-dev
  dcmtk poppler-utils zbar-tools openssl
  # The scanner worker's 32-bit Windows build: the cross compilers with their
  # Win32 and GDI+ libraries, and GoogleTest's sources for its tests.
  g++-mingw-w64-i686 mingw-w64-i686-dev googletest
  # The run command's demo keyring where no desktop provides one: a private
  # session bus and a Secret Service (QtKeychain reaches it through libsecret).
  dbus dbus-bin gnome-keyring libsecret-1-0
  # The desktop fonts most machines have, so tests run where users run.
  fonts-dejavu-core fonts-noto-core
  # A real browser for the tests of the pages the local backend serves to
  # patients' phones (driven headless over its DevTools protocol).
  chromium
  # The kiosk window's test on a real X server: a virtual one, a small window
  # manager, and the tools that act on windows as a user or the manager does.
  xvfb openbox xdotool wmctrl x11-utils
)

# Wine runs the worker's 32-bit Windows tests; only on request (--wine), as
# its 32-bit half needs the i386 architecture added to the package sources.
if [ "${1:-}" = "--wine" ]; then
  packages+=(wine wine64 wine32:i386 xvfb xauth)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo dpkg --add-architecture i386
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm comes with the machine's Node.js when it has one; Debian's npm conflicts with it.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Fonts: pinned npm packages, unpacked once into a cache the build embeds.
fonts="$root/third_party_cache/fonts"
fetch_font() {  # package version subfolder-in-package glob
  local pkg=$1 version=$2 sub=$3 glob=$4 dest="$fonts/$(echo "$1" | tr -d @ | tr / _)-$2"
  [ -f "$dest/.done" ] && return 0
  local tmp; tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$pkg@$version" >/dev/null)
  mkdir -p "$dest"
  tar -xzf "$tmp"/*.tgz -C "$tmp"
  find "$tmp/package/$sub" -maxdepth 1 -name "$glob" -exec cp {} "$dest/" \;
  rm -rf "$tmp"
  touch "$dest/.done"
}
fetch_font vazirmatn 33.0.3 fonts/ttf 'Vazirmatn-*.ttf'
fetch_font @fontsource/schibsted-grotesk 5.3.0 files 'schibsted-grotesk-latin-[4-8]00-normal.woff2'
fetch_font @fontsource/newsreader 5.3.0 files 'newsreader-latin-[4-7]00-*.woff2'
fetch_font @fontsource/jetbrains-mono 5.3.1 files 'jetbrains-mono-latin-[45]00-normal.woff2'
