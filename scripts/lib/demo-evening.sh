#!/usr/bin/env bash
# A member's evening, played by itself in a virtual display and kept as
# pictures: the battle list arrives, each division is looked at, the ticker
# delay is raised in the Options window so the typing can be seen, a battle's
# details are typed, the battle is installed, the credits are watched, Quit.
#
#   demo-evening.sh RELEASE_ARCHIVE BATTLE_SERVER SITE_DIR MISSIONS_DIR PORT PICTURES_DIR
#
# Driven with the end-to-end run's helpers; run from the folder that is to
# hold its working files.
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/endtoend/lib.sh"
# The pictures show the window as a member sees it; so the waits below judge
# no colour of text.
E2E_TEXT=usual

readonly pictures=$6
# Event-queue passes per typed character: slow enough on any machine for the
# panel's typing to be seen, where the first config's 600 is near instant.
readonly member_delay=20000
readonly picked_battle=2

e2e_begin
rm -rf "$pictures"
mkdir -p "$pictures" || e2e_fail "cannot create $pictures"
e2e_start_xvfb
# A window manager, so that each window has its frame as on a member's
# desktop.
openbox --config-file "$(dirname "${BASH_SOURCE[0]}")/demo-openbox.xml" \
    >"$E2E_WORK/openbox.log" 2>&1 </dev/null {ENDTOEND_LOCK_FD}>&- &
E2E_PIDS+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_wait_for "the window manager to start" wm_running
e2e_start_server

app_dir=$E2E_WORK/program
install_location=$E2E_WORK/game
mkdir -p "$install_location/mission"
e2e_make_program_folder "$app_dir"
# The release's own first config.txt: the member types the install location
# into the window.

# As PPM: bare pixels, so two frames that look the same are the same bytes.
main_window_now() { import -window root -crop "$main_window" +repage "ppm:$1"; }

# picture NAME: the main window as NAME.png, once the program has drawn all
# it had to and waits for input. (Not e2e_wait_still: a text box's blinking
# cursor keeps changing the picture.)
picture()
{
    e2e_wait_for "the program to finish drawing $1" e2e_program_idle
    e2e_shot "$1"
    convert "$E2E_SHOT" -crop "$main_window" +repage -strip "$pictures/$1.png" \
        || e2e_fail "cannot write $pictures/$1.png"
}

# A pause without starting a process: read -t on a pipe nobody writes.
exec {pause_fd}<> <(:)

# run_program_for NANOSECONDS: lets the held program run until its main
# thread has spent that long on a processor, or waits for input (asleep, and
# no time spent over 50 looks), then holds it again. Sets ran (nanoseconds
# spent) and went_idle.
run_program_for()
{
    local task=/proc/$E2E_PROGRAM_PID/task/$E2E_PROGRAM_PID start now previous stat quiet=0
    read -r start _ <"$task/schedstat" || e2e_fail "the program ended unexpectedly"
    previous=$start went_idle=0
    kill -CONT "$E2E_PROGRAM_PID"
    while :; do
        read -r -t 0.001 -u "$pause_fd"
        { read -r now _ <"$task/schedstat" && read -r stat <"$task/stat"; } 2>/dev/null \
            || e2e_fail "the program ended unexpectedly"
        [ $((now - start)) -lt "$1" ] || break
        stat=${stat##*) }
        if [ "$now" = "$previous" ] && [ "${stat%% *}" = S ]; then
            quiet=$((quiet + 1))
            [ $quiet -lt 50 ] || { went_idle=1; break; }
        else
            quiet=0
        fi
        previous=$now
    done
    kill -STOP "$E2E_PROGRAM_PID"
    ran=$((now - start))
}

# film NAME MILLISECONDS [CENTISECONDS]: the held program's animation as the
# animated NAME.gif. Between frames the program runs for MILLISECONDS of
# processor time and is held still while each is taken, so a busy machine
# gives the frames a quiet one does. The film ends when the program waits for
# input and the window no longer changes. A frame is shown for the processor
# time the program took to change it (its pace on a machine of its own), or
# for the given centiseconds; the last one for two seconds.
film()
{
    local name=$1 budget=$(($2 * 1000000)) fixed_delay=${3-}
    local frames=$E2E_WORK/$name-frames count=1 previous current total=0 held=(0 0)
    rm -rf "$frames"
    mkdir -p "$frames"
    main_window_now "$frames/1.ppm" || e2e_fail "$name: no frame"
    previous=$(md5sum <"$frames/1.ppm")
    while :; do
        run_program_for $budget
        total=$((total + ran))
        # A limit in the program's work, not in time: a busy machine takes longer.
        [ $total -lt 60000000000 ] || e2e_fail "$name: the window did not come to rest in 60s of the program's time"
        held[count]=$((held[count] + ran))
        main_window_now "$frames/next.ppm" || e2e_fail "$name: no frame"
        current=$(md5sum <"$frames/next.ppm")
        if [ "$current" = "$previous" ]; then
            [ $went_idle = 0 ] || break
            continue
        fi
        previous=$current
        count=$((count + 1))
        held[count]=0
        mv "$frames/next.ppm" "$frames/$count.ppm"
    done
    kill -CONT "$E2E_PROGRAM_PID"
    local i delay arguments=()
    for ((i = 1; i <= count; i++)); do
        if [ $i -eq $count ]; then
            delay=200
        elif [ -n "$fixed_delay" ]; then
            delay=$fixed_delay
        else
            delay=$((held[i] / 10000000))
            [ $delay -ge 2 ] || delay=2
        fi
        arguments+=(-delay "$delay" "$frames/$i.ppm")
    done
    convert -loop 0 "${arguments[@]}" -layers Optimize "$pictures/$name.gif" \
        || e2e_fail "cannot write $pictures/$name.gif"
    rm -rf "$frames"
    e2e_step "$name.gif: $count frames, $((total / 1000000)) ms of the program's time"
}

# hold_program: stops the program until a film lets it run; it is let go
# again whatever happens, so that it can be stopped at the end.
hold_program()
{
    trap 'status=$?; kill -CONT "$E2E_PROGRAM_PID" 2>/dev/null; (exit $status); e2e_cleanup' EXIT
    kill -STOP "$E2E_PROGRAM_PID"
}

# choose_division CODE: clicks its option and waits for its battles.
choose_division()
{
    local option=E2E_OPT_$1 before
    before=$(e2e_list_entries)
    e2e_click_control ${!option}
    list_changed() { e2e_shot list; [ "$(e2e_list_entries)" != "$before" ]; }
    e2e_wait_for "the list to show $1's battles" list_changed
}

# show_first_battle: picks the list's first battle and waits for its details.
show_first_battle()
{
    local before
    before=$(e2e_panel_fingerprint)
    e2e_click_entry 1
    panel_changed() { e2e_shot panel; [ "$(e2e_panel_fingerprint)" != "$before" ]; }
    e2e_wait_for "the panel to show the battle" panel_changed
}

# The line "Data retrieved." is the one text of the reception on a line of
# its own; the others wrap.
list_arrived() { e2e_list_shows 5 hn-list && [ "$(e2e_status_lines | grep -c .)" -eq 1 ]; }
# The installer is done when its button is usable again, after the battle's
# files came: "Installation complete." wraps onto two lines.
battle_installed()
{
    e2e_shot installed
    [ -n "$(ls -A "$install_location/mission")" ] && e2e_install_enabled \
        && [ "$(e2e_status_lines | grep -c .)" -eq 2 ]
}

e2e_step "the member starts the program"
e2e_start_program program
# The main window's part of the screen with its frame, and the boxes in
# front of it; its size was checked at start.
frame_known() { xprop -id "$E2E_MAIN" _NET_FRAME_EXTENTS | grep -q '= [0-9]'; }
e2e_wait_for "the window manager to frame the main window" frame_known
IFS=', ' read -r left right top bottom < <(xprop -id "$E2E_MAIN" _NET_FRAME_EXTENTS | sed 's/.*= //')
main_window=$((448 + left + right))x$((308 + top + bottom))+$((E2E_MAIN_X - left))+$((E2E_MAIN_Y - top))
# The window manager gives the focus to a new utility window, and back to
# one whose box closed, only when asked, as a member's click does.
activate_main() { timeout $E2E_LIMIT xdotool windowactivate --sync "$E2E_MAIN" || e2e_fail "the main window did not become active"; }
activate_main
e2e_wait_for "the battle list, HN's 5 battles shown" list_arrived
picture 01-main-window

e2e_step "the four divisions, each with its first battle"
show_first_battle
picture 02-division-hn
number=3
for code in UM FRS SOLM; do
    choose_division $code
    show_first_battle
    picture "0$number-division-${code,,}"
    number=$((number + 1))
done
choose_division UM

e2e_step "the install location, typed into the window"
e2e_click_control $E2E_TXT_INSTALL_LOCATION
e2e_key ctrl+a BackSpace
xdotool type --delay 5 "$install_location" || e2e_fail "cannot type the install location"

e2e_step "Options: the ticker delay becomes $member_delay"
e2e_click_control $E2E_CMD_OPTIONS
options=$(e2e_wait_window '^Options$') || e2e_fail "no Options window appeared"
e2e_focus "$options"
e2e_click "$options" 96 16 # the delay box
e2e_key ctrl+a BackSpace
xdotool type --delay 20 "$member_delay" || e2e_fail "cannot type the delay"
picture 06-options
e2e_click "$options" 60 60 # OK
e2e_wait_for "the Options window to close on OK" e2e_window_unmapped "$options"
activate_main

e2e_step "UM battle $picked_battle, typed at $member_delay passes a character"
e2e_shot list
# Held still from the click on, so the film starts before the first character.
hold_program
e2e_click_entry $picked_battle
film 07-panel-typing 25

e2e_step "Install Battle, answered Yes"
e2e_click_control $E2E_CMD_INSTALL
box=$(e2e_wait_window '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
picture 08-confirmation
e2e_focus "$box"
e2e_key Return # Yes is the default button
e2e_wait_for '"Installation complete."' battle_installed
activate_main
picture 09-installed
{
    echo "Files in $install_location/mission after installing UM battle $picked_battle:"
    (cd "$install_location/mission" && find . -type f -printf '%P  %s bytes\n' | sort)
} >"$pictures/10-mission-files.txt"
[ "$(wc -l <"$pictures/10-mission-files.txt")" -gt 1 ] || e2e_fail "nothing was installed in $install_location/mission"

e2e_step "About: the credits"
# Typed at the About window's own pace, far too fast to see: the film runs
# the program for a little of its time between frames and plays them in slow
# motion. On a machine whose every core is busy the program could run on for
# a whole time slice before the film gets its turn to hold it; at the lowest
# priority it yields to the film instead, so a busy machine gives more frames.
hold_program
renice -n 19 -p "$E2E_PROGRAM_PID" >/dev/null
e2e_click_control $E2E_CMD_ABOUT
film 11-about-credits 1 8
about=$(e2e_wait_window '^About Orrim Battle Installer v2\.3$') || e2e_fail "no About window appeared"
e2e_click "$about" 212 54
e2e_wait_for "the About window to close on a click" e2e_window_unmapped "$about"

e2e_step "Quit"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
[ ! -s "$E2E_PROGRAM_LOG" ] || e2e_fail "the program printed: $(cat "$E2E_PROGRAM_LOG")"
e2e_step "the evening is over"
