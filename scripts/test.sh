#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, embedded
# Firebird; network mode against a real Firebird server on a loopback port).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
envfile=$(mktemp)
# set before the start: a start that fails half-way is cleaned up too
trap 'bash "$root/scripts/fb-test-server.sh" stop "$envfile" || true' EXIT
# in CI (CI=true) a server that cannot start ends the run here
bash "$root/scripts/fb-test-server.sh" start "$envfile"
set -a
# shellcheck disable=SC1090
. "$envfile"
set +a
status=0
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "${JOBS:-2}" "$@") || status=$?
exit "$status"
