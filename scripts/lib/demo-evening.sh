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

readonly pictures=$6
# Event-queue passes per typed character: slow enough on any machine for the
# panel's typing to be seen, where the first config's 600 is near instant.
readonly member_delay=20000
readonly picked_battle=2

e2e_begin
rm -rf "$pictures"
mkdir -p "$pictures" || e2e_fail "cannot create $pictures"
e2e_start_xvfb
e2e_start_server

app_dir=$E2E_WORK/program
install_location=$E2E_WORK/game
mkdir -p "$install_location/mission"
e2e_make_program_folder "$app_dir"
# The release's own first config.txt: the member types the install location
# into the window.

# As PPM: bare pixels, so two frames that look the same are the same bytes.
main_window_now() { import -window root -crop "$main_window" +repage "ppm:$1"; }

# picture NAME: the main window as NAME.png.
picture()
{
    e2e_shot "$1"
    convert "$E2E_SHOT" -crop "$main_window" +repage -strip "$pictures/$1.png" \
        || e2e_fail "cannot write $pictures/$1.png"
}

# film NAME STILL_FRAMES STEP [CENTISECONDS]: records the main window from
# its first change until it has looked the same for STILL_FRAMES frames, and
# keeps the changing frames as the animated NAME.gif. STEP runs before each
# frame. A frame is shown for as long as the screen held it, or for the given
# centiseconds; the last one for two seconds.
film()
{
    local name=$1 still_frames=$2 step=$3 fixed_delay=${4-}
    local frames=$E2E_WORK/$name-frames deadline=$((SECONDS + 90))
    local count=0 same=0 previous="" current shown=()
    rm -rf "$frames"
    mkdir -p "$frames"
    while [ $count -lt 2 ] || [ $same -lt "$still_frames" ]; do
        [ $SECONDS -lt $deadline ] || e2e_fail "$name: the window did not come to rest within 90s"
        $step
        main_window_now "$frames/next.ppm" || e2e_fail "$name: no frame"
        current=$(md5sum <"$frames/next.ppm")
        if [ "$current" = "$previous" ]; then
            same=$((same + 1))
            continue
        fi
        same=0
        previous=$current
        count=$((count + 1))
        mv "$frames/next.ppm" "$frames/$count.ppm"
        shown+=("$EPOCHREALTIME")
    done
    local i delay arguments=()
    for ((i = 1; i <= count; i++)); do
        if [ $i -eq $count ]; then
            delay=200
        elif [ -n "$fixed_delay" ]; then
            delay=$fixed_delay
        else
            delay=$(awk -v a="${shown[i - 1]}" -v b="${shown[i]}" 'BEGIN {d = int((b - a) * 100 + 0.5); print d < 2 ? 2 : d}')
        fi
        arguments+=(-delay "$delay" "$frames/$i.ppm")
    done
    convert -loop 0 "${arguments[@]}" -layers Optimize "$pictures/$name.gif" \
        || e2e_fail "cannot write $pictures/$name.gif"
    rm -rf "$frames"
    e2e_step "$name.gif: $count frames"
}
keep_running() { kill -0 "$E2E_PROGRAM_PID" 2>/dev/null || e2e_fail "the program ended unexpectedly"; }

# The credits are typed at the About window's own pace, far too fast to see:
# the program runs for a few milliseconds between frames and is held still
# while each is taken, so their GIF plays in slow motion.
run_a_little()
{
    keep_running
    kill -CONT "$E2E_PROGRAM_PID"
    sleep 0.004
    kill -STOP "$E2E_PROGRAM_PID"
}

# choose_division CODE: clicks its option and waits for its battles.
choose_division()
{
    local option=E2E_OPT_$1 before
    before=$(e2e_list_entries)
    e2e_click_control ${!option}
    list_changed() { e2e_shot list; [ "$(e2e_list_entries)" != "$before" ]; }
    e2e_wait_for 10 "the list to show $1's battles" list_changed
}

# show_first_battle: picks the list's first battle and waits for its details.
show_first_battle()
{
    e2e_click_entry 1
    e2e_control $E2E_PIC_BINFO
    e2e_wait_still 30 panel $E2E_X $E2E_Y $E2E_W $E2E_H
}

e2e_step "the member starts the program"
e2e_start_program program
# The main window's part of the screen, with the boxes in front of it; its
# size was checked at start.
main_window=448x308+$E2E_MAIN_X+$E2E_MAIN_Y
e2e_wait_for 30 '"Data retrieved."' e2e_data_retrieved
e2e_wait_for 10 "the list to show HN's 5 battles" e2e_list_shows 5 hn-list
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
options=$(e2e_wait_window 15 '^Options$') || e2e_fail "no Options window appeared"
e2e_focus "$options"
e2e_click "$options" 96 16 # the delay box
e2e_key ctrl+a BackSpace
xdotool type --delay 20 "$member_delay" || e2e_fail "cannot type the delay"
picture 06-options
e2e_click "$options" 60 60 # OK
e2e_wait_for 10 "the Options window to close on OK" e2e_window_unmapped "$options"

e2e_step "UM battle $picked_battle, typed at $member_delay passes a character"
e2e_shot list
e2e_click_entry $picked_battle
film 07-panel-typing 12 keep_running

e2e_step "Install Battle, answered Yes"
e2e_click_control $E2E_CMD_INSTALL
box=$(e2e_wait_window 15 '^Battle Installation$') || e2e_fail 'no "Battle Installation" box appeared'
picture 08-confirmation
e2e_focus "$box"
e2e_key Return # Yes is the default button
e2e_wait_for 30 '"Installation complete."' e2e_install_finished
picture 09-installed
{
    echo "Files in $install_location/mission after installing UM battle $picked_battle:"
    (cd "$install_location/mission" && find . -type f -printf '%P  %s bytes\n' | sort)
} >"$pictures/10-mission-files.txt"
[ "$(wc -l <"$pictures/10-mission-files.txt")" -gt 1 ] || e2e_fail "nothing was installed in $install_location/mission"

e2e_step "About: the credits"
# Held still from the click on, so the film starts before the first character.
trap 'status=$?; kill -CONT "$E2E_PROGRAM_PID" 2>/dev/null; (exit $status); e2e_cleanup' EXIT
kill -STOP "$E2E_PROGRAM_PID"
e2e_click_control $E2E_CMD_ABOUT
film 11-about-credits 8 run_a_little 8
kill -CONT "$E2E_PROGRAM_PID"
about=$(e2e_wait_window 15 '^About Orrim Battle Installer v2\.3$') || e2e_fail "no About window appeared"
e2e_click "$about" 212 54
e2e_wait_for 10 "the About window to close on a click" e2e_window_unmapped "$about"

e2e_step "Quit"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
[ ! -s "$E2E_PROGRAM_LOG" ] || e2e_fail "the program printed: $(cat "$E2E_PROGRAM_LOG")"
e2e_step "the evening is over"
