#!/usr/bin/env bash
# Installs every Debian package and npm module that building, running and testing need.
# Idempotent and non-interactive; runs as root or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev nlohmann-json3-dev libbrotli-dev ca-certificates
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth openbox xdotool xclip x11-utils dbus-x11 dbus-daemon imagemagick libxtst-dev
  # The playback window test's sound server (GStreamer's pulsesink plays through it).
  pulseaudio pulseaudio-utils
  binutils-mingw-w64-x86-64
  chromium
  librsvg2-bin sox lame
  desktop-file-utils
  # The fuzz targets: Debian 12's clang-14 cannot compile the code's std::expected.
  clang-19 libclang-rt-19-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js may come from elsewhere than Debian; only ask apt for it when the commands are missing.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page tests drive Debian's Chromium through playwright-core; it never downloads a browser.
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
