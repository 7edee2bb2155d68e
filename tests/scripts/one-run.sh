#!/usr/bin/env bash
# One run per checkout: while a run holds a checkout, scripts/test and
# scripts/demo say so, with the holder's process number, and change
# nothing; a run the holder starts goes on; a killed holder leaves nothing in
# the way, unless what it started still runs. Each case in a copy of the
# scripts, so no real checkout is locked.
#
#   one-run.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$PWD/one-run
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
}
trap cleanup EXIT

rm -rf "$work"
root=$work/checkout
mkdir -p "$root/build/test-logs" "$root/build/demo"
cp -R "$source_dir/scripts" "$root/"
echo kept >"$root/build/test-logs/01-packages.log"
echo kept >"$root/build/demo/marker"
listing() { (cd "$root" && find . -path ./build/.run-lock -prune -o -printf '%p %s %T@\n' | LC_ALL=C sort); }

# hold NAME FIFO [COMMAND]: a run holding the checkout, as the scripts take
# it, until a line arrives on FIFO; COMMAND runs under it first. Its
# process number is in $holder once it holds and COMMAND has run.
holder=
hold() {
  local name=$1 fifo=$2 command=${3:-true}
  rm -f "$fifo"
  mkfifo "$fifo"
  bash -c 'source "$1/scripts/lib/common.sh"; orrim_hold_checkout "$2"; eval "$4"; echo held; read -r _ <"$3"' \
    _ "$root" "$name" "$fifo" "$command" >"$work/$name.out" 2>&1 &
  holder=$!
  pids+=("$holder")
  local i
  for i in $(seq 100); do
    grep -q '^held$' "$work/$name.out" && return 0
    sleep 0.1
  done
  fail "$name never held the checkout: $(cat "$work/$name.out")"
  return 1
}

hold "a first run" "$work/first.fifo" || exit 1
first=$holder
before=$(listing)
for script in "test" "demo" "demo --pictures"; do
  status=0
  # shellcheck disable=SC2086 # the script and its option
  timeout 60 bash "$root/scripts/"$script </dev/null >"$work/second.out" 2>"$work/second.err" || status=$?
  [ "$status" -eq 1 ] || fail "a second scripts/$script ended with status $status, not 1: $(cat "$work/second.err")"
  grep -qF "scripts/${script%% *}: a first run (process $first) holds this checkout, $root; it has not ended." \
    "$work/second.err" || fail "a second scripts/$script said: $(cat "$work/second.err" "$work/second.out")"
  [ "$(listing)" = "$before" ] || fail "a second scripts/$script changed the checkout: $(diff <(echo "$before") <(listing))"
done
# --help needs no lock and runs nothing.
bash "$root/scripts/test" --help >"$work/help.out" 2>&1 \
  || fail "scripts/test --help while a run holds the checkout: $(cat "$work/help.out")"
kill -0 "$first" 2>/dev/null || fail "the first run ended while the second was refused"

# A second holder is refused as the scripts are.
status=0
bash -c 'source "$1/scripts/lib/common.sh"; orrim_hold_checkout "a second run"; echo held' _ "$root" \
  >"$work/second-holder.out" 2>&1 || status=$?
[ $status -eq 1 ] && grep -qF "a second run: a first run (process $first) holds this checkout" "$work/second-holder.out" \
  || fail "a second holder was not refused while the first held: $(cat "$work/second-holder.out")"

kill -KILL "$first"
wait "$first" 2>/dev/null

# A run the holder starts (scripts/test runs scripts/demo) goes on.
hold "an outer run" "$work/outer.fifo" \
  'bash -c "source \"$1/scripts/lib/common.sh\"; orrim_hold_checkout inner && echo inner went on" _ "$1"' || exit 1
grep -qx 'inner went on' "$work/an outer run.out" \
  || fail "a run started by the holder was refused: $(cat "$work/an outer run.out")"
echo >"$work/outer.fifo"
wait "$holder" 2>/dev/null

# A holder killed with SIGKILL: the next run starts.
hold "a killed run" "$work/killed.fifo" || exit 1
kill -KILL "$holder"
wait "$holder" 2>/dev/null
hold "the run after it" "$work/after.fifo" || fail "a run killed with SIGKILL still holds the checkout"
echo >"$work/after.fifo"
wait "$holder" 2>/dev/null

# Killed, while what it started still runs and works in the checkout: that
# holds it, and the refusal names it.
hold "a killed run" "$work/killed.fifo" 'sleep 300 & echo $! >"$1/../child.pid"' || exit 1
child=$(cat "$work/child.pid")
pids+=("$child")
kill -KILL "$holder"
wait "$holder" 2>/dev/null
# Were the lock free, scripts/test would run its stages: it runs only when
# the lock is seen held.
flock -n "$root/build/.run-lock" true && { fail "the killed run's child does not hold the lock"; exit 1; }
status=0
bash "$root/scripts/test" </dev/null >"$work/orphan.out" 2>"$work/orphan.err" || status=$?
[ "$status" -eq 1 ] || fail "scripts/test beside the killed run's child ended with status $status"
grep -qF "a killed run (process $holder) has ended, but what it started still runs and holds this checkout, $root: process $child (sleep)" \
  "$work/orphan.err" || fail "scripts/test beside the killed run's child said: $(cat "$work/orphan.err")"
kill -KILL "$child"
wait "$child" 2>/dev/null
hold "the run after the child" "$work/after.fifo" || fail "the lock outlived the killed run's child"
echo >"$work/after.fifo"

[ $failures -eq 0 ] && echo "one run per checkout: all cases passed"
exit $((failures > 0))
