#!/usr/bin/env bash
# scripts/package packs the program built for the server it is given, and
# nothing else: a build folder left configured for another server is built
# again for this one, and a program folder built for another server is
# refused, a server whose name the built one ends with among them.
#
#   package-server.sh SOURCE_DIR linux|windows
#
# Ends with 77 (skipped) for windows when this machine has no Windows
# libraries: building them takes about 25 core-minutes.
set -uo pipefail
source_dir=$1 platform=$2
package=$source_dir/scripts/package
work=$PWD/package-server-$platform
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

windows=()
if [ "$platform" = windows ]; then
  windows=(--windows)
  deps=$("$source_dir/scripts/windows-deps" --print-root)
  if [ ! -f "$deps/versions.txt" ]; then
    echo "SKIP: no Windows libraries in $deps (scripts/windows-deps builds them)"
    exit 77
  fi
fi

# The server names the program holds: its UTF-16 texts, one a line.
program_texts() {
  local packed=$1 tmp
  tmp=$(mktemp)
  case $packed in
    *.zip) unzip -p "$packed" '*/orrim-battle-installer.exe' >"$tmp" ;;
    *) tar -xzf "$packed" -O --wildcards '*/orrim-battle-installer' >"$tmp" ;;
  esac
  strings -el -n 4 "$tmp"
  rm -f "$tmp"
}
read_me() {
  case $1 in
    *.zip) unzip -p "$1" '*/README.txt' ;;
    *) tar -xzf "$1" -O --wildcards '*/README.txt' ;;
  esac
}

rm -rf "$work"
mkdir -p "$work"
build=$work/build
first=korvessa.example
second=battles.korvessa.example

# The same build folder for one server, then for another.
for server in "$first" "$second"; do
  out=$work/out-$server
  if ! bash "$package" "${windows[@]}" --server "$server" --build-dir "$build" --output "$out" \
       >"$work/$server.stdout" 2>"$work/$server.stderr"; then
    fail "packing for $server: scripts/package failed: $(tail -n 20 "$work/$server.stderr")"
    continue
  fi
  packed=$(cat "$work/$server.stdout")
  [ -f "$packed" ] || { fail "packing for $server: no archive $packed"; continue; }
  texts=$(program_texts "$packed")
  grep -qxF "$server" <<<"$texts" || fail "packing for $server: the program in $packed is not built for it"
  for other in "$first" "$second"; do
    [ "$other" = "$server" ] && continue
    ! grep -qxF "$other" <<<"$texts" || fail "packing for $server: the program in $packed is built for $other"
  done
  grep -qF "battle list from $server" <(read_me "$packed") || fail "packing for $server: the read-me names another server"
done

# The program folder now holds the program built for the second server.
program_dir=$build/program
while IFS='|' read -r name server; do
  out=$work/refused-$name
  status=0
  bash "$package" "${windows[@]}" --server "$server" --program-dir "$program_dir" --output "$out" \
    >"$work/$name.stdout" 2>"$work/$name.stderr" || status=$?
  [ $status -eq 1 ] || fail "$name: scripts/package ended with $status, not 1: $(cat "$work/$name.stderr")"
  grep -qF "was not built for the battle server $server" "$work/$name.stderr" \
    || fail "$name: scripts/package said: $(cat "$work/$name.stderr")"
  [ -z "$(ls -A "$out" 2>/dev/null)" ] || fail "$name: an archive was made: $(ls "$out")"
done <<EOF
the-first-server|$first
the-built-one-ends-with-it|vessa.example
another-host|other.example
with-a-port|$second:8080
EOF

[ $failures -eq 0 ] && echo "scripts/package for the server asked ($platform): all cases passed"
exit $((failures > 0))
