#!/usr/bin/env bash
# Starts (or stops) a real Firebird server on a loopback port for the tests of
# network mode. The administrator password is made up for this run only and
# handed to the tests through the environment file it prints.
#   scripts/fb-test-server.sh start ENVFILE   -> writes KORVINA_TEST_FB_* lines to ENVFILE
#   scripts/fb-test-server.sh stop  ENVFILE
# Outside CI a server that cannot start only skips the network-mode tests; in
# CI (CI=true) it fails the run, so the tests cannot go missing unnoticed.
set -euo pipefail
cmd=${1:?start or stop}
envfile=${2:?environment file}
port=${KORVINA_TEST_FB_PORT:-3055}
# the pid of the server of this port, so a later run can find one an earlier run left behind
pidfile=${KORVINA_TEST_FB_PIDFILE:-${TMPDIR:-/tmp}/korvina-fb-test-$port.pid}
# The server's (and the password step's) engine lock files lie in a folder of
# their own, emptied once no server of this port runs: a Firebird process
# killed elsewhere on the machine cannot leave a lock in /tmp/firebird that
# makes this server, and with it the tests, wait.
lockdir=${TMPDIR:-/tmp}/korvina-fb-test-$port.fblock

# Not starting: a skip with a message, or in CI a failure.
give_up() {
  : > "$envfile"
  if [ "${CI:-}" = true ]; then
    echo "$1: the test Firebird server is required in CI" >&2
    exit 1
  fi
  echo "$1: the network-mode tests will be skipped" >&2
  exit 0
}

# A zombie has ended already; kill -0 would still find it.
alive() {
  local st
  st=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$st" ] && [ "${st#Z}" = "$st" ]
}

is_firebird() {
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = firebird ]
}

# SIGTERM, up to 10 s for the server to close its attachments, then SIGKILL.
stop_pid() {
  local pid=$1
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    alive "$pid" || return 0
    sleep 0.1
  done
  echo "the test Firebird server ($pid) did not end on SIGTERM within 10 s: killed" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    alive "$pid" || return 0
    sleep 0.1
  done
  echo "the test Firebird server ($pid) is still there after SIGKILL" >&2
  return 1
}

# Processes listening on the test port (and only that port).
port_listeners() {
  ss -ltnpH "sport = :$port" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u
}

# Servers left on the test port by earlier runs: the one of the pid file and
# any firebird listening on the port. Something else on the port is not ours.
stop_strays() {
  if [ -s "$pidfile" ]; then
    local old
    old=$(cat "$pidfile")
    if [ -n "$old" ] && is_firebird "$old"; then
      echo "stopping a test Firebird server left by an earlier run ($old)" >&2
      stop_pid "$old" || true
    fi
    rm -f "$pidfile"
  fi
  local pid
  for pid in $(port_listeners); do
    if is_firebird "$pid"; then
      echo "stopping a Firebird server left on port $port ($pid)" >&2
      stop_pid "$pid" || true
    fi
  done
}

case "$cmd" in
start)
  : > "$envfile"
  if [ ! -x /usr/sbin/firebird ] || [ ! -f /var/lib/firebird/3.0/system/security3.fdb ]; then
    give_up "firebird3.0-server is not installed"
  fi
  stop_strays
  if [ -n "$(port_listeners)" ]; then
    give_up "port $port is taken by another program"
  fi
  rm -rf "$lockdir"
  mkdir -m 700 "$lockdir"
  export FIREBIRD_LOCK="$lockdir"
  pw=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  # with the server stopped, the embedded engine may set the administrator password
  if ! echo "create or alter user SYSDBA password '$pw' using plugin Srp; commit;" \
      | isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb; then
    give_up "the Firebird security database is in use (a server already runs?)"
  fi
  /usr/sbin/firebird -p "$port" >/dev/null 2>&1 &
  pid=$!
  echo "$pid" > "$pidfile"
  # up when its socket listens: a probe that connects and hangs up without a
  # word would leave the server a dead connection to wait out
  up=0
  for _ in $(seq 1 100); do
    if [ -n "$(port_listeners)" ]; then up=1; break; fi
    alive "$pid" || break
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    stop_pid "$pid" || true
    rm -f "$pidfile"
    give_up "the test Firebird server did not start on port $port"
  fi
  {
    echo "KORVINA_TEST_FB_HOST=localhost/$port"
    echo "KORVINA_TEST_FB_PASSWORD=$pw"
    echo "KORVINA_TEST_FB_PID=$pid"
  } > "$envfile"
  ;;
stop)
  status=0
  if [ -s "$envfile" ]; then
    pid=$(sed -n 's/^KORVINA_TEST_FB_PID=//p' "$envfile")
    if [ -n "$pid" ]; then stop_pid "$pid" || status=1; fi
  fi
  # whatever still listens on the port as firebird is ours too (a start that half failed)
  for pid in $(port_listeners); do
    if is_firebird "$pid"; then stop_pid "$pid" || status=1; fi
  done
  rm -f "$envfile" "$pidfile"
  [ "$status" = 0 ] && rm -rf "$lockdir"
  exit "$status"
  ;;
*)
  echo "usage: $0 start|stop ENVFILE" >&2
  exit 2
  ;;
esac
