#!/usr/bin/env bash
# scripts/demo as a newcomer runs it. Without a display and without standard
# input it plays the evening by itself and leaves the pictures; then, with a
# display and nothing changed, it opens the window without building again,
# and says nothing but its own lines. Run by scripts/test, which counts each
# check.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ORRIM_ROOT/scripts/lib/stages.sh"

work=$ORRIM_ROOT/build/demo-check
demo=$ORRIM_ROOT/scripts/demo
xvfb_pid= demo_pid=
# Generous: a busy machine may take long to start a program.
readonly limit=120

# check WHAT: the check WHAT begins; passed and fail end it.
check() { what=$1; }
passed() {
  stage_result passed "$what"
  echo "passed: $what"
}
fail() {
  stage_result failed "$what"
  echo "FAIL: $what: $*" >&2
  exit 1
}
# wait_until COMMAND...: polls COMMAND for up to $limit seconds.
wait_until() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
cleanup() {
  local pid
  for pid in $demo_pid $xvfb_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

check "scripts/demo without a display or standard input makes the pictures"
env -u DISPLAY -u WAYLAND_DISPLAY "$demo" </dev/null >"$work/headless.log" 2>&1 \
  || fail "scripts/demo ended with status $?: $(tail -n 40 "$work/headless.log")"
battle_server_running() { pgrep -f "^$ORRIM_ROOT/build/demo/tools/battle-server/" >/dev/null; }
battle_server_running && fail "the demo's battle server is still running"
pictures=$(sed -n "s/^The evening's pictures are in \(.*\):$/\1/p" "$work/headless.log")
[ "$pictures" = "$ORRIM_ROOT/build/demo/pictures" ] \
  || fail "scripts/demo did not name its pictures' folder: $(cat "$work/headless.log")"
passed

expected="01-main-window.png
02-division-hn.png
03-division-um.png
04-division-frs.png
05-division-solm.png
06-options.png
07-panel-typing.gif
08-confirmation.png
09-installed.png
10-mission-files.txt
11-about-credits.gif"
check "the pictures' folder holds the evening's eleven"
[ "$(ls "$pictures")" = "$expected" ] || fail "the pictures' folder holds: $(ls "$pictures")"
passed
for file in $expected; do
  check "$file"
  [ -s "$pictures/$file" ] || fail "$file is empty"
  case $file in
    *.png)
      [ "$(identify -format '%m' "$pictures/$file" 2>/dev/null)" = PNG ] || fail "$file is not a PNG picture" ;;
    *.gif)
      frames=$(identify "$pictures/$file" 2>/dev/null | grep -c .)
      [ "$frames" -gt 10 ] || fail "$file has $frames frames, not more than 10" ;;
  esac
  passed
done
check "the main window's picture shows its frame"
# The window is 448 x 308 inside; the window manager's border and title bar
# (a caption's height at least) add to that.
size=$(identify -format '%w %h' "$pictures/01-main-window.png")
read -r width height <<<"$size"
[ "$width" -gt 448 ] && [ "$height" -ge $((308 + 15)) ] || fail "01-main-window.png is $size, the window without a frame"
passed
check "10-mission-files.txt lists what UM battle 2 installed"
# UM battle 2 of the demo site: its read-me and three missions.
for installed in README.TXT B2M1.TIE B2M2.TIE B2M3.TIE; do
  grep -q "^$installed  [1-9][0-9]* bytes$" "$pictures/10-mission-files.txt" \
    || fail "10-mission-files.txt does not list $installed: $(cat "$pictures/10-mission-files.txt")"
done
passed

check "scripts/demo again, with a display, opens the window"
built() {
  stat -c '%n %y' "$ORRIM_ROOT"/build/demo/program/{orrim-battle-installer,pkunzip} \
    "$ORRIM_ROOT/build/demo/tools/battle-server/battle-server"
}
built >"$work/built-before.txt"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until grep -q '[0-9]' "$work/display-number"
display=:$(tr -dc '0-9' <"$work/display-number")
[ "$display" != : ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

env -u XDG_RUNTIME_DIR DISPLAY="$display" "$demo" </dev/null >"$work/window.log" 2>&1 &
demo_pid=$!
window=
window_opened() {
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Orrim Battle Installer v2\.3$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || ! kill -0 "$demo_pid" 2>/dev/null
}
wait_until window_opened
[ -n "$window" ] || fail "no window opened: $(cat "$work/window.log")"
passed

check "a stop sent to scripts/demo alone ends the program and the battle server"
# A stop sent to the demo alone: the program gets it too, writes its
# settings and ends, and the demo stops its server.
program_pid=$(DISPLAY=$display xdotool getwindowpid "$window")
kill -TERM "$demo_pid"
demo_ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
status=
wait_until demo_ended && { wait "$demo_pid"; status=$?; demo_pid=; }
[ "$status" = 0 ] || fail "scripts/demo ended with status ${status:-(still running)}: $(cat "$work/window.log")"
kill -0 "$program_pid" 2>/dev/null && fail "the program is still running after the demo ended"
battle_server_running && fail "the demo's battle server is still running"
passed

check "the second start built nothing"
built | cmp -s "$work/built-before.txt" - || fail "the second start built again: $(cat "$work/window.log")"
passed

check "the second start said only its own lines"
said=$(grep -v -e '^The battle server on 127\.0\.0\.1:[0-9]* serves the demo site\. An installed battle goes into$' \
              -e '^the "Installed at:" folder.s mission folder, now .*/mission\.$' \
              -e '^Quit or close the window to end the demo; Ctrl+C here does the same\.$' "$work/window.log")
[ -z "$said" ] || fail "the second start said more than its own lines: $said"
passed
