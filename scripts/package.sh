#!/usr/bin/env bash
# Builds the Debian package from ./build (built first when needed) into
# build/package/korvina_<version>_amd64.deb and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh >&2
rm -f "$BUILD_DIR"/package/korvina_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >&2)
ls "$PWD/$BUILD_DIR"/package/korvina_*.deb
