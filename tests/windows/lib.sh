# The end-to-end helpers for the Windows release under Wine: those of the
# Linux runs (a private X server, the battle server, real input events, what
# a screenshot's pixels say), with the program folder unpacked from the
# release zip, a Wine prefix of the run's own, and the main window found
# inside the frame Wine draws around it.
#
# Sourced by a run script called as
#   <run>.sh RELEASE_ZIP BATTLE_SERVER SITE_DIR MISSIONS_DIR PORT

source "$(dirname "${BASH_SOURCE[0]}")/../endtoend/lib.sh"

wine_skip_unless_tools()
{
    local tool missing=()
    for tool in wine wineboot wineserver winepath unzip; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "SKIP: the Windows end-to-end test needs ${missing[*]} (Debian: wine wine64 unzip)"
        exit $E2E_SKIP
    fi
}

# wine_quiet COMMAND...: a Wine program with the port lock closed, so no
# Wine process started now (the wine server among them) holds it.
wine_quiet()
{
    "$@" {ENDTOEND_LOCK_FD}>&-
}

# wine_croscore_fonts: the folder that holds Arimo and Cousine, the metric
# twins of Arial and Courier New from Debian's fonts-croscore, unpacked
# once into the user's cache rather than installed: installed, fontconfig
# would take Arimo for Arial on this machine too, where the Linux runs draw
# with Liberation Sans.
wine_croscore_fonts()
{
    local cache=${XDG_CACHE_HOME:-$HOME/.cache}/orrim-windows/fonts-croscore download
    if [ ! -f "$cache/Arimo-Regular.ttf" ] || [ ! -f "$cache/Cousine-Regular.ttf" ]; then
        download=$(mktemp -d)
        (cd "$download" && apt-get download fonts-croscore && dpkg-deb -x fonts-croscore_*.deb unpacked) \
            >"$E2E_WORK/fonts-croscore.log" 2>&1 \
            || { rm -rf "$download"; e2e_fail "cannot fetch Debian's fonts-croscore: $(cat "$E2E_WORK/fonts-croscore.log")"; }
        mkdir -p "$cache"
        cp "$download"/unpacked/usr/share/fonts/truetype/croscore/{Arimo,Cousine}-*.ttf "$cache/"
        rm -rf "$download"
    fi
    echo "$cache"
}

# The prefix, made fresh for the run, drawing as the release does on
# Windows: Qt's default font engine, through Wine's GDI. Windows' fonts
# Arial and Courier New stand in as their metric twins Arimo and Cousine,
# in the prefix's own Fonts folder: Wine's GDI leaves the capital I of
# Liberation Sans out, and draws Arimo whole.
wine_make_prefix()
{
    export WINEPREFIX=$E2E_WORK/wineprefix WINEDEBUG=-all
    # No Mono or Gecko installer, no menu entries in this machine's desktop.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    local fonts
    fonts=$(wine_croscore_fonts) || exit 1
    wine_quiet wineboot -i >"$E2E_WORK/wineboot.log" 2>&1 || e2e_fail "wineboot could not make $WINEPREFIX"
    E2E_WINE_PREFIX_MADE=1
    cp "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" || e2e_fail "cannot put the fonts into the prefix"
    local key name value
    while IFS='|' read -r key name value; do
        wine_quiet wine reg add "$key" /v "$name" /d "$value" /f >>"$E2E_WORK/wineboot.log" 2>&1 \
            || e2e_fail "cannot set $key\\$name in the Wine prefix"
    done <<'EOF'
HKCU\Software\Wine\Fonts\Replacements|Arial|Arimo
HKCU\Software\Wine\Fonts\Replacements|Courier New|Cousine
HKCU\Software\Wine\X11 Driver|Managed|N
EOF
    # With no window manager in the X server, Wine's windows are its own to
    # place: it then does not wait for one to take a closed window away.
    wine_quiet wineserver -w
    e2e_step "Wine prefix $WINEPREFIX"
}

# Wine's GDI smooths text: its edges blend the colours the program paints.
E2E_INK_COLOURS="000000 C0C0C0 FFFFFF 808080 404040 E0E0E0 C80000 00C800 008000 000080 808000 FF0000"

wine_stop()
{
    [ -n "${E2E_WINE_PREFIX_MADE-}" ] || return 0
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

e2e_begin_wine()
{
    wine_skip_unless_tools
    e2e_begin
    trap 'e2e_cleanup; wine_stop' EXIT
    wine_make_prefix
}

# wine_path UNIX_PATH: the Windows form of the path (Z:\... for this
# machine's folders).
wine_path() { wine_quiet winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# A program folder of its own, as a member gets it: the release zip's folder
# unpacked into DIR.
e2e_make_program_folder()
{
    E2E_APP_DIR=$1
    local unpacked=$E2E_WORK/unzipped
    rm -rf "$unpacked"
    mkdir -p "$unpacked" "$(dirname "$E2E_APP_DIR")" || e2e_fail "cannot create $unpacked"
    unzip -q "$E2E_RELEASE_ARCHIVE" -d "$unpacked" || e2e_fail "cannot unpack $E2E_RELEASE_ARCHIVE"
    mv "$unpacked"/orrim-battle-installer-* "$E2E_APP_DIR" || e2e_fail "the zip has no program folder"
    [ -f "$E2E_APP_DIR/orrim-battle-installer.exe" ] && [ -f "$E2E_APP_DIR/pkunzip.exe" ] \
        || e2e_fail "the release zip $E2E_RELEASE_ARCHIVE lacks the program or pkunzip.exe"
}

# e2e_window_size ID: the X window's size, "WIDTHxHEIGHT" (with a Wine window's frame).
e2e_window_size() { xwininfo -id "$1" | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w "x" h}'; }

# wine_window_inside ID WIDTH HEIGHT: "X Y", where on the screen the inside
# of the Wine window ID, WIDTH x HEIGHT, begins. Its X window holds Wine's
# frame too, whose borders on the left, right and bottom are equal; fails
# when the window is no such inside in a frame.
wine_window_inside()
{
    local x y width height border
    read -r x y < <(e2e_window_origin "$1")
    IFS=x read -r width height < <(e2e_window_size "$1")
    border=$(((width - $2) / 2))
    [ "$border" -ge 0 ] && [ "$border" -le 16 ] && [ $((width - $2)) -eq $((2 * border)) ] \
        && [ $((height - $3)) -gt $((2 * border)) ] || return 1
    echo "$((x + border)) $((y + height - border - $3))"
}

# e2e_start_program LOGNAME [SCALE]: starts the program under Wine, from its
# folder as a double click does (with E2E_PROGRAM_ENV in its environment),
# and waits for its main window, whose inside (at E2E_MAIN_X, E2E_MAIN_Y) is
# SCALE (default 1; the prefix's DPI makes it) times 448 x 308 pixels.
e2e_start_program()
{
    E2E_SCALE=${2:-1}
    local log=$E2E_WORK/$1.log width=$((448 * ${2:-1})) height=$((308 * ${2:-1}))
    E2E_PROGRAM_LOG=$log
    (cd "$E2E_APP_DIR" && exec env "${E2E_PROGRAM_ENV[@]}" wine orrim-battle-installer.exe) \
        </dev/null >"$log" 2>&1 {ENDTOEND_LOCK_FD}>&- &
    E2E_PROGRAM_PID=$!
    E2E_PIDS+=($E2E_PROGRAM_PID)
    E2E_MAIN=$(e2e_wait_window '^Orrim Battle Installer v2\.3$') \
        || e2e_fail "no main window appeared; the program said: $(cat "$log")"
    read -r E2E_MAIN_X E2E_MAIN_Y < <(wine_window_inside "$E2E_MAIN" $width $height) \
        || e2e_fail "the main window's frame is $(e2e_window_size "$E2E_MAIN"): not a ${width}x${height} window inside a frame"
    e2e_focus "$E2E_MAIN"
}

# e2e_click WINDOW X Y: on the main window X Y are inside its frame.
e2e_click()
{
    if [ "$1" = "$E2E_MAIN" ]; then
        xdotool mousemove $((E2E_MAIN_X + $2)) $((E2E_MAIN_Y + $3)) click 1
    else
        xdotool mousemove --window "$1" "$2" "$3" click 1
    fi
}
