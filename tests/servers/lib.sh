# The end-to-end helpers' server, when a run names a web server of Debian's
# (E2E_WEB_SERVER: nginx, apache2, lighttpd or caddy; apache2-userdir: a
# shared host's user page with only .htaccess) instead of
# tools/battle-server: the real server, started from a configuration of the
# run's own that includes the recipe's header settings from site-recipes/
# unchanged, serving the run's site on the end-to-end port.
#
# Sourced by tests/endtoend/lib.sh, whose server functions it replaces. A
# server runs in the foreground with its configuration, pid file and logs in
# a folder of its own, as nobody when the run is root, and is stopped with
# the run. A server that cannot run fails the run with the reason.

E2E_RECIPES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../site-recipes" && pwd)
# The host the recipes' site files are written for.
readonly E2E_RECIPE_HOST=battles.korvessa.example
case $E2E_WEB_SERVER in
    nginx | apache2 | apache2-userdir | lighttpd | caddy) ;;
    *) e2e_fail "no recipe for the web server '$E2E_WEB_SERVER'" ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/$E2E_WEB_SERVER.sh"

# site_server_find NAME: the server's program, also where an ordinary user's
# PATH leaves out /usr/sbin.
site_server_find()
{
    PATH=$PATH:/usr/sbin:/usr/local/sbin:/sbin command -v "$1" \
        || e2e_fail "$1 is not installed (Debian package $1; scripts/test installs it)"
}

# What runs a server or its test: as nobody when the run is root, so that
# no server runs privileged. It keeps one thing of root: reading and passing
# through folders nobody may enter, as a checkout under /root is.
E2E_RUNNER=()
[ "$(id -u)" -ne 0 ] || E2E_RUNNER=(setpriv --reuid=nobody --regid=nogroup --clear-groups
                                    --inh-caps=+dac_read_search --ambient-caps=+dac_read_search --)
site_server_as_runner() { "${E2E_RUNNER[@]}" "$@"; }

# site_server_launch DIR: writes nothing; starts the server on the
# configuration in DIR (site_server_start) and waits for the port.
site_server_launch()
{
    E2E_SERVER_DIR=$1
    site_server_start
    local deadline=$((SECONDS + 20))
    until endtoend_port_listening "$E2E_PORT"; do
        kill -0 "$E2E_SERVER_PID" 2>/dev/null \
            || e2e_fail "$E2E_WEB_SERVER did not start: $(tail -n 20 "$E2E_SERVER_DIR/server.out")"
        [ $SECONDS -lt $deadline ] || e2e_fail "$E2E_WEB_SERVER does not listen on 127.0.0.1:$E2E_PORT"
        sleep 0.1
    done
}

# site_server_run COMMAND...: the server, in the background, without the port lock.
site_server_run()
{
    # One process from here on, so that its pid is the server's.
    "${E2E_RUNNER[@]}" "$@" </dev/null >>"$E2E_SERVER_DIR/server.out" 2>&1 {ENDTOEND_LOCK_FD}>&- &
    E2E_SERVER_PID=$!
    E2E_PIDS+=($E2E_SERVER_PID)
}

# site_server_folder NAME: a folder for one server's files, the server's to write.
site_server_folder()
{
    local dir=$E2E_WORK/$1
    mkdir -p "$dir" || e2e_fail "cannot create $dir"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$dir"
    echo "$dir"
}

e2e_start_server()
{
    site_server_as_runner head -c 1 "$E2E_SITE_DIR/binfo.txt" >/dev/null \
        || e2e_fail "$E2E_WEB_SERVER's user cannot read $E2E_SITE_DIR/binfo.txt"
    E2E_SERVER_DIR=$(site_server_folder "$E2E_WEB_SERVER") || exit 1
    site_server_write_config
    site_server_launch "$E2E_SERVER_DIR"
    e2e_step "$E2E_WEB_SERVER serves the site on 127.0.0.1:$E2E_PORT"
}

e2e_stop_server()
{
    kill -TERM "$E2E_SERVER_PID" 2>/dev/null
    local _
    for _ in $(seq 100); do kill -0 "$E2E_SERVER_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$E2E_SERVER_PID" 2>/dev/null
    wait "$E2E_SERVER_PID" 2>/dev/null
    # A server that forks (apache2) may hold the port a moment longer.
    for _ in $(seq 50); do endtoend_port_listening "$E2E_PORT" || return 0; sleep 0.1; done
    e2e_fail "$E2E_WEB_SERVER still listens on 127.0.0.1:$E2E_PORT after it was stopped"
}

e2e_all_requests()
{
    site_server_requests
}

# site_list_reply HOST OUT: the reply to the program's request, byte for
# byte as a program built for HOST sends it, written to OUT.
site_list_reply()
{
    timeout 10 bash -c '
        exec 3<>/dev/tcp/127.0.0.1/$1 || exit 1
        printf "GET http://%s/~tavik/binfo.txt HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n" "$2" >&3
        cat <&3' _ "$E2E_PORT" "$1" >"$2" {ENDTOEND_LOCK_FD}>&- \
        || e2e_fail "no reply from $E2E_WEB_SERVER to the program's request for $1"
}

# site_check_reply HOST: the reply to a program built for HOST: 200, exactly
# six lines before the document, then binfo.txt byte for byte; an archive
# as it is; a missing archive 404, all as the installer's download asks.
site_check_reply()
{
    local host=$1 reply=$E2E_WORK/reply-$1.txt lines status
    site_list_reply "$host" "$reply"
    status=$(head -n 1 "$reply" | tr -d '\r')
    lines=$(awk '{ sub(/\r$/, ""); n++ } $0 == "" { print n; found = 1; exit } END { if (!found) print 0 }' "$reply")
    echo "$status; $lines lines before the document"
    case $status in
        "HTTP/1."[01]" 200 "*) ;;
        *) e2e_fail "$E2E_WEB_SERVER answers the list for $host with \"$status\", not 200" ;;
    esac
    [ "$lines" -eq 6 ] || e2e_fail "$E2E_WEB_SERVER puts $lines lines before the document, not 6:"$'\n'"$(head -n "$lines" "$reply")"
    # Labelled Windows-1252 where the server can do it within the six lines;
    # Apache cannot, and sends no type at all.
    local type
    type=$(head -n 6 "$reply" | tr -d '\r' | grep -i '^Content-Type:')
    case $E2E_WEB_SERVER in
        apache2*) [ -z "$type" ] || e2e_fail "$E2E_WEB_SERVER labels the list: $type" ;;
        *) [ "$type" = "Content-Type: text/plain; charset=windows-1252" ] \
               || e2e_fail "$E2E_WEB_SERVER labels the list \"$type\", not as text/plain in windows-1252" ;;
    esac
    tail -n +7 "$reply" | cmp -s - "$E2E_SITE_DIR/binfo.txt" \
        || e2e_fail "$E2E_WEB_SERVER's document for $host is not binfo.txt as it is (see $reply)"

    local url=http://127.0.0.1:$E2E_PORT/~tavik/morv/battles
    curl -s -H "Host: $host" -o "$E2E_WORK/HN1-$host.zip" "$url/HN1.zip" \
        && cmp -s "$E2E_WORK/HN1-$host.zip" "$E2E_SITE_DIR/morv/battles/HN1.zip" \
        || e2e_fail "$E2E_WEB_SERVER does not serve HN1.zip for $host as it is"
    status=$(curl -s -H "Host: $host" -o /dev/null -w '%{http_code}' "$url/HN99.zip")
    [ "$status" = 404 ] || e2e_fail "$E2E_WEB_SERVER answers a missing archive for $host with $status, not 404"
}

# site_recipe_copy FILE DIR EDIT...: the recipe's FILE copied into DIR with
# the club's folder replaced by the run's site and the sed EDITs (the port)
# made; fails when an edit finds nothing to change.
site_recipe_copy()
{
    local file=$E2E_RECIPES/$E2E_WEB_SERVER/$1 copy=$2/$(basename "$1") edit
    shift 2
    cp "$file" "$copy" || e2e_fail "cannot copy $file"
    for edit in "s|/srv/korvessa|$E2E_SITE_DIR|g" "$@"; do
        sed -i "$edit" "$copy"
        cmp -s "$file" "$copy" && e2e_fail "$file has nothing for: sed '$edit'"
        file=$copy.before && cp "$copy" "$file"
    done
    rm -f "$copy.before"
}

e2e_check_server()
{
    # Checks a server's file of its own adds ahead of the usual ones.
    ! declare -F site_server_tenant_checks >/dev/null || site_server_tenant_checks
    e2e_step "$E2E_WEB_SERVER's reply to the program's request, from the recipe's header settings"
    site_check_reply "127.0.0.1:$E2E_PORT"
    e2e_battle_check
    e2e_stop_server

    e2e_step "the recipe's site file, on the run's port and folder"
    local recipe_dir
    recipe_dir=$(site_server_folder "$E2E_WEB_SERVER-recipe") || exit 1
    site_recipe_write_config "$recipe_dir"
    local test_dir=$E2E_SERVER_DIR
    site_server_launch "$recipe_dir"
    site_check_reply "$E2E_RECIPE_HOST"
    e2e_stop_server

    site_server_launch "$test_dir"
    e2e_step "$E2E_WEB_SERVER serves the site again for the program"
    e2e_mark_requests
}
