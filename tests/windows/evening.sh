#!/usr/bin/env bash
# A member's evening with the Windows release under Wine: the zip unpacked
# into a fresh folder, the battle list fetched with the exact request, two
# battles typed (one picked while the other is still being typed), a battle
# installed into a game folder whose name has a space and then installed
# again over itself (one file of it read-only), and Quit writing config.txt; then Quit while a slowed
# extraction runs, which the extractor finishes on its own.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly received_stamp="21 Dec"
readonly installed_battle=UM3
# The member's form of the game folder, with a space; on drive C: of the
# run's own Wine prefix.
readonly install_location='c:\tie fighter'

e2e_begin_wine
e2e_start_xvfb
e2e_start_server

app_dir="$E2E_WORK/program dir"
mission_dir="$WINEPREFIX/drive_c/tie fighter/mission"
mkdir -p "$mission_dir"
e2e_make_program_folder "$app_dir"
# The delay of the first config.txt, slow enough to pick a second battle
# while the first is still being typed.
e2e_write_config "$install_location" "an old stamp" "TF" " 600 "

e2e_step "first start: the battle list arrives"
E2E_PROGRAM_ENV=(PKUNZIP_REFUSE_READ_ONLY=1)
e2e_start_program first-run
e2e_wait_for '"Data retrieved." (one line of green in the status label)' e2e_data_retrieved
printf 'GET http://127.0.0.1:%s/~tavik/binfo.txt HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n' \
    "$E2E_PORT" >"$E2E_WORK/expected-heads"
cmp "$E2E_WORK/expected-heads" "$E2E_HEADS" || e2e_fail "the request was: $(od -c "$E2E_HEADS")"
e2e_wait_for "the list to show HN's 2 battles" e2e_list_shows 2 hn-list
e2e_check_received_stamp

e2e_step "division UM by mouse, battle 1 by mouse"
e2e_click_control $E2E_OPT_UM
e2e_wait_for "the list to show UM's 3 battles" e2e_list_shows 3 um-list
e2e_click_entry 1
e2e_control $E2E_PIC_BINFO
panel_typing() { e2e_shot "$1"; e2e_has_colour $E2E_X $E2E_Y $E2E_W $E2E_H 00C800; }
e2e_wait_for "the panel to show text" panel_typing panel-um1
e2e_wait_still panel-um1 $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 1"
first_panel=$(e2e_panel_fingerprint)

e2e_step "battle 2 by keyboard, and battle 3 while battle 2 is being typed"
e2e_key Down
e2e_control $E2E_PIC_BINFO
panel_restarted() { e2e_shot panel-um2-typing; [ "$(e2e_panel_fingerprint)" != "$first_panel" ]; }
e2e_wait_for "the panel to change after Down" panel_restarted
e2e_key End
lines_typed=$(e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000 | grep -c .)
[ "$lines_typed" -lt 6 ] || e2e_fail "battle 2 was typed whole before End was pressed (panel-um2-typing.png)"
e2e_control $E2E_PIC_BINFO
e2e_wait_still panel-um3-picked-while-typing $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 3 picked while UM 2 was typed"
picked_while_typing=$(e2e_panel_fingerprint)

e2e_step "battle 2 by keyboard, then battle 3 alone"
e2e_key Up
e2e_control $E2E_PIC_BINFO
panel_changed() { e2e_shot panel-um2; [ "$(e2e_panel_fingerprint)" != "$picked_while_typing" ]; }
e2e_wait_for "the panel to change after Up" panel_changed
e2e_wait_still panel-um2 $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 2"
second_panel=$(e2e_panel_fingerprint)
e2e_key Down
panel_left_um2() { e2e_shot panel-um3; [ "$(e2e_panel_fingerprint)" != "$second_panel" ]; }
e2e_wait_for "the panel to change after Down" panel_left_um2
e2e_control $E2E_PIC_BINFO
e2e_wait_still panel-um3 $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 3"
[ "$(e2e_panel_fingerprint)" = "$picked_while_typing" ] \
    || e2e_fail "battle 3 picked while battle 2 was typed did not come out whole (panel-um3-picked-while-typing.png, panel-um3.png)"

unpacked() { e2e_mission_unpacked "$installed_battle" "$mission_dir"; }
# install NAME: Install Battle, answered Yes, until "Installation complete.".
install()
{
    e2e_install_enabled || e2e_fail '"Install Battle" is not usable'
    e2e_click_control $E2E_CMD_INSTALL
    local box
    box=$(e2e_wait_window '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
    e2e_shot "$1-confirmation"
    e2e_focus "$box"
    e2e_key Return # Yes is the default button
    e2e_wait_for "the confirmation box to close" e2e_window_unmapped "$box"
    e2e_wait_for '"Installation complete." (two lines of green)' e2e_install_finished
    cp "$E2E_SHOT" "$E2E_WORK/$1.png"
    unpacked || e2e_fail "$1: $mission_dir holds: $(ls -l "$mission_dir")"
    cmp "$E2E_SITE_DIR/morv/battles/$installed_battle.zip" "$app_dir/tempfile.zip" \
        || e2e_fail "$1: tempfile.zip is not the served $installed_battle.zip"
}

e2e_step "Install Battle into $install_location\\mission"
install first-install
e2e_step "Install Battle again, over what the first install left"
# A file the member changed in between is replaced by the battle's own.
first_file=$(cd "$E2E_MISSIONS_DIR/$installed_battle" && ls | head -n 1)
echo "changed by the member" >"$mission_dir/$first_file"
# And marked read-only, as a file copied from the game's CD is: Windows
# refuses to rename over it where Wine does not, so pkunzip.exe is asked to
# refuse as Windows does (PKUNZIP_REFUSE_READ_ONLY, set at the start).
chmod a-w "$mission_dir/$first_file"
install second-install
[ -n "$(find "$mission_dir/$first_file" -perm -u+w)" ] \
    || e2e_fail "the replaced $first_file is still read-only: $(ls -l "$mission_dir/$first_file")"
[ "$(grep -c "/~tavik/morv/battles/$installed_battle\.zip HTTP/" "$E2E_WORK/server.log")" -eq 2 ] \
    || e2e_fail "the archive was not fetched twice: $(cat "$E2E_WORK/server.log")"

e2e_step "Quit"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
config_after_quit=("$install_location" "$received_stamp" "TF" " 600 ")
e2e_check_config "after Quit" "${config_after_quit[@]}"

e2e_step "Quit while a battle is typed and a slowed extraction runs"
# The window goes at once and the program ends; the extractor, left to
# itself, puts the battle in place whole.
echo "changed by the member" >"$mission_dir/$first_file"
E2E_PROGRAM_ENV=(PKUNZIP_DELAY_MS=700)
e2e_start_program quit-during-install
e2e_wait_for '"Data retrieved."' e2e_data_retrieved
e2e_click_control $E2E_OPT_UM
e2e_wait_for "the list to show UM's 3 battles" e2e_list_shows 3 um-list-again
e2e_click_entry 3
e2e_click_control $E2E_CMD_INSTALL
box=$(e2e_wait_window '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
e2e_focus "$box"
e2e_key Return
extracting() { compgen -G "$mission_dir/.pkunzip-*" >/dev/null; }
e2e_wait_for "pkunzip.exe to write its first file" extracting
e2e_shot quit-while-typing-and-extracting
e2e_control $E2E_PIC_BINFO
[ "$(e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000 | grep -c .)" -lt 6 ] \
    || e2e_fail "battle 3 was typed whole before Quit (quit-while-typing-and-extracting.png)"
e2e_click_control $E2E_CMD_QUIT
quit_at=$(date +%s%N)
# within MILLISECONDS WHAT COMMAND...: COMMAND succeeds that soon after Quit.
within() {
    local limit=$1 what=$2
    shift 2
    until "$@"; do
        [ $((($(date +%s%N) - quit_at) / 1000000)) -lt "$limit" ] || e2e_fail "$what took over $limit ms after Quit"
        sleep 0.02
    done
}
# Roomy for a busy machine: a program that waited for the extractor is
# caught below; one that lingered in its event loop took half a minute.
within 5000 "the main window to close" e2e_window_unmapped "$E2E_MAIN"
within 10000 "the program to end" e2e_program_ended
e2e_wait_program_exit
e2e_step "the program ended $((($(date +%s%N) - quit_at) / 1000000)) ms after Quit"
unpacked && e2e_fail "the extraction was over before the program ended: it was not left to finish"
e2e_check_config "after Quit during the install" "${config_after_quit[@]}"
e2e_wait_for "pkunzip.exe, left to itself, to install $installed_battle whole" unpacked
leftovers() { ! compgen -G "$mission_dir/.pkunzip-*" >/dev/null; }
e2e_wait_for "pkunzip.exe to leave no temporary file" leftovers

e2e_step "passed"
