#!/usr/bin/env bash
# The program's windows at 192 DPI under Wine: the main window, Options and
# the About credits come out at twice their size, drawn at the screen's
# density, with every widget where the Linux program puts it at
# QT_SCALE_FACTOR=2; not a 96 DPI picture stretched.
#
#   dpi.sh RELEASE_ZIP BATTLE_SERVER SITE_DIR MISSIONS_DIR PORT LINUX_ARCHIVE
# (LINUX_ARCHIVE: the Linux release archive of the same build, the program
# the Windows windows are held against)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

linux_archive=$6
# Each window's inside at each scale, in screen pixels: main 6720 x 4620
# twips, Options 1785 x 1110, About 424 x 109 pixels as designed.
declare -A SIZE=([main-1]="448 308" [main-2]="896 616" [options-1]="119 74" [options-2]="238 148"
                 [about-1]="424 109" [about-2]="848 218")
# Options' OK button (twips, no frame around it).
readonly OPTIONS_OK="0 0 360 720 1095 375"

e2e_begin_wine
e2e_start_xvfb
e2e_start_server
shots=$E2E_WORK/windows
mkdir -p "$shots"

wine_dir="$E2E_WORK/program dir"
e2e_make_program_folder "$wine_dir"
e2e_write_config 'c:\tiecd' "" "TF" " 0 "
linux_dir=$E2E_WORK/linux-program
mkdir -p "$linux_dir"
tar -xzf "$linux_archive" -C "$linux_dir" --strip-components=1 || e2e_fail "cannot unpack $linux_archive"
cp "$wine_dir/config.txt" "$linux_dir/config.txt"

# wine_set_dpi DPI: the desktop's DPI for the Wine programs started next.
# Wine 8 reads it from HKCU\Control Panel\Desktop (winecfg's place), and
# from HKLM's Hardware Profiles\Current\Software\Fonts only when that has none.
wine_set_dpi()
{
    wine_quiet wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        >>"$E2E_WORK/wineboot.log" 2>&1 || e2e_fail "cannot set the Wine prefix's LogPixels to $1"
    wine_quiet wineserver -w
}

# window_inside ID WIDTH HEIGHT: "X Y", where the window's inside begins on
# the screen; a Linux window is its X window.
window_inside()
{
    if [ "$platform" = wine ]; then
        wine_window_inside "$@"
        return
    fi
    [ "$(e2e_window_size "$1")" = "$2x$3" ] && e2e_window_origin "$1"
}

# start PLATFORM SCALE: the program, its main window's inside at
# E2E_MAIN_X E2E_MAIN_Y; for Wine the prefix's DPI makes the scale.
start()
{
    platform=$1 scale=$2
    if [ "$platform" = linux ]; then
        E2E_APP_DIR=$linux_dir
        E2E_TEXT=usual
        e2e_start_program_at_scale "$scale" "$platform-$scale"
    else
        E2E_APP_DIR=$wine_dir
        wine_set_dpi $((96 * scale))
        e2e_start_program "$platform-$scale" "$scale"
    fi
}

# control TWIPS...: E2E_X E2E_Y E2E_W E2E_H, the control in screen pixels.
control() { e2e_control "$@"; e2e_scaled; }
click_control() { control "$@"; e2e_click "$E2E_MAIN" $((E2E_X + E2E_W / 2)) $((E2E_Y + E2E_H / 2)); }

# keep NAME X Y W H: the main-window rectangle of the last screenshot as
# NAME.png among the kept windows.
keep()
{
    convert "$E2E_SHOT" -crop "$4x$5+$((E2E_MAIN_X + $2))+$((E2E_MAIN_Y + $3))" +repage "$shots/$1.png" \
        || e2e_fail "cannot cut $1 out of $E2E_SHOT"
}

# "Data retrieved.": one line in the status label.
list_fetched()
{
    e2e_shot "main-$platform-$scale"
    control $E2E_LBL_STATUS
    [ "$(e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000 | grep -c .)" -eq 1 ]
}

# opened NAME KIND TITLE LABEL: waits for the KIND window (options, about)
# whose title matches TITLE; sets id, and x y width height, its inside on
# the screen, which must be the size SIZE gives it at this scale.
opened()
{
    local name=$1 kind=$2 title=$3 label=$4
    id=$(e2e_wait_window "$title") || e2e_fail "$name: no $label window appeared"
    read -r width height <<<"${SIZE[$kind-$scale]}"
    read -r x y < <(window_inside "$id" $width $height) \
        || e2e_fail "$name: the $label window is $(e2e_window_size "$id"): no ${width}x${height} inside"
}

# shoot PLATFORM SCALE: the three windows, kept as main-, options- and
# about-PLATFORM-SCALE.png.
shoot()
{
    start "$1" "$2"
    local name=$1-$2 width height id x y
    e2e_step "$name: the main window"
    read -r width height <<<"${SIZE[main-$scale]}"
    read -r x y < <(window_inside "$E2E_MAIN" $width $height) && [ "$x $y" = "$E2E_MAIN_X $E2E_MAIN_Y" ] \
        || e2e_fail "$name: the main window is no ${width}x${height} window"
    e2e_wait_for "$name: \"Data retrieved.\"" list_fetched
    e2e_wait_still "main-$name" 0 0 $width $height
    keep "main-$name" 0 0 $width $height

    e2e_step "$name: Options"
    click_control $E2E_CMD_OPTIONS
    opened "$name" options '^Options$' Options
    e2e_wait_still "options-$name" $((x - E2E_MAIN_X)) $((y - E2E_MAIN_Y)) $width $height
    keep "options-$name" $((x - E2E_MAIN_X)) $((y - E2E_MAIN_Y)) $width $height
    control $OPTIONS_OK
    xdotool mousemove $((x + E2E_X + E2E_W / 2)) $((y + E2E_Y + E2E_H / 2)) click 1
    e2e_wait_for "$name: Options to close on OK" e2e_window_unmapped "$id"

    e2e_step "$name: About"
    click_control $E2E_CMD_ABOUT
    opened "$name" about '^About Orrim Battle Installer v2\.3$' About
    local about="$((x - E2E_MAIN_X)) $((y - E2E_MAIN_Y)) $width $height"
    hint_shown() { e2e_shot "about-$name"; e2e_has_colour $about 00C800; }
    e2e_wait_for "$name: the credits' hint in green" hint_shown
    e2e_wait_still "about-$name" $about
    keep "about-$name" $about
    xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
    e2e_wait_for "$name: About to close on a click" e2e_window_unmapped "$id"

    click_control $E2E_CMD_QUIT
    e2e_wait_program_exit
}

for platform in linux wine; do
    for scale in 1 2; do
        shoot $platform $scale
    done
done

# What the kept pictures say: the first argument names a kept window.
pixels() { (E2E_SHOT=$shots/$1.png E2E_MAIN_X=0 E2E_MAIN_Y=0 && shift && e2e_pixels "$@"); }
ink_lines() { (E2E_SHOT=$shots/$1.png E2E_MAIN_X=0 E2E_MAIN_Y=0 && shift && e2e_ink_lines "$@"); }
failures=0
fault() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

e2e_step "the same widgets at the same places as on Linux, at each scale"
# Rectangles of each window (scale-1 pixels) that hold no text: the rules,
# the frames' edges, the empty panel, the radio buttons, the list, the
# check box, the boxes' and buttons' edges. Wine's pictures of them are
# Linux's, pixel for pixel; text differs a little (Arimo through Wine's
# GDI, Liberation Sans through fontconfig on Linux).
while read -r window x y w h what; do
    for scale in 1 2; do
        region="$((x * scale)) $((y * scale)) $((w * scale)) $((h * scale))"
        [ "$(pixels "$window-wine-$scale" $region | md5sum)" = "$(pixels "$window-linux-$scale" $region | md5sum)" ] \
            || fault "$window at scale $scale: $what ($region) differs from Linux's (see $shots)"
    done
done <<'EOF'
main 0 0 448 24 the upper rules
main 0 122 448 22 the upper frames' lower edges
main 0 282 448 26 the lower rules
main 16 157 310 124 the empty panel and the lower frames' edges
main 0 37 20 85 Platform's left edge
main 110 37 30 85 the edges between Platform and Battle Types
main 214 37 30 85 the edges between Battle Types and Battle Number
main 266 37 82 85 the list's right part and the edges beside it
main 430 37 18 120 Commands' right edge
main 20 38 17 36 the platform's radio buttons
main 140 38 17 68 the battle types' radio buttons
main 66 95 47 22 the install location box's right part
main 350 40 8 76 the command buttons' left edges
main 421 40 12 76 the command buttons' right edges
main 333 250 30 31 Quit's left part
main 392 250 30 31 Quit's right part
options 0 0 119 7 above the controls
options 0 27 119 21 between the controls
options 0 8 16 19 the check box
options 107 5 12 23 the delay box's right part
options 0 48 48 26 OK's left part
options 70 48 49 26 OK's right part
EOF

e2e_step "the credits' lines where Linux's are"
# Each line's rows and left edge within a pixel; its width within the
# fonts' few per cent.
credits_lines() { ink_lines "$1" 0 0 848 218 000000; }
linux_lines=$(credits_lines about-linux-2)
wine_lines=$(credits_lines about-wine-2)
# Five lines in red (200,0,0), the hint in green (0,200,0); smoothed edges
# count as the nearest of the program's colours.
[ "$(cut -d' ' -f5 <<<"$wine_lines" | sed 's/.*C80000.*/red/; s/.*00C800.*/green/' | tr '\n' ' ')" \
    = "red red red red red green " ] || fault "the credits at 192 DPI show the lines: $wine_lines"
near() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }
while read -r top bottom left right _ && read -r ltop lbottom lleft lright _ <&3; do
    near $top $ltop && near $bottom $lbottom && near $left $lleft \
        && [ $((100 * right)) -ge $((97 * lright)) ] && [ $((100 * right)) -le $((103 * lright)) ] \
        || fault "a line of the credits at 192 DPI spans rows $top-$bottom, columns $left-$right;" \
                 "on Linux rows $ltop-$lbottom, columns $lleft-$lright"
done <<<"$wine_lines" 3<<<"$linux_lines"

e2e_step "sharp at 192 DPI: drawn at the screen's density, not stretched"
# The upper rules, one pixel high each at 96 DPI (rows 8 and 9), are two
# rows each of one colour, grey (128,128,128) above light grey
# (224,224,224), on black: Qt centres the doubled pen on row 8's top.
rules=$(pixels main-wine-2 8 14 880 6 | awk '
    { if (!($2 in row)) row[$2] = $3; else if (row[$2] != $3) row[$2] = "mixed" }
    END { for (y = 0; y < 6; y++) printf "%s ", row[y] }')
[ "$rules" = "000000 808080 808080 E0E0E0 E0E0E0 000000 " ] \
    || fault "the upper rules at 192 DPI are the rows $rules (see main-wine-2.png)"
# Text drawn at the density has strokes that start and end inside 2 x 2
# pixel blocks; a 96 DPI picture doubled has each block of one colour.
# inked_blocks WINDOW X Y W H: "inked uneven", the blocks that hold text
# and those of them not of one colour.
inked_blocks() {
    pixels "$@" | awk '
        {
            block = int($1 / 2) "," int($2 / 2)
            if (!(block in first)) first[block] = $3
            else if (first[block] != $3) uneven[block] = 1
            if ($3 != "000000") ink[block] = 1
        }
        END { for (block in ink) { inked++; if (block in uneven) count++ } print inked + 0, count + 0 }'
}
while read -r window x y w h what; do
    read -r inked uneven < <(inked_blocks "$window-wine-2" $x $y $w $h)
    e2e_step "$what at 192 DPI: $uneven of $inked inked blocks are not of one colour"
    [ "$inked" -gt 200 ] && [ $((4 * uneven)) -ge "$inked" ] \
        || fault "$what at 192 DPI is a 96 DPI picture doubled (see $window-wine-2.png)"
done <<'EOF'
main 640 330 230 130 the network stats' labels
options 30 10 130 40 the check box's label
about 0 0 848 218 the credits
EOF

[ $failures -eq 0 ] || e2e_fail "$failures checks of the windows at 192 DPI failed"
e2e_step "passed"
