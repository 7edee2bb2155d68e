#!/usr/bin/env bash
# A stop sent to the demo's window script alone (TERM, or HUP when its
# terminal goes) reaches the program, which ends; the script then ends with
# the program's status and its battle server stopped. The program and the
# server are stand-ins that say what they received.
#
#   stop-forwarding.sh DEMO_WINDOW_SCRIPT
set -uo pipefail

demo_window=$1
work=$PWD/stop-forwarding
# Generous: a busy machine may take long to start three scripts.
readonly limit=120

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_until WHAT COMMAND...: polls COMMAND for up to $limit seconds.
wait_until() {
  local what=$1 deadline=$((SECONDS + limit))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited ${limit}s for $what"
    sleep 0.1
  done
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
has_file() { [ -s "$1" ]; }

# The stand-ins write their process ids once they are ready for signals.
make_stand_ins() {
  local dir=$1
  mkdir -p "$dir/program"
  printf '%s\r\n' "$dir/game" "" "TF" " 600 " >"$dir/program/config.txt"
  cat >"$dir/program/orrim-battle-installer" <<'PROGRAM'
#!/usr/bin/env bash
dir=$(dirname "$0")
for signal in TERM HUP; do
  trap "echo $signal >>'$dir/received'; exit 0" $signal
done
echo $$ >"$dir/pid"
while :; do sleep 0.1; done
PROGRAM
  cat >"$dir/battle-server" <<'SERVER'
#!/usr/bin/env bash
# battle-server --bind 127.0.0.1 PORT SITE
echo $$ >"$(dirname "$0")/server.pid"
echo "listening on 127.0.0.1:$3"
exec sleep 1000
SERVER
  chmod +x "$dir/program/orrim-battle-installer" "$dir/battle-server"
}

# Whatever a failed run left behind.
cleanup() {
  local pid_file
  for pid_file in "$work"/*/program/pid "$work"/*/server.pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null
  done
  [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
rm -rf "$work"
for signal in TERM HUP; do
  echo "== $signal sent to the demo's window script alone"
  dir=$work/$signal
  make_stand_ins "$dir"
  bash "$demo_window" "$dir/program" "$dir/battle-server" "$dir/site" 38380 "$dir" >"$dir/demo.log" 2>&1 </dev/null &
  demo_pid=$!
  wait_until "the stand-in program to start" has_file "$dir/program/pid"
  program_pid=$(cat "$dir/program/pid") server_pid=$(cat "$dir/server.pid")

  kill -"$signal" "$demo_pid"
  wait_until "the demo's window script to end after $signal" ended "$demo_pid"
  wait "$demo_pid"
  status=$?
  received=$(cat "$dir/program/received" 2>/dev/null)
  [ "$received" = "$signal" ] || fail "$signal: the program received '${received}', not $signal"
  [ $status -eq 0 ] || fail "$signal: the script ended with status $status, not the program's 0: $(cat "$dir/demo.log")"
  wait_until "the stand-in program to end" ended "$program_pid"
  running "$server_pid" && { kill "$server_pid"; fail "$signal: the battle server still runs"; }
  echo "passed"
done
