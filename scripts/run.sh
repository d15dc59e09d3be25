#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its embedded database
# in ./data (created on the first start). Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec ./build/app/korvina --data-dir "${DATA_DIR:-$PWD/data}" "$@"
