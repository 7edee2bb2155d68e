#!/usr/bin/env bash
# battle-check against a stock web server: Debian's nginx on loopback serving
# the demo site, first with its stock reply headers, then with the header
# settings of its recipe (site-recipes/nginx/).
#
#   battlecheck-nginx.sh BATTLE_CHECK SITE_DIR PORT
#
# nginx runs in the foreground as one process with a configuration, pid file,
# logs and temporary folders of its own in the test's folder, and is stopped
# whatever the outcome. Skips (77) only when no nginx can be found.

set -uo pipefail

readonly SKIP=77
BATTLE_CHECK=$1
SITE_DIR=$2
PORT=$3
WORK=$PWD/battlecheck-nginx
NGINX_PID=

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

stop_nginx()
{
    [ -n "$NGINX_PID" ] || return 0
    kill -TERM "$NGINX_PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$NGINX_PID" 2>/dev/null
    wait "$NGINX_PID" 2>/dev/null
    NGINX_PID=
}

cleanup()
{
    local status=$?
    stop_nginx
    if [ $status -ne 0 ] && [ $status -ne $SKIP ]; then
        [ -s "$WORK/error.log" ] && { echo "--- $WORK/error.log"; tail -n 20 "$WORK/error.log"; }
    fi
    exit $status
}
trap cleanup EXIT

# Not on an ordinary user's PATH on Debian.
NGINX=$(PATH=$PATH:/usr/sbin:/usr/local/sbin:/sbin command -v nginx) || {
    echo "SKIP: nginx not found (Debian: nginx)"
    exit $SKIP
}

# The end-to-end runs of every build folder on this machine use this port too.
source "$(dirname "${BASH_SOURCE[0]}")/../endtoend/port-lock.sh"
endtoend_take_port "$PORT"

rm -rf "$WORK"
mkdir -p "$WORK" || fail "cannot make $WORK"

source "$(dirname "${BASH_SOURCE[0]}")/../servers/nginx-conf.sh"
# The server block; $1 holds the settings put before the site's location.
write_config()
{
    nginx_write_config "$WORK" <<EOF
    types { text/plain txt; application/zip zip; }
    default_type application/octet-stream;
    access_log $WORK/access.log;
    server {
        listen 127.0.0.1:$PORT;
$1
        location /~tavik/ { alias $SITE_DIR/; }
    }
EOF
}

start_nginx()
{
    "$NGINX" -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/error.log" {ENDTOEND_LOCK_FD}>&- &
    NGINX_PID=$!
    for _ in $(seq 100); do
        kill -0 "$NGINX_PID" 2>/dev/null || fail "nginx did not start"
        endtoend_port_listening "$PORT" && return 0
        sleep 0.1
    done
    fail "nginx does not listen on 127.0.0.1:$PORT"
}

# check EXPECTED_STATUS EXPECTED_LINE...: runs battle-check against nginx and
# looks for each line, whole, in its report.
check()
{
    local expected=$1 status line
    shift
    "$BATTLE_CHECK" "http://127.0.0.1:$PORT" >"$WORK/report.txt" 2>"$WORK/report.err"
    status=$?
    cat "$WORK/report.txt"
    [ $status -eq "$expected" ] || fail "battle-check exited $status, not $expected: $(cat "$WORK/report.err")"
    for line in "$@"; do
        grep -qxF -- "$line" "$WORK/report.txt" || fail "the report lacks the line: $line"
    done
}

echo "== stock headers"
write_config ""
start_nginx
check 1 \
    "The server puts 10 lines before the document (9 header lines and the blank line): reply line 7 lies inside the server's header, and no document can put its stamp there. The server's header must shrink to six lines or fewer (five header lines and the blank line). The Server line \"nginx/1.22.1\" names nginx: site-recipes/nginx/ holds the settings that give its reply six lines." \
    'Header lines to remove (4):' \
    '     5  Content-Length: 3280' \
    '     9  Accept-Ranges: bytes' \
    '  Last update: "se" (characters 16 to 31 of line 7)' \
    '  Battle total: 0 (line 9): no line is read as a battle line' \
    '  binfo.txt line 4 (reply line 14): members never see this battle, Halcyne slot 1 "Picket Line": the battle total 0 lets the program read no battle line' \
    'Result: 24 errors, 0 notes: fix the errors above.'
stop_nginx

echo "== the recipe's header settings"
write_config "        include $(cd "$(dirname "${BASH_SOURCE[0]}")/../../site-recipes/nginx" && pwd)/korvessa-list-headers.conf;"
start_nginx
check 0 \
    "The server puts 6 lines before the document (5 header lines and the blank line): the document's line 1 is reply line 7, so the document must start with its last-update line; its battle total is its line 3." \
    '  Last update: "2026-12-20 18:30" (characters 16 to 31 of line 7)' \
    '  Umbrel (UM): 12 battles' \
    '  SOLM2   lands in mission as: README.TXT, B2M1.TIE, B2M2.TIE, B2M3.TIE' \
    'Result: 0 errors, 0 notes: sound.'
stop_nginx
echo "PASS"
