#!/usr/bin/env bash
# Starts (or stops) a real Firebird server on a loopback port for the tests of
# network mode. The administrator password is made up for this run only and
# handed to the tests through the environment file it prints.
#   scripts/fb-test-server.sh start ENVFILE   -> writes KORVINA_TEST_FB_* lines to ENVFILE
#   scripts/fb-test-server.sh stop  ENVFILE
set -euo pipefail
cmd=${1:?start or stop}
envfile=${2:?environment file}
port=${KORVINA_TEST_FB_PORT:-3055}
case "$cmd" in
start)
  if [ ! -x /usr/sbin/firebird ] || [ ! -f /var/lib/firebird/3.0/system/security3.fdb ]; then
    echo "firebird3.0-server is not installed: the network-mode tests will be skipped" >&2
    : > "$envfile"
    exit 0
  fi
  pw=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  # with the server stopped, the embedded engine may set the administrator password
  if ! echo "create or alter user SYSDBA password '$pw' using plugin Srp; commit;" \
      | isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb; then
    echo "the Firebird security database is in use (a server already runs?): the network-mode tests will be skipped" >&2
    : > "$envfile"
    exit 0
  fi
  /usr/sbin/firebird -p "$port" >/dev/null 2>&1 &
  pid=$!
  up=0
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then up=1; break; fi
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    echo "the test Firebird server did not start on port $port: the network-mode tests will be skipped" >&2
    kill "$pid" 2>/dev/null || true
    : > "$envfile"
    exit 0
  fi
  {
    echo "KORVINA_TEST_FB_HOST=localhost/$port"
    echo "KORVINA_TEST_FB_PASSWORD=$pw"
    echo "KORVINA_TEST_FB_PID=$pid"
  } > "$envfile"
  ;;
stop)
  if [ -s "$envfile" ]; then
    pid=$(sed -n 's/^KORVINA_TEST_FB_PID=//p' "$envfile")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  fi
  rm -f "$envfile"
  ;;
esac
