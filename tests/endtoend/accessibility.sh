#!/usr/bin/env bash
# A member who listens: the program as a screen reader meets it, through the
# accessibility bus (AT-SPI) of a D-Bus session of the run's own, in a
# virtual display, driven by the keyboard alone. accessibility.py walks the
# program's tree and plays the evening; this script starts what it needs and
# checks what the evening left on disk.
#
# Windows' UI Automation reads the same Qt accessible interfaces (one code for
# both platforms), and Wine's UI Automation is too incomplete to judge them,
# so the Windows side is proven by these interfaces built for Windows and
# their unit suite (tests/app/test_accessibility.cpp), not by a Wine run.
readonly python=/usr/bin/python3
if [ -z "${E2E_ACCESSIBILITY_SESSION:-}" ]; then
    # Debian's python, which python3-pyatspi installs into.
    if ! command -v dbus-run-session >/dev/null || ! [ -x /usr/libexec/at-spi-bus-launcher ] \
        || ! "$python" -c 'import pyatspi' 2>/dev/null; then
        echo "SKIP: the accessibility test needs dbus-run-session, at-spi-bus-launcher and pyatspi" \
             "(Debian: dbus at-spi2-core python3-pyatspi)"
        exit 77
    fi
    # A session bus of its own; the accessibility bus starts on it on demand.
    E2E_ACCESSIBILITY_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly installed_battle=UM2

e2e_begin
e2e_start_xvfb
e2e_start_server
e2e_check_server

app_dir="$E2E_WORK/program dir"
install_location="$E2E_WORK/game"
no_game="$E2E_WORK/no game here"
mkdir -p "$install_location/mission"
e2e_make_program_folder "$app_dir"
e2e_write_config "$install_location" "an old stamp" "TF" " 0 "

e2e_step "the bus's listener, then the program with its accessibility bridge on"
# The listener registers for its events before the program joins the bus:
# the program asks the bus once, when it joins, which events anyone wants.
ready=$E2E_WORK/listening
program_pid_file=$E2E_WORK/program-pid
timeout $((E2E_LIMIT * 4)) "$python" "$(dirname "${BASH_SOURCE[0]}")/accessibility.py" \
    "$ready" "$program_pid_file" "$E2E_LIMIT" "$no_game" >"$E2E_WORK/bus.log" 2>&1 </dev/null \
    {ENDTOEND_LOCK_FD}>&- &
listener=$!
E2E_PIDS+=($listener)
listening() { [ -e "$ready" ] || { kill -0 "$listener" 2>/dev/null || e2e_fail "the listener ended: $(cat "$E2E_WORK/bus.log")"; false; }; }
e2e_wait_for "the listener to register on the accessibility bus" listening
E2E_PROGRAM_ENV+=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
e2e_start_program program
echo "$E2E_PROGRAM_PID" >"$program_pid_file"

e2e_step "the evening through the accessibility bus"
wait "$listener"
status=$?
cat "$E2E_WORK/bus.log"
[ $status -eq 0 ] || e2e_fail "the walk through the accessibility bus failed (status $status)"

e2e_wait_program_exit
e2e_mission_unpacked "$installed_battle" "$install_location/mission" \
    || e2e_fail "the keyboard's install did not put $installed_battle into $install_location/mission"
e2e_step "passed"
