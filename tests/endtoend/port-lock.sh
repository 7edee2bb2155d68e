# The loopback port the end-to-end runs and the nginx check use, from every
# build folder on this machine: one run at a time, through a lock file.
# Sourced; a failure ends the script with status 1.

endtoend_port_listening()
{
    timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

# endtoend_take_port PORT: waits for the port's turn, then fails when
# something else listens there. The lock goes with the script's end: every
# process it starts must close ENDTOEND_LOCK_FD ({ENDTOEND_LOCK_FD}>&-).
endtoend_take_port()
{
    local port=$1 lock=${TMPDIR:-/tmp}/orrim-endtoend-port-$1.lock
    exec {ENDTOEND_LOCK_FD}>>"$lock" || { echo "FAIL: cannot open $lock" >&2; exit 1; }
    if ! flock -n "$ENDTOEND_LOCK_FD"; then
        echo "== [${SECONDS}s] waiting for another run on port $port"
        # As long as another run may take on a busy machine (its ctest TIMEOUT).
        flock -w 600 "$ENDTOEND_LOCK_FD" || { echo "FAIL: another run kept port $port for 600s" >&2; exit 1; }
    fi
    if endtoend_port_listening "$port"; then
        echo "FAIL: port $port on 127.0.0.1 is taken; free it, or configure with" \
             "-DORRIM_ENDTOEND_PORT=<another port>" >&2
        exit 1
    fi
}
