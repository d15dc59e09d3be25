#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, embedded
# Firebird; network mode against a real Firebird server on a loopback port).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
envfile=$(mktemp)
bash scripts/fb-test-server.sh start "$envfile"
trap 'bash scripts/fb-test-server.sh stop "$envfile"' EXIT
set -a
# shellcheck disable=SC1090
. "$envfile"
set +a
cd build
ctest --output-on-failure --timeout 300 -j "${JOBS:-2}" "$@"
