#!/usr/bin/env bash
# A member's evening in a real window: the battle list arrives, a division
# and two battles are picked (mouse, then keyboard), one battle is installed,
# the credits are watched and closed, and the program is quit. Then it starts
# again on the settings it wrote.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Line 7 of the reply is "Last updated:  21 Dec" and its CR: the stamp is
# what follows the 15-character label, without the CR.
readonly received_stamp="21 Dec"
readonly installed_battle=UM2

e2e_begin
e2e_start_xvfb
e2e_start_server
e2e_check_server

app_dir="$E2E_WORK/program dir"
install_location="$E2E_WORK/e2e x/game"
mkdir -p "$install_location/mission"
e2e_make_program_folder "$app_dir"
e2e_write_config "$install_location" "an old stamp" "TF" " 0 "

e2e_step "first start: the battle list arrives"
e2e_start_program first-run
e2e_wait_for '"Data retrieved." (one line of green in the status label)' e2e_data_retrieved
# A web server may write its log a moment later; lighttpd logs the request
# line with its target cut to the path.
served_list() { e2e_requests | grep -qxE "200 GET (http://127\.0\.0\.1:$E2E_PORT)?/~tavik/binfo\.txt HTTP/1\.0"; }
e2e_wait_for "the server's log to show binfo.txt served" served_list
# The first division is selected at start: its two battles are listed.
e2e_wait_for "the list to show HN's 2 battles" e2e_list_shows 2 hn-list
e2e_check_received_stamp
stamp_look=$(e2e_fingerprint $E2E_X $E2E_Y $E2E_W $E2E_H)

e2e_step "division UM by mouse"
e2e_click_control $E2E_OPT_UM
e2e_wait_for "the list to show UM's 3 battles" e2e_list_shows 3 um-list

e2e_step "battle 1 by mouse"
e2e_click_entry 1
panel_typing() { e2e_shot panel-um1; e2e_control $E2E_PIC_BINFO; e2e_has_colour $E2E_X $E2E_Y $E2E_W $E2E_H 00C800; }
e2e_wait_for "the panel to show text" panel_typing
e2e_wait_still panel-um1 $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 1"
first_panel=$(e2e_panel_fingerprint)

e2e_step "battle 2 by keyboard"
e2e_key Down
panel_changed() { e2e_shot panel-um2; [ "$(e2e_panel_fingerprint)" != "$first_panel" ]; }
e2e_wait_for "the panel to change after Down" panel_changed
e2e_control $E2E_PIC_BINFO
e2e_wait_still panel-um2 $E2E_X $E2E_Y $E2E_W $E2E_H
e2e_check_panel "UM 2"
# The selection bar is on the second entry now, and only there.
entries=$(e2e_list_entries)
[ "$(sed -n 2p <<<"$entries" | cut -d' ' -f5)" != "$(sed -n 1p <<<"$entries" | cut -d' ' -f5)" ] \
    && [ "$(sed -n 1p <<<"$entries" | cut -d' ' -f5)" = "$(sed -n 3p <<<"$entries" | cut -d' ' -f5)" ] \
    || e2e_fail "the second entry is not the one selected: $entries"

e2e_step "Install Battle, answered Yes"
e2e_install_enabled || e2e_fail '"Install Battle" is not usable'
e2e_click_control $E2E_CMD_INSTALL
box=$(e2e_wait_window '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
[ "$(e2e_window_title "$box")" = "Battle Installation" ] || e2e_fail "the box is titled $(e2e_window_title "$box")"
e2e_shot confirmation
e2e_focus "$box"
e2e_key Return # Yes is the default button
e2e_wait_for "the confirmation box to close" e2e_window_unmapped "$box"

mission_dir="$install_location/mission"
unpacked() { e2e_mission_unpacked "$installed_battle" "$mission_dir"; }
e2e_wait_for "$installed_battle's mission files in $mission_dir" unpacked
cmp "$E2E_SITE_DIR/morv/battles/$installed_battle.zip" "$app_dir/tempfile.zip" \
    || e2e_fail "tempfile.zip is not the served $installed_battle.zip"
served_archive() { e2e_requests | grep -q "^200 GET .*/~tavik/morv/battles/$installed_battle\.zip HTTP/"; }
e2e_wait_for "the server's log to show $installed_battle.zip served" served_archive
[ "$(e2e_requests | grep -c '/morv/battles/')" -eq 1 ] || e2e_fail "more than one archive was fetched: $(e2e_requests)"

e2e_wait_for '"Installation complete." (two lines of green)' e2e_install_finished

e2e_step "About"
e2e_click_control $E2E_CMD_ABOUT
about=$(e2e_wait_window '^About Orrim Battle Installer v2\.3$') || e2e_fail "no About window appeared"
[ "$(e2e_window_title "$about")" = "About Orrim Battle Installer v2.3" ] \
    || e2e_fail "the About window is titled $(e2e_window_title "$about")"
e2e_window_is "$about" 424 109
read -r about_x about_y < <(e2e_window_origin "$about")
about_rect="$((about_x - E2E_MAIN_X)) $((about_y - E2E_MAIN_Y)) 424 109"
# The credits are typed in red, the closing hint in green; once they
# stand still the animation has finished.
hint_shown() { e2e_shot about; e2e_has_colour $about_rect 00C800; }
e2e_wait_for "the credits' hint in green" hint_shown
e2e_wait_still about-done $about_rect
# Five lines of credits in red (200,0,0), an empty line, the hint in green.
credits=$(e2e_ink_lines $about_rect 000000 | cut -d' ' -f5 | tr '\n' ' ')
[ "$credits" = "C80000 C80000 C80000 C80000 C80000 00C800 " ] \
    || e2e_fail "the finished credits show the lines: $credits(see about-done.png)"
e2e_click "$about" 212 54
e2e_wait_for "the About window to close on a click" e2e_window_unmapped "$about"
e2e_window_mapped "$E2E_MAIN" || e2e_fail "the main window went with the About window"

e2e_step "Quit"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
config_after_quit=("$install_location" "$received_stamp" "TF" " 0 ")
e2e_check_config "after Quit" "${config_after_quit[@]}"

# With the server gone nothing can replace the stamp: what the second start
# shows comes from config.txt.
e2e_step "second start on the settings it wrote, no server"
e2e_stop_server
e2e_start_program second-run
connection_refused() { e2e_shot second-start; e2e_status_lines | grep -q ' FF0000$'; }
e2e_wait_for "the red error of the refused connection" connection_refused
e2e_control $E2E_LBL_LASTUPDATE
[ "$(e2e_fingerprint $E2E_X $E2E_Y $E2E_W $E2E_H)" = "$stamp_look" ] \
    || e2e_fail "the second start shows another stamp (see second-start.png)"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
e2e_check_config "after the second run" "${config_after_quit[@]}"

e2e_step "passed"
