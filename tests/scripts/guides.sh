#!/usr/bin/env bash
# Every command of the front page and the guides (each line of their ```sh
# blocks) is run: here, with this test's port and folders put in, or by the
# script or test the table below names, which is checked to still hold it.
# A command the table does not know, or one it knows that no guide holds any
# more, fails the test: a new command needs a way to be run.
#
#   guides.sh SOURCE_DIR BINARY_DIR PORT BATTLE_SERVER BATTLE_CHECK RELEASE_DIR PROGRAM_DIR DEMO_SITE
#
# RELEASE_DIR holds the end-to-end release archives and PROGRAM_DIR the
# program they were packed from, built for 127.0.0.1:PORT.
set -uo pipefail
source_dir=$1 binary_dir=$2 port=$3 battle_server=$4 battle_check=$5 release_dir=$6 program_dir=$7 demo_site=$8
work=$PWD/guides
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"
arch=$(uname -m)

# Each command as the guides write it (their comments left out), and how it
# is run: "run" here, "run &" here in the background, or "FILE: TEXT", a
# script or test of the tree that runs it (or the same command with its own
# preset, port or folder) and holds TEXT where it does.
table=$(cat <<'TABLE'
scripts/demo => scripts/lib/check-demo.sh: DISPLAY="$display" "$demo"
scripts/test => .ci/run: exec scripts/test
tar -xzf orrim-battle-installer-2.3-linux-x86_64.tar.gz => run
cd orrim-battle-installer-2.3 => run
./orrim-battle-installer => tests/endtoend/lib.sh: "$E2E_APP_DIR/orrim-battle-installer"
battle-server --bind 0.0.0.0 80 /srv/korvessa => run &
battle-check http://battles.korvessa.example => run
battle-check --site /srv/korvessa http://battles.korvessa.example => run
battle-check --site /srv/korvessa saved-reply.txt => run
battle-check --json http://battles.korvessa.example => run
scripts/test --help => run
scripts/demo --help => run
scripts/package --help => run
scripts/fuzz --help => run
scripts/windows-deps --help => run
cmake --preset dev && cmake --build --preset dev && ctest --preset dev => scripts/test: stage "ci tests" ctest_stage ci
scripts/demo --pictures => scripts/lib/check-demo.sh: env -u DISPLAY -u WAYLAND_DISPLAY "$demo"
scripts/demo --docs => scripts/demo: cp "$pictures/01-main-window.png" docs/main-window.png
scripts/fuzz 60 tokenizer => scripts/test: scripts/fuzz 5
build/ci/benchmarks/parse/bench_parse => run
scripts/package --server HOST[:PORT] [--location PATH] => scripts/test: scripts/package --server "$server" --build-dir
scripts/package --windows --server HOST[:PORT] [--location PATH] => tests/windows/run.sh: scripts/package" --windows --server
scripts/package --server 127.0.0.1:38390 --build-dir build/try --output build/try => run
mkdir -p /tmp/try && tar -xzf build/try/orrim-battle-installer-2.3-linux-x86_64.tar.gz -C /tmp/try => run
tar -xzf build/try/orrim-battle-site-2.3-linux-x86_64.tar.gz -C /tmp/try => run
/tmp/try/orrim-battle-site-2.3/battle-server 38390 /tmp/try/orrim-battle-site-2.3/demo-site & => run
/tmp/try/orrim-battle-site-2.3/battle-check http://127.0.0.1:38390 => run
/tmp/try/orrim-battle-installer-2.3/orrim-battle-installer => tests/endtoend/lib.sh: "$E2E_APP_DIR/orrim-battle-installer"
cmake --preset windows && cmake --build --preset windows => scripts/lib/package-windows.sh: orrim_build_quietly windows
cmake --preset windows-tests && cmake --build --preset windows-tests && ctest --preset windows-tests => scripts/test: stage "Windows tests" ctest_stage windows-tests
TABLE
)

# The commands, "FILE<TAB>COMMAND" a line, in the guides' order.
guides=(README.md docs/members.md docs/webmasters.md docs/developers.md)
commands=$(cd "$source_dir" && awk '
  /^ *```sh *$/ { block = 1; next }
  /^ *```/ { block = 0; next }
  block { line = $0; sub(/^ +/, "", line); sub(/ +#.*$/, "", line); if (line != "") print FILENAME "\t" line }
' "${guides[@]}")
[ -n "$commands" ] || fail "no command found in ${guides[*]}"

how_of() { awk -v c="$1" 'BEGIN { FS = " => " } $1 == c { print $2; exit }' <<<"$table"; }
while IFS=$'\t' read -r file command; do
  [ -n "$(how_of "$command")" ] || fail "$file: no test or script runs this command: $command"
done <<<"$commands"
while IFS= read -r entry; do
  command=${entry%% => *}
  grep -qF -- "$(printf '\t%s' "$command")" <<<"$commands" || fail "no guide holds the command any more: $command"
done <<<"$table"

# The commands run elsewhere: the script or test still holds them.
while IFS= read -r entry; do
  how=${entry#* => }
  case $how in run | "run &") continue ;; esac
  where=${how%%: *} text=${how#*: }
  grep -qF -- "$text" "$source_dir/$where" || fail "$where no longer runs '${entry%% => *}' (it held: $text)"
done <<<"$table"

# The commands run here, each guide's in one shell in a folder of its own,
# in order, with this test's port, program, tools and folders put in.
site=$work/site
cp -R "$demo_site" "$site"
put_in() {
  sed -e "s|^scripts/\([a-z-]*\) --help\$|bash $source_dir/scripts/\1 --help >/dev/null|" \
      -e "s|^scripts/package --server 127.0.0.1:38390 --build-dir build/try --output build/try\$|bash $source_dir/scripts/package --server 127.0.0.1:$port --program-dir $program_dir --battle-check $battle_check --battle-server $battle_server --demo-site $demo_site --output $work/release|" \
      -e "s|build/try/|$work/release/|g" \
      -e "s|/tmp/try|$work/try|g" \
      -e "s|^battle-server |$battle_server |" \
      -e "s|^battle-check |$battle_check |" \
      -e "s|^build/ci/benchmarks/\(.*\)\$|$binary_dir/benchmarks/\1 --benchmark_list_tests >/dev/null|" \
      -e "s|--bind 0.0.0.0 80 |--bind 0.0.0.0 $port |" \
      -e "s|http://battles.korvessa.example|http://127.0.0.1:$port|g" \
      -e "s|127.0.0.1:38390|127.0.0.1:$port|g" \
      -e "s| 38390 | $port |" \
      -e "s|/srv/korvessa|$site|g" \
      -e "s|x86_64|$arch|g"
}
for guide in "${guides[@]}"; do
  folder=$work/${guide//\//-}
  mkdir -p "$folder"
  script=$folder/commands.sh
  {
    echo 'set -e'
    echo 'trap '\''status=$?; kill $(jobs -p) 2>/dev/null || true; wait || true; exit $status'\'' EXIT'
    # A server in the background is waited for before the next command.
    echo "listening() { timeout 1 bash -c 'exec 3<>/dev/tcp/127.0.0.1/$port' 2>/dev/null; }"
    echo 'wait_listening() { for _ in $(seq 100); do listening && return 0; sleep 0.1; done; echo "no server on the port" >&2; return 1; }'
    while IFS=$'\t' read -r file command; do
      [ "$file" = "$guide" ] || continue
      how=$(how_of "$command")
      case $how in
        run) ;;
        "run &") command="$command &" ;;
        *) continue ;;
      esac
      [ "$command" = "battle-check --site /srv/korvessa saved-reply.txt" ] &&
        echo "{ exec 3<>/dev/tcp/127.0.0.1/$port; printf 'GET /~tavik/binfo.txt HTTP/1.0\r\n\r\n' >&3; cat <&3 >saved-reply.txt; }"
      printf 'echo %q\n' "+ $command"
      put_in <<<"$command"
      [[ $command == *'&' ]] && echo 'wait_listening'
    done <<<"$commands"
  } >"$script"
  cp "$release_dir"/*.tar.gz "$folder/"
  (cd "$folder" && bash "$script") >"$folder/output.txt" 2>&1 \
    || fail "$guide: a command failed (run as $script):"$'\n'"$(tail -n 30 "$folder/output.txt")"
done
[ -x "$work/docs-members.md/orrim-battle-installer-2.3/orrim-battle-installer" ] \
  || fail "docs/members.md's commands did not unpack the program"
[ -x "$work/try/orrim-battle-installer-2.3/orrim-battle-installer" ] \
  || fail "docs/developers.md's try-out did not unpack the program"

[ $failures -eq 0 ] && echo "every command of the guides: run"
exit $((failures > 0))
