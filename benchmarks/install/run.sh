#!/usr/bin/env bash
# Times the installer's download, save and unpack of a 20 MB battle archive of
# 50 files, served on loopback, against curl -o followed by unzip -o -j.
#
#   benchmarks/install/run.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR (default build/dev) must hold bench_install, program/pkunzip and,
# when built, tools/battle-server/battle-server; without the battle server the
# archive is served by python3's http.server instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/dev}
rounds=${2:-7}
bench=$build/benchmarks/install/bench_install
pkunzip=$build/program/pkunzip
server=$build/tools/battle-server/battle-server
for needed in "$bench" "$pkunzip"; do
  [ -x "$needed" ] || { echo "run.sh: $needed is not built" >&2; exit 2; }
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
# Each file: 360 KiB that deflate cannot shrink and 240 KiB it can, like a
# mix of mission data and briefings.
python3 - "$site/morv/battles/HN1.zip" <<'PY'
import os, random, sys, zipfile
rng = random.Random(5)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for n in range(50):
        text = "".join(f"Mission {n} line {i}: fly to waypoint {rng.randrange(100)}\r\n" for i in range(6000))
        data = rng.randbytes(360 * 1024) + text.encode()[: 240 * 1024]
        archive.writestr(f"BATTLE/B1M{n + 1}.TIE", data)
PY
echo "archive: $(stat -c %s "$site/morv/battles/HN1.zip") bytes, 50 files"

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

"$bench" "http://127.0.0.1:$port/~tavik/morv/battles/HN1.zip" "$pkunzip" "$rounds"
