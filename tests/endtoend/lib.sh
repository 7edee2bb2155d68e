# Shared by the end-to-end runs: a private X server, the battle server, the
# program, real input events and what a screenshot's pixels say.
#
# Sourced by a run script called as
#   <run>.sh RELEASE_ARCHIVE BATTLE_SERVER SITE_DIR MISSIONS_DIR PORT
# from the test's build folder (RELEASE_ARCHIVE: what scripts/package
# made). Every process started here is stopped on exit, whatever the outcome.
# With E2E_WEB_SERVER set (nginx, apache2, lighttpd, caddy) a web server of
# Debian's serves the site from its recipe instead (tests/servers/lib.sh);
# with E2E_BATTLE_CHECK set, battle-check judges the served site first.

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/port-lock.sh"

readonly E2E_SKIP=77
# How long any wait waits for the program, the X server or the battle server:
# long enough for a machine whose every core is busy.
readonly E2E_LIMIT=120
# "exact": text drawn without anti-aliasing, so every text pixel has exactly
# the colour the program chose, which the checks below look for. "usual":
# the machine's own font rendering, as a member sees the window.
E2E_TEXT=exact
E2E_RELEASE_ARCHIVE=$1
E2E_BATTLE_SERVER=$2
E2E_SITE_DIR=$3
E2E_MISSIONS_DIR=$4
E2E_PORT=$5
E2E_NAME=$(basename "$0" .sh)
E2E_WORK=$PWD/$E2E_NAME
E2E_PIDS=()
E2E_PROGRAM_PID=
# More NAME=VALUE settings for the program's environment.
E2E_PROGRAM_ENV=()
# 1: the program starts as the leader of a session and process group of its
# own, as a terminal's shell starts a command.
E2E_OWN_SESSION=0

e2e_step() { echo "== [${SECONDS}s] $*"; }

e2e_fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

e2e_skip_unless_tools()
{
    local tool missing=()
    for tool in Xvfb xdotool xwininfo xprop import convert flock; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        # A recipe's run is its server's one proof: it never skips.
        [ -z "${E2E_WEB_SERVER:-}" ] || e2e_fail "the end-to-end test needs ${missing[*]}" \
             "(Debian: xvfb xdotool x11-utils imagemagick)"
        echo "SKIP: the end-to-end test needs ${missing[*]}" \
             "(Debian: xvfb xdotool x11-utils imagemagick)"
        exit $E2E_SKIP
    fi
}

e2e_cleanup()
{
    local status=$? pid i
    # Newest first: the program, then the server, then the X server.
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    if [ $status -ne 0 ] && [ $status -ne $E2E_SKIP ]; then
        local log
        for log in "$E2E_WORK"/*.log; do
            [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
        done
        echo "Screenshots and logs are in $E2E_WORK" >&2
    fi
}

e2e_begin()
{
    e2e_skip_unless_tools
    trap e2e_cleanup EXIT
    rm -rf "$E2E_WORK"
    mkdir -p "$E2E_WORK" || e2e_fail "cannot create $E2E_WORK"
    # For E2E_TEXT=exact.
    cat >"$E2E_WORK/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>
</fontconfig>
EOF
    mkdir -m 700 -p "$E2E_WORK/runtime"
    # Other build folders run these tests on the same compiled-in port.
    endtoend_take_port "$E2E_PORT"
}

# e2e_wait_for WHAT COMMAND...: polls COMMAND until it succeeds.
e2e_wait_for()
{
    local what=$1 deadline=$((SECONDS + E2E_LIMIT))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || e2e_fail "waited ${E2E_LIMIT}s for $what"
        sleep 0.2
    done
}

e2e_start_xvfb()
{
    local number_file=$E2E_WORK/display-number
    : >"$number_file"
    # Xvfb picks a free display itself and writes its number once it serves.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$number_file" >"$E2E_WORK/xvfb.log" 2>&1 {ENDTOEND_LOCK_FD}>&- &
    E2E_PIDS+=($!)
    e2e_wait_for "Xvfb to start" grep -q '[0-9]' "$number_file"
    export DISPLAY=:$(tr -dc '0-9' <"$number_file")
    e2e_step "X server on $DISPLAY"
}

# The server appends every request head it reads to E2E_HEADS, byte for byte.
e2e_start_server()
{
    E2E_HEADS=$E2E_WORK/heads
    "$E2E_BATTLE_SERVER" --bind 127.0.0.1 --heads "$E2E_HEADS" "$E2E_PORT" "$E2E_SITE_DIR" \
        >"$E2E_WORK/server.out" 2>"$E2E_WORK/server.log" </dev/null {ENDTOEND_LOCK_FD}>&- &
    E2E_SERVER_PID=$!
    E2E_PIDS+=($E2E_SERVER_PID)
    e2e_wait_for "the battle server to listen" e2e_server_listening
}

e2e_server_listening()
{
    kill -0 "$E2E_SERVER_PID" 2>/dev/null \
        || e2e_fail "the battle server did not start: $(cat "$E2E_WORK/server.log")"
    grep -qx "listening on 127.0.0.1:$E2E_PORT" "$E2E_WORK/server.out"
}

e2e_stop_server()
{
    kill -TERM "$E2E_SERVER_PID"
    wait "$E2E_SERVER_PID" 2>/dev/null
}

# Each request the server answered, "STATUS REQUEST-LINE".
e2e_all_requests()
{
    sed -n 's/^battle-server: //p' "$E2E_WORK/server.log"
}

# The requests since e2e_check_server: the program's own.
E2E_REQUESTS_BEFORE=0
e2e_mark_requests() { E2E_REQUESTS_BEFORE=$(e2e_all_requests | wc -l); }
e2e_requests() { e2e_all_requests | tail -n +$((E2E_REQUESTS_BEFORE + 1)); }

# battle-check on the served site, as a webmaster runs it: it must find it sound.
e2e_battle_check()
{
    e2e_step "battle-check http://127.0.0.1:$E2E_PORT"
    local report=$E2E_WORK/battle-check.txt status
    "$E2E_BATTLE_CHECK" "http://127.0.0.1:$E2E_PORT" >"$report" 2>&1 </dev/null {ENDTOEND_LOCK_FD}>&-
    status=$?
    [ $status -eq 0 ] && grep -qx 'Result: 0 errors, 0 notes: sound\.' "$report" \
        || e2e_fail "battle-check ended with status $status:"$'\n'"$(cat "$report")"
}

# What the served site is before the program asks for it.
e2e_check_server()
{
    [ -z "${E2E_BATTLE_CHECK:-}" ] || e2e_battle_check
    e2e_mark_requests
}

# A program folder of its own, as a member gets it: the release archive's
# folder (the installer, pkunzip, a first config.txt) unpacked into DIR.
e2e_make_program_folder()
{
    E2E_APP_DIR=$1
    mkdir -p "$E2E_APP_DIR" || e2e_fail "cannot create $E2E_APP_DIR"
    tar -xzf "$E2E_RELEASE_ARCHIVE" -C "$E2E_APP_DIR" --strip-components=1 \
        || e2e_fail "cannot unpack $E2E_RELEASE_ARCHIVE"
    [ -x "$E2E_APP_DIR/orrim-battle-installer" ] && [ -x "$E2E_APP_DIR/pkunzip" ] \
        || e2e_fail "the release archive $E2E_RELEASE_ARCHIVE lacks the program or pkunzip"
}

# e2e_write_config LINE1 LINE2 LINE3 LINE4: each ended by CR LF.
e2e_write_config()
{
    printf '%s\r\n' "$@" >"$E2E_APP_DIR/config.txt"
}

# e2e_check_config WHEN LINE1 LINE2 LINE3 LINE4: config.txt holds the lines,
# each ended by CR LF, and nothing else.
e2e_check_config()
{
    local when=$1
    shift
    printf '%s\r\n' "$@" >"$E2E_WORK/expected-config.txt"
    cmp "$E2E_WORK/expected-config.txt" "$E2E_APP_DIR/config.txt" \
        || e2e_fail "config.txt $when: $(od -c "$E2E_APP_DIR/config.txt")"
}

# e2e_mission_unpacked BATTLE MISSION_DIR: MISSION_DIR holds the battle's
# mission files (MISSIONS_DIR/BATTLE), byte for byte, and nothing else.
e2e_mission_unpacked()
{
    local expected=$E2E_MISSIONS_DIR/$1 file
    [ "$(cd "$2" && ls)" = "$(cd "$expected" && ls)" ] || return 1
    for file in "$expected"/*; do
        cmp -s "$file" "$2/${file##*/}" || return 1
    done
}

# e2e_start_program LOGNAME: starts it and waits for its main window.
e2e_start_program()
{
    e2e_start_program_at_scale 1 "$1"
}

# e2e_wait_program_exit: waits for the program to end and checks it ended 0.
e2e_program_ended() { ! kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; }
e2e_wait_program_exit()
{
    e2e_wait_for "the program to end" e2e_program_ended
    wait "$E2E_PROGRAM_PID"
    local status=$?
    [ $status -eq 0 ] || e2e_fail "the program ended with status $status"
}

e2e_focus()
{
    timeout $E2E_LIMIT xdotool windowfocus --sync "$1" || e2e_fail "window $1 did not take the keyboard focus"
}

# e2e_wait_window TITLE_REGEX: prints the id of the visible window.
e2e_wait_window()
{
    local deadline=$((SECONDS + E2E_LIMIT)) id
    while [ $SECONDS -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

e2e_window_origin()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}'
}

e2e_window_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
e2e_window_unmapped() { ! e2e_window_mapped "$1"; }

# e2e_window_is ID WIDTH HEIGHT
e2e_window_is()
{
    local size
    size=$(xwininfo -id "$1" | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w "x" h}')
    [ "$size" = "$2x$3" ] || e2e_fail "window $1 is $size, not $2x$3"
}

# The window's title as the X server holds it.
e2e_window_title()
{
    xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# Layout: twips, 15 to the pixel, as the program rounds them.
e2e_px() { echo $((($1 + 7) / 15)); }

# e2e_control FRAME_LEFT FRAME_TOP LEFT TOP WIDTH HEIGHT (twips): sets
# E2E_X E2E_Y E2E_W E2E_H to the control's rectangle in main-window pixels.
e2e_control()
{
    E2E_X=$(($(e2e_px "$1") + $(e2e_px "$3")))
    E2E_Y=$(($(e2e_px "$2") + $(e2e_px "$4")))
    E2E_W=$(e2e_px "$5")
    E2E_H=$(e2e_px "$6")
}

# e2e_click WINDOW X Y: a real press and release of the left button, sent
# together, as a touchpad's tap or a click into a busy program arrives.
e2e_click()
{
    # No --sync: it waits for a motion that never comes when the pointer is
    # already there. The server takes the move and the click in order.
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# e2e_click_control FRAME_LEFT FRAME_TOP LEFT TOP WIDTH HEIGHT: at its middle.
e2e_click_control()
{
    e2e_control "$@"
    e2e_click "$E2E_MAIN" $((E2E_X + E2E_W / 2)) $((E2E_Y + E2E_H / 2))
}

e2e_key()
{
    xdotool key --clearmodifiers "$@"
}

# e2e_shot NAME: a screenshot of the whole screen, kept as NAME.png.
e2e_shot()
{
    # Every look at the screen expects the program to be running.
    kill -0 "$E2E_PROGRAM_PID" 2>/dev/null \
        || e2e_fail "the program ended unexpectedly: $(cat "$E2E_PROGRAM_LOG")"
    E2E_SHOT=$E2E_WORK/$1.png
    import -window root "$E2E_SHOT" || e2e_fail "no screenshot"
}

# e2e_pixels X Y W H: the pixels of a main-window rectangle in the last
# screenshot, one "x y RRGGBB" line each, relative to the rectangle.
e2e_pixels()
{
    convert "$E2E_SHOT" -crop "$3x$4+$((E2E_MAIN_X + $1))+$((E2E_MAIN_Y + $2))" +repage -depth 8 txt:- \
        | sed -n 's/^\([0-9]*\),\([0-9]*\):.*#\([0-9A-Fa-f]\{6\}\).*/\1 \2 \3/p'
}

# e2e_colours X Y W H: the rectangle's colours, "RRGGBB count" each.
e2e_colours()
{
    e2e_pixels "$@" | awk '{n[$3]++} END{for (c in n) print c, n[c]}' | sort
}

# e2e_has_colour X Y W H RRGGBB
e2e_has_colour()
{
    e2e_colours "$1" "$2" "$3" "$4" | grep -q "^$5 "
}

# e2e_ink_lines X Y W H BACKGROUND: the runs of rows that hold anything but
# the background, one "first_row last_row leftmost rightmost colours" line
# each: the lines of text in the rectangle.
#
# Where text is drawn antialiased, its edges blend the text's colour into
# the background: with E2E_INK_COLOURS (the program's colours, RRGGBB,
# blank-separated) a blend counts as the colour it is the nearest blend of.
e2e_ink_lines()
{
    e2e_pixels "$1" "$2" "$3" "$4" | awk -v bg="$5" -v palette="${E2E_INK_COLOURS-}" '
        BEGIN { colours_known = split(palette, known, " ") }
        $3 != bg {
            $3 = blended_from($3)
            ink[$2] = 1
            if (!($2 in left) || $1 < left[$2]) left[$2] = $1
            if ($1 > right[$2]) right[$2] = $1
            colours[$2] = colours[$2] " " $3
        }
        END {
            for (y = 0; y <= 4096; y++) {
                if (y in ink) {
                    if (!open) { first = y; l = left[y]; r = right[y]; seen = ""; open = 1 }
                    if (left[y] < l) l = left[y]
                    if (right[y] > r) r = right[y]
                    seen = seen colours[y]
                    last = y
                } else if (open) {
                    print first, last, l, r, distinct(seen)
                    open = 0
                }
            }
        }
        function hex(text,    i, value) {
            value = 0
            for (i = 1; i <= length(text); i++)
                value = value * 16 + index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1
            return value
        }
        # The known colour c for which the pixel is nearest bg + a (c - bg),
        # 0 < a <= 1, each channel within 3 (of two as near, the one with
        # the greater a); else the pixel itself.
        function blended_from(pixel,    k, ch, p, d, big, a, error, best, best_a, best_error) {
            best = pixel; best_a = 0; best_error = 10
            for (k = 1; k <= colours_known; k++) {
                big = 0
                for (ch = 0; ch < 3; ch++) {
                    d[ch] = hex(substr(known[k], 2 * ch + 1, 2)) - hex(substr(bg, 2 * ch + 1, 2))
                    if (d[ch] * d[ch] > big * big) big = d[ch]
                }
                if (big == 0) continue
                for (ch = 0; ch < 3; ch++)
                    if (d[ch] == big) break
                a = (hex(substr(pixel, 2 * ch + 1, 2)) - hex(substr(bg, 2 * ch + 1, 2))) / big
                if (a <= 0 || a > 1.02) continue
                error = 0
                for (ch = 0; ch < 3; ch++) {
                    p = hex(substr(pixel, 2 * ch + 1, 2)) - hex(substr(bg, 2 * ch + 1, 2)) - a * d[ch]
                    if (p > 3 || p < -3) error = 10
                    error += p < 0 ? -p : p
                }
                if (error < best_error || (error == best_error && error < 10 && a > best_a)) {
                    best = known[k]; best_a = a; best_error = error
                }
            }
            return best
        }
        function distinct(list,    parts, n, i, out, had) {
            n = split(list, parts, " ")
            out = ""
            for (i = 1; i <= n; i++)
                if (!(parts[i] in had)) { had[parts[i]] = 1; out = out (out == "" ? "" : ",") parts[i] }
            return out
        }'
}

# e2e_fingerprint X Y W H: a digest of the rectangle's pixels.
e2e_fingerprint()
{
    e2e_pixels "$@" | md5sum | cut -d' ' -f1
}

# e2e_program_idle: the program waits for input: its main thread is asleep
# and spends hardly any time on a processor over a tenth of a second. A
# typing ticker never sleeps, however slowly a busy machine lets it type.
e2e_program_idle()
{
    local task=/proc/$E2E_PROGRAM_PID/task/$E2E_PROGRAM_PID before after stat
    read -r before _ <"$task/schedstat" || return 1
    sleep 0.1
    read -r after _ <"$task/schedstat" && read -r stat <"$task/stat" || return 1
    stat=${stat##*) }
    [ "${stat%% *}" = S ] && [ $((after - before)) -lt 5000000 ]
}

# e2e_wait_still NAME X Y W H: waits until the program waits for input and
# the rectangle looks the same in two screenshots taken so: a typing ticker
# has finished.
e2e_wait_still()
{
    local name=$1 deadline=$((SECONDS + E2E_LIMIT)) previous="" current
    shift
    while :; do
        [ $SECONDS -lt $deadline ] || e2e_fail "$name: the picture kept changing for ${E2E_LIMIT}s"
        e2e_wait_for "the program to finish drawing $name" e2e_program_idle
        e2e_shot "$name"
        current=$(e2e_fingerprint "$@")
        [ "$current" = "$previous" ] && return 0
        previous=$current
    done
}

# What the main window shows, read from the last screenshot.

# The status label's lines of text.
e2e_status_lines()
{
    e2e_control $E2E_LBL_STATUS
    e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000
}

# "Data retrieved." is the one text of the reception that fits on one line
# of the label ("Connected, sending request..." and "Downloading n bytes..."
# wrap): one line of green text about as wide as those words.
e2e_data_retrieved()
{
    e2e_shot data-retrieved
    local lines top bottom left right colours
    lines=$(e2e_status_lines)
    [ "$(grep -c . <<<"$lines")" -eq 1 ] || return 1
    read -r top bottom left right colours <<<"$lines"
    [ "$colours" = 008000 ] && [ $((right - left + 1)) -ge 60 ] && [ $((right - left + 1)) -le 85 ]
}

# The battle-number list's entries, one "first last left right colours"
# line each, inside its border and left of where a scroll bar (16 pixels)
# stands when the entries do not fit.
e2e_list_entries()
{
    e2e_list_inside
    e2e_ink_lines $E2E_X $E2E_Y $((E2E_W - 16)) $E2E_H 404040
}

e2e_list_entry_count() { e2e_list_entries | grep -c .; }

# The last-update label of the last screenshot shows the site's stamp
# "21 Dec", which replaced an older one: one line of olive text, much
# narrower than "an old stamp"; no second line shows a carriage return broke
# it. Leaves E2E_X E2E_Y E2E_W E2E_H on the label.
e2e_check_received_stamp()
{
    e2e_control $E2E_LBL_LASTUPDATE
    local top bottom left right colours
    read -r top bottom left right colours < <(e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000)
    [ "$colours" = 808000 ] && [ $((right - left + 1)) -ge 25 ] && [ $((right - left + 1)) -le 45 ] \
        || e2e_fail "the last-update label does not show the received stamp: $top $bottom $left $right $colours"
}

# e2e_list_shows N NAME: a new screenshot NAME.png shows N entries in the list.
e2e_list_shows()
{
    e2e_shot "$2"
    [ "$(e2e_list_entry_count)" -eq "$1" ]
}

# e2e_check_panel WHAT: the panel shows a battle: six lines; the heading
# wholly in the labels' green (0,128,0); the five labelled lines in that
# green and the values' (0,200,0); nothing else but the black background.
e2e_check_panel()
{
    local lines count
    e2e_control $E2E_PIC_BINFO
    lines=$(e2e_ink_lines $E2E_X $E2E_Y $E2E_W $E2E_H 000000)
    count=$(grep -c . <<<"$lines")
    [ "$count" -eq 6 ] || e2e_fail "$1: the panel shows $count lines of text, not 6: $lines"
    [ "$(head -n 1 <<<"$lines" | cut -d' ' -f5)" = 008000 ] \
        || e2e_fail "$1: the heading is not all in (0,128,0): $lines"
    local line colours
    while read -r line; do
        colours=$(cut -d' ' -f5 <<<"$line")
        case ",$colours," in
            *,008000,*) ;;
            *) e2e_fail "$1: a labelled line lacks the label green (0,128,0): $line" ;;
        esac
        case ",$colours," in
            *,00C800,*) ;;
            *) e2e_fail "$1: a labelled line lacks the value green (0,200,0): $line" ;;
        esac
        [ -z "$(tr ',' '\n' <<<"$colours" | grep -vx -e 008000 -e 00C800)" ] \
            || e2e_fail "$1: the panel shows other colours: $line"
    done < <(tail -n +2 <<<"$lines")
}

# e2e_click_entry N: clicks the list's Nth entry on its text.
e2e_click_entry()
{
    local top bottom left right colours
    read -r top bottom left right colours < <(e2e_list_entries | sed -n "$1p")
    [ -n "$top" ] || e2e_fail "the list has no entry $1"
    e2e_list_inside
    e2e_click "$E2E_MAIN" $((E2E_X + left + 2)) $((E2E_Y + (top + bottom) / 2))
}

e2e_panel_fingerprint()
{
    e2e_control $E2E_PIC_BINFO
    e2e_fingerprint $E2E_X $E2E_Y $E2E_W $E2E_H
}

# A usable button has black text; a disabled one grey. Dark pixels (each
# channel below 0x40) tell them apart in either E2E_TEXT: smoothed black
# text has them, grey text smoothed on the grey button never.
e2e_install_enabled()
{
    e2e_control $E2E_CMD_INSTALL
    [ "$(e2e_pixels $((E2E_X + 3)) $((E2E_Y + 3)) $((E2E_W - 6)) $((E2E_H - 6)) | grep -c ' [0-3].[0-3].[0-3].$')" -gt 20 ]
}

# The installer is done when its button is usable again; its last text,
# "Installation complete.", wraps onto two lines, in green.
e2e_install_finished()
{
    e2e_shot installed
    e2e_install_enabled || return 1
    local lines
    lines=$(e2e_status_lines)
    [ "$(grep -c . <<<"$lines")" -eq 2 ] && [ -z "$(cut -d' ' -f5 <<<"$lines" | grep -vx 008000)" ]
}

# Where the controls are: frame place, then the control's place in it (twips).
readonly E2E_OPT_HN="2040 360 120 240 615 255"
readonly E2E_OPT_UM="2040 360 120 480 615 255"
readonly E2E_OPT_FRS="2040 360 120 720 735 255"
readonly E2E_OPT_SOLM="2040 360 120 960 735 255"
readonly E2E_TXT_INSTALL_LOCATION="240 360 120 1080 1095 285"
readonly E2E_CMD_OPTIONS="5160 360 140 650 1095 330"
readonly E2E_LST_BATNUM="3600 360 180 300 855 1140"
readonly E2E_CMD_INSTALL="5160 360 140 300 1095 315"
readonly E2E_CMD_ABOUT="5160 360 140 1000 1095 330"
readonly E2E_CMD_QUIT="4800 2160 240 1680 1215 325"
readonly E2E_LBL_STATUS="4800 2160 120 1080 1455 495"
readonly E2E_LBL_LASTUPDATE="4800 2160 120 600 1455 255"
readonly E2E_PIC_BINFO="240 2160 50 180 4000 1830"

# e2e_list_inside: sets E2E_X E2E_Y E2E_W E2E_H to the battle list's inside,
# within the two-pixel sunken border a classic list box has.
e2e_list_inside()
{
    e2e_control $E2E_LST_BATNUM
    E2E_X=$((E2E_X + 2))
    E2E_Y=$((E2E_Y + 2))
    E2E_W=$((E2E_W - 4))
    E2E_H=$((E2E_H - 4))
}

# e2e_start_program_at_scale FACTOR LOGNAME: e2e_start_program with Qt
# scaling the program by FACTOR (QT_SCALE_FACTOR): its main window is then
# FACTOR times 448 x 308 screen pixels. E2E_SCALE holds the factor.
e2e_start_program_at_scale()
{
    E2E_SCALE=$1
    local log=$E2E_WORK/$2.log
    E2E_PROGRAM_LOG=$log
    local launcher=() fonts=()
    [ "$E2E_OWN_SESSION" = 1 ] && launcher=(setsid)
    [ "$E2E_TEXT" = exact ] && fonts=(FONTCONFIG_FILE="$E2E_WORK/fonts.conf")
    "${launcher[@]}" env QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 QT_SCALE_FACTOR="$E2E_SCALE" "${fonts[@]}" \
        XDG_RUNTIME_DIR="$E2E_WORK/runtime" "${E2E_PROGRAM_ENV[@]}" \
        "$E2E_APP_DIR/orrim-battle-installer" </dev/null >"$log" 2>&1 {ENDTOEND_LOCK_FD}>&- &
    E2E_PROGRAM_PID=$!
    E2E_PIDS+=($E2E_PROGRAM_PID)
    E2E_MAIN=$(e2e_wait_window '^Orrim Battle Installer v2\.3$') \
        || e2e_fail "no main window appeared; the program said: $(cat "$log")"
    e2e_window_is "$E2E_MAIN" $((448 * E2E_SCALE)) $((308 * E2E_SCALE))
    read -r E2E_MAIN_X E2E_MAIN_Y < <(e2e_window_origin "$E2E_MAIN")
    # What a window manager does for a new window.
    e2e_focus "$E2E_MAIN"
}

# e2e_scaled: multiplies E2E_X E2E_Y E2E_W E2E_H by E2E_SCALE, from the
# layout's pixels to the screen's.
e2e_scaled()
{
    E2E_X=$((E2E_X * E2E_SCALE))
    E2E_Y=$((E2E_Y * E2E_SCALE))
    E2E_W=$((E2E_W * E2E_SCALE))
    E2E_H=$((E2E_H * E2E_SCALE))
}

if [ -n "${E2E_WEB_SERVER:-}" ]; then
    [ -n "${E2E_BATTLE_CHECK:-}" ] || e2e_fail "a run on $E2E_WEB_SERVER needs E2E_BATTLE_CHECK"
    source "$(dirname "${BASH_SOURCE[0]}")/../servers/lib.sh"
fi
