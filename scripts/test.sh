#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, embedded
# Firebird; network mode against a real Firebird server on a loopback port);
# the whole suite then checks the Debian package (scripts/package-check.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# KORVINA_CLOCK=+370d (any FAKETIME offset) runs the test server and the tests
# with the clock moved by libfaketime; see docs/moved-clock.md
clock=()
if [ -n "${KORVINA_CLOCK:-}" ]; then
  lib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
  if [ -z "$lib" ]; then
    echo "KORVINA_CLOCK needs libfaketime (apt-get install faketime)" >&2
    exit 1
  fi
  clock=(env FAKETIME="$KORVINA_CLOCK" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$lib")
fi
envfile=$(mktemp)
# set before the start: a start that fails half-way is cleaned up too
trap 'bash "$root/scripts/fb-test-server.sh" stop "$envfile" || true' EXIT
# in CI (CI=true) a server that cannot start ends the run here
"${clock[@]}" bash "$root/scripts/fb-test-server.sh" start "$envfile"
set -a
# shellcheck disable=SC1090
. "$envfile"
set +a
status=0
(cd "$root/build" && "${clock[@]}" ctest --output-on-failure --timeout 300 -j "${JOBS:-2}" "$@") || status=$?
# the whole suite (no ctest arguments) ends with the Debian package, made from
# this build and started from a scratch root (scripts/package-check.sh)
if [ "$status" -eq 0 ] && [ $# -eq 0 ]; then
  bash "$root/scripts/package-check.sh" || status=$?
fi
exit "$status"
