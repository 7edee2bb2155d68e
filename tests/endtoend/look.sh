#!/usr/bin/env bash
# The classic look in a real window: the "Battle Information" frame carries
# its caption on a plainly visible border, with the battle panel inside the
# box below the caption line. Then the same at twice the scale, where the
# panel's text must be drawn at the screen's density, as sharp as the
# labels beside it, not a 1x picture doubled.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly FRA_OPTIONS="0 0 240 2160 4095 2055"
readonly CAPTION_GREY=C0C0C0

e2e_begin
e2e_start_xvfb
e2e_start_server

app_dir="$E2E_WORK/program dir"
e2e_make_program_folder "$app_dir"
e2e_write_config "$E2E_WORK/game" "an old stamp" "TF" " 0 "

# A colour is plainly visible on black when each channel is above 100.
readonly AWK_BRIGHT='
    function channel(colour, at) {
        return (index("0123456789ABCDEF", substr(colour, at, 1)) - 1) * 16 \
               + index("0123456789ABCDEF", substr(colour, at + 1, 1)) - 1
    }
    function bright(colour) {
        return channel(colour, 1) > 100 && channel(colour, 3) > 100 && channel(colour, 5) > 100
    }'

# Sets frame_x frame_y frame_w frame_h and panel_top panel_left (the panel
# within the frame), in screen pixels.
frame_places()
{
    e2e_control $FRA_OPTIONS
    e2e_scaled
    frame_x=$E2E_X frame_y=$E2E_Y frame_w=$E2E_W frame_h=$E2E_H
    e2e_control $E2E_PIC_BINFO
    e2e_scaled
    panel_top=$((E2E_Y - frame_y)) panel_left=$((E2E_X - frame_x))
}

caption_shown()
{
    e2e_shot "$1"
    frame_places
    e2e_has_colour $frame_x $frame_y $frame_w $panel_top $CAPTION_GREY
}

# check_frame_border: in the last screenshot, above the panel's top, a row
# of the frame is plainly visible from a few pixels right of the caption to
# the frame's right edge; and one of the columns left of the panel is
# plainly visible from that row down to the frame's bottom.
check_frame_border()
{
    frame_places
    local top
    top=$(e2e_pixels $frame_x $frame_y $frame_w $panel_top \
        | awk -v width=$frame_w -v gap=$((8 * E2E_SCALE)) "$AWK_BRIGHT"'
            $3 == "'$CAPTION_GREY'" && $1 > caption_right { caption_right = $1 }
            { colour[$1, $2] = $3; if ($2 > rows) rows = $2 }
            END {
                if (caption_right == 0) exit
                for (y = 0; y <= rows; y++) {
                    for (start = width - 3; start > 0 && bright(colour[start - 1, y]); start--) {}
                    if (start > caption_right && start <= caption_right + gap) { print y, caption_right; exit }
                }
            }')
    [ -n "$top" ] || e2e_fail "scale $E2E_SCALE: no plainly visible top border right of the caption" \
                             "above the panel's top (see $E2E_SHOT)"
    local border_row caption_right
    read -r border_row caption_right <<<"$top"
    [ $caption_right -ge $((60 * E2E_SCALE)) ] \
        || e2e_fail "scale $E2E_SCALE: the caption ends at $caption_right, too short for \"Battle Information\""
    e2e_pixels $frame_x $((frame_y + border_row)) $panel_left $((frame_h - border_row)) \
        | awk -v bottom=$((frame_h - border_row - 3)) "$AWK_BRIGHT"'
            { colour[$1, $2] = $3; if ($1 > columns) columns = $1 }
            END {
                for (x = 0; x <= columns; x++) {
                    line = 1
                    for (y = 1; y <= bottom && line; y++)
                        line = bright(colour[x, y])
                    if (line) exit 0
                }
                exit 1
            }' \
        || e2e_fail "scale $E2E_SCALE: no plainly visible left border down the frame (see $E2E_SHOT)"
}

quit()
{
    e2e_control $E2E_CMD_QUIT
    e2e_scaled
    e2e_click "$E2E_MAIN" $((E2E_X + E2E_W / 2)) $((E2E_Y + E2E_H / 2))
    e2e_wait_program_exit
}

e2e_step "scale 1: the frame's border"
e2e_start_program_at_scale 1 plain
e2e_wait_for "the frame's caption" caption_shown frame-plain
check_frame_border
quit

e2e_step "scale 2: the frame's border and the panel's text"
e2e_start_program_at_scale 2 dense
e2e_wait_for "the frame's caption" caption_shown frame-dense
check_frame_border

# The battle list's entries, in screen pixels within its inside.
list_entries()
{
    e2e_list_inside
    e2e_scaled
    e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 404040
}
hn_listed() { e2e_shot list-dense; [ "$(list_entries | grep -c .)" -eq 2 ]; }
e2e_wait_for "the list to show HN's 2 battles" hn_listed
read -r top bottom left right colours < <(list_entries | head -n 1)
e2e_list_inside
e2e_scaled
e2e_click "$E2E_MAIN" $((E2E_X + left + 4)) $((E2E_Y + (top + bottom) / 2))

e2e_control $E2E_PIC_BINFO
e2e_scaled
panel="$E2E_X $E2E_Y $E2E_W $E2E_H"
panel_typing() { e2e_shot panel-dense; e2e_has_colour $panel 00C800; }
e2e_wait_for "the panel to show text" panel_typing
e2e_wait_still panel-dense $panel

# The panel's 2 x 2 pixel blocks, aligned to its first pixel, that hold any
# text: "inked uneven", the count of them and of those not of one colour.
blocks=$(e2e_pixels $panel | awk '
    {
        block = int($1 / 2) "," int($2 / 2)
        if (!(block in first)) first[block] = $3
        else if (first[block] != $3) uneven[block] = 1
        if ($3 != "000000") ink[block] = 1
    }
    END { for (block in ink) { inked++; if (block in uneven) count++ } print inked + 0, count + 0 }')
read -r inked uneven <<<"$blocks"
e2e_step "panel at scale 2: $uneven of $inked inked blocks are not of one colour"
[ "$inked" -gt 200 ] || e2e_fail "the panel shows hardly any text (see panel-dense.png)"
[ $((4 * uneven)) -ge "$inked" ] \
    || e2e_fail "the panel's text is a doubled 1x picture: only $uneven of $inked blocks are uneven (see panel-dense.png)"
quit

e2e_step "passed"
