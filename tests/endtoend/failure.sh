#!/usr/bin/env bash
# When an installation goes wrong and when the member quits during one, in a
# real window: with no mission folder in the install location, "Install
# Battle" ends in a "Battle Installation" box that says so, and the status
# line shows a short red text on its two lines, at scale 1 and 2. Then
# Ctrl+C in the program's terminal (SIGINT to its process group) during a
# slowed extraction ends the program at once, and the extractor, untouched,
# puts the battle in place whole.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly installed_battle=UM2

e2e_begin
e2e_start_xvfb
e2e_start_server

app_dir="$E2E_WORK/program dir"
install_location="$E2E_WORK/e2e x/game"
mkdir -p "$install_location"
e2e_make_program_folder "$app_dir"
e2e_write_config "$install_location" "an old stamp" "TF" " 1 "

# The status label's lines of text, at the program's scale.
status_lines()
{
    e2e_control $E2E_LBL_STATUS
    e2e_scaled
    e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000
}

# only_shades LINES PATTERN: every colour of the lines matches PATTERN, as
# the shades of one colour on black do where Qt smooths the text (at scale 2).
only_shades()
{
    [ -n "$1" ] && [ -z "$(cut -d' ' -f5 <<<"$1" | tr ',' '\n' | grep -vx "$2")" ]
}

retrieved()
{
    e2e_shot "retrieved-$E2E_SCALE"
    local lines
    lines=$(status_lines)
    [ "$(grep -c . <<<"$lines")" -eq 1 ] && only_shades "$lines" '00..00'
}

# e2e_click_control, at the program's scale.
click_scaled()
{
    e2e_control "$@"
    e2e_scaled
    e2e_click "$E2E_MAIN" $((E2E_X + E2E_W / 2)) $((E2E_Y + E2E_H / 2))
}

# The list's second entry: a click on the first, then Down.
choose_second_entry()
{
    e2e_list_inside
    e2e_scaled
    e2e_click "$E2E_MAIN" $((E2E_X + 10 * E2E_SCALE)) $((E2E_Y + 5 * E2E_SCALE))
    sleep 0.3
    e2e_key Down
    sleep 0.3
}

# confirm_install: presses "Install Battle" and answers Yes; prints the box's id.
confirm_install()
{
    click_scaled $E2E_CMD_INSTALL
    local box
    box=$(e2e_wait_window '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
    e2e_focus "$box"
    e2e_key Return
    e2e_wait_for "the confirmation box to close" e2e_window_unmapped "$box"
    echo "$box"
}

# A visible "Battle Installation" box other than the window $1.
another_box()
{
    local id
    for id in $(xdotool search --onlyvisible --name '^Battle Installation$' 2>/dev/null); do
        [ "$id" != "$1" ] && { echo "$id"; return 0; }
    done
    return 1
}

failure_told()
{
    local scale=$1
    e2e_step "scale $scale: install into a location without a mission folder"
    e2e_start_program_at_scale "$scale" "no-mission-$scale"
    e2e_wait_for '"Data retrieved."' retrieved
    click_scaled $E2E_OPT_UM
    sleep 0.5
    choose_second_entry
    local confirmation box
    confirmation=$(confirm_install) || e2e_fail "scale $scale: the install was not confirmed"
    e2e_wait_for "a box telling of the failure" another_box "$confirmation" >/dev/null
    box=$(another_box "$confirmation")
    [ "$(e2e_window_title "$box")" = "Battle Installation" ] || e2e_fail "the box is titled $(e2e_window_title "$box")"
    e2e_shot "failure-box-$scale"
    # The box names the battle and the location; xdotool cannot read its
    # text, but the program's error output names the failure too.
    e2e_focus "$box"
    e2e_key Return
    e2e_wait_for "the failure box to close" e2e_window_unmapped "$box"
    e2e_shot "failure-status-$scale"
    local lines
    lines=$(status_lines)
    [ "$(grep -c . <<<"$lines")" -eq 2 ] && only_shades "$lines" '..0000' && grep -q FF0000 <<<"$lines" \
        || e2e_fail "scale $scale: the status line does not show two lines of red: $lines (see failure-status-$scale.png)"
    e2e_install_enabled_scaled || e2e_fail "scale $scale: \"Install Battle\" is not usable again"
    [ ! -e "$install_location/mission" ] || e2e_fail "a mission folder was made"
    click_scaled $E2E_CMD_QUIT
    e2e_wait_program_exit
}

e2e_install_enabled_scaled()
{
    e2e_control $E2E_CMD_INSTALL
    e2e_scaled
    [ "$(e2e_colours $((E2E_X + 3)) $((E2E_Y + 3)) $((E2E_W - 6)) $((E2E_H - 6)) \
        | awk '$1 == "000000" {n = $2} END {print n + 0}')" -gt 20 ]
}

failure_told 1
failure_told 2

e2e_step "Ctrl+C during a slowed extraction"
mission_dir="$install_location/mission"
mkdir -p "$mission_dir"
printf 'an older battle\r\n' >"$mission_dir/OLD.TXT"
E2E_OWN_SESSION=1
E2E_PROGRAM_ENV=(PKUNZIP_DELAY_MS=700)
e2e_start_program_at_scale 1 interrupted
[ "$(ps -o pgid= -p "$E2E_PROGRAM_PID" | tr -d ' ')" = "$E2E_PROGRAM_PID" ] \
    || e2e_fail "the program does not lead a process group of its own"
e2e_wait_for '"Data retrieved."' retrieved
click_scaled $E2E_OPT_UM
sleep 0.5
choose_second_entry
confirm_install >/dev/null || e2e_fail "the install was not confirmed"
extracting() { compgen -G "$mission_dir/.pkunzip-*" >/dev/null; }
e2e_wait_for "pkunzip to write its first file" extracting
extractor=$(ps -o pid= --ppid "$E2E_PROGRAM_PID" | tr -d ' ')
[ -n "$extractor" ] || e2e_fail "no extractor runs under the program"
E2E_PIDS+=("$extractor")
[ "$(ps -o sid= -p "$extractor" | tr -d ' ')" != "$(ps -o sid= -p "$E2E_PROGRAM_PID" | tr -d ' ')" ] \
    || e2e_fail "the extractor shares the program's session"

interrupted_at=$(date +%s%N)
kill -INT -- "-$E2E_PROGRAM_PID"
# No clock limit, which a busy machine could break: the program must end
# while the slowed extractor still runs, which no wait for it allows.
e2e_wait_for "the program to end" e2e_program_ended
wait "$E2E_PROGRAM_PID" || e2e_fail "the program ended with status $?"
e2e_step "the program ended after $((($(date +%s%N) - interrupted_at) / 1000000)) ms"
kill -0 "$extractor" 2>/dev/null || e2e_fail "the extractor did not outlive the program"
head -n 1 "$app_dir/config.txt" | grep -qF "$install_location" || e2e_fail "config.txt was not written"

expected_files=$( (cd "$E2E_MISSIONS_DIR/$installed_battle" && ls; echo OLD.TXT) | LC_ALL=C sort)
whole()
{
    [ "$(cd "$mission_dir" && ls -A | LC_ALL=C sort)" = "$expected_files" ] || return 1
    local file
    for file in $(cd "$E2E_MISSIONS_DIR/$installed_battle" && ls); do
        cmp -s "$E2E_MISSIONS_DIR/$installed_battle/$file" "$mission_dir/$file" || return 1
    done
}
e2e_wait_for "$installed_battle whole in $mission_dir" whole
# Gone, or a zombie no one has reaped yet.
extractor_gone() { ! kill -0 "$extractor" 2>/dev/null || [ "$(ps -o stat= -p "$extractor" | cut -c1)" = Z ]; }
e2e_wait_for "the extractor to end" extractor_gone

e2e_step "passed"
