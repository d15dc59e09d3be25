#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when everything is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libzip-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev libzint-dev zbar-tools
  libgtest-dev googletest libbenchmark-dev
  poppler-utils xvfb xauth fonts-dejavu-core libqt6svg6 imagemagick
  iproute2 procps python3-aiosmtpd openssl
  qt6-charts-dev libqt6opengl6-dev
  faketime xdotool openbox x11-utils
  desktop-file-utils
  man-db
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Липсват пакети. Изпълнете като root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
