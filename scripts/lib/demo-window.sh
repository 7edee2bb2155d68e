#!/usr/bin/env bash
# The demo's window: the battle server serving SITE_DIR on the loopback PORT,
# and the program in PROGRAM_DIR against it, until the program ends. A stop
# sent to this script alone reaches the program too, which then ends as Quit
# does; Ctrl+C reaches it from the terminal by itself. Exits with the
# program's status, the server stopped.
#
#   demo-window.sh PROGRAM_DIR BATTLE_SERVER SITE_DIR PORT WORK_DIR
#
# scripts/demo runs it in its own place (exec), so a stop sent to
# scripts/demo arrives here.
set -euo pipefail

program_dir=$1 battle_server=$2 site=$3 port=$4 work=$5
server=127.0.0.1:$port

"$battle_server" --bind 127.0.0.1 "$port" "$site" >"$work/battle-server.out" 2>"$work/battle-server.log" </dev/null &
server_pid=$!
# The program's status is the demo's, however the server ends.
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
until grep -qx "listening on $server" "$work/battle-server.out"; do
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/battle-server.log" >&2; exit 1; }
  sleep 0.02
done

install_location=$(head -n 1 "$program_dir/config.txt" | tr -d '\r' | iconv -f WINDOWS-1252 -t UTF-8)
echo "The battle server on $server serves the demo site. An installed battle goes into"
echo "the \"Installed at:\" folder's mission folder, now $install_location/mission."
echo "Quit or close the window to end the demo; Ctrl+C here does the same."
"$program_dir/orrim-battle-installer" </dev/null &
program_pid=$!
trap 'kill -TERM "$program_pid" 2>/dev/null' TERM
trap 'kill -HUP "$program_pid" 2>/dev/null' HUP
trap ':' INT
status=
while [ -z "$status" ]; do
  if wait "$program_pid"; then
    status=0
  else
    code=$?
    kill -0 "$program_pid" 2>/dev/null || status=$code
  fi
done
exit "$status"
