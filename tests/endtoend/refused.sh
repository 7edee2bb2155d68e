#!/usr/bin/env bash
# The battle server refuses the connection: the status line turns red with
# the error, the battle list stays empty, and Quit still ends the program
# cleanly with the settings written.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_begin
e2e_start_xvfb

app_dir="$E2E_WORK/program dir"
install_location="$E2E_WORK/e2e x/game"
mkdir -p "$install_location/mission"
e2e_make_program_folder "$app_dir"
# Line 3 and line 4 in forms the program never writes, so the rewrite shows.
e2e_write_config "$install_location" "kept stamp" "XW" "0"

# Nothing but red text in the status label, on the two lines that
# "Error: " and the description take.
status_red()
{
    e2e_shot refused
    local lines
    lines=$(e2e_status_lines)
    [ -n "$lines" ] && [ -z "$(cut -d' ' -f5 <<<"$lines" | grep -vx FF0000)" ]
}

e2e_step "start against port $E2E_PORT, where nothing listens"
e2e_start_program run
e2e_wait_for "the status line to turn red" status_red
# The list stays empty: nothing but its background inside its border.
e2e_list_inside
[ "$(e2e_colours $E2E_X $E2E_Y $E2E_W $E2E_H)" = "404040 $((E2E_W * E2E_H))" ] \
    || e2e_fail "the battle list is not empty (see refused.png)"
[ -z "$(grep -i failure "$E2E_WORK/run.log")" ] || e2e_fail "the program reported: $(cat "$E2E_WORK/run.log")"

e2e_step "Quit"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
e2e_check_config "after Quit" "$install_location" "kept stamp" "TF" " 0 "

e2e_step "passed"
