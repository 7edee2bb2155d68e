#!/usr/bin/env bash
# Times the installer's download, save and unpack of battle archives served on
# loopback, against curl -o followed by unzip -o -j of the same URL, in paired
# rounds, and reports the median of the pairs with each side's peak memory.
#
#   benchmarks/install/run.sh [BUILD_DIR] [ROUNDS] [ARCHIVE...]
#
# BUILD_DIR (default build/ci) must hold bench_install, program/pkunzip and,
# when built, tools/battle-server/battle-server; without the battle server the
# archives are served by python3's http.server instead. ARCHIVE is small, a, b
# or c (default: all four), as benchmarks/make_archives.py makes them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/ci}
rounds=${2:-7}
shift $(($# > 2 ? 2 : $#))
archives=("$@")
[ ${#archives[@]} -eq 0 ] && archives=(small a b c)
bench=$build/benchmarks/install/bench_install
pkunzip=$build/program/pkunzip
server=$build/tools/battle-server/battle-server
for needed in "$bench" "$pkunzip"; do
  [ -x "$needed" ] || { echo "run.sh: $needed is not built" >&2; exit 2; }
done
for tool in curl unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (apt-get install curl unzip time)" >&2; exit 2; }
done

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
mkdir -p "$site/morv/battles"
python3 benchmarks/make_archives.py "$site/morv/battles" "${archives[@]}"

wait_for_port() { # FILE PATTERN
  for _ in $(seq 100); do
    port=$(sed -n "s/$2/\\1/p" "$1" | head -1)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "run.sh: the server did not start" >&2
  exit 1
}

if [ -x "$server" ]; then
  "$server" 0 "$site" >"$work/server.out" 2>"$work/server.log" &
  server_pid=$!
  wait_for_port "$work/server.out" '^listening on 127\.0\.0\.1:\([0-9]*\)$'
  echo "served by battle-server on port $port"
else
  mkdir -p "$work/root"
  ln -s "$site" "$work/root/~tavik"
  python3 -u -m http.server --bind 127.0.0.1 --directory "$work/root" 0 >"$work/server.out" 2>"$work/server.log" &
  server_pid=$!
  wait_for_port "$work/server.out" '^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*$'
  echo "served by python3 http.server on port $port (battle-server not built)"
fi

for archive in "${archives[@]}"; do
  echo "== $archive.zip, $rounds rounds"
  "$bench" "http://127.0.0.1:$port/~tavik/morv/battles/$archive.zip" "$pkunzip" "$rounds"
done
