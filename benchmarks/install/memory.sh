#!/usr/bin/env bash
# The installer's peak memory against the archive's size: one install each of
# a 1 MB and a 21 MB deflated archive of 50 files (run.sh's recipe, scaled)
# and a 200 MB stored archive of one file of random bytes, served on
# loopback by battle-server, each in a process of its own.
#
#   benchmarks/install/memory.sh [BUILD_DIR]
#
# BUILD_DIR (default build/dev) must hold bench_install_memory,
# program/pkunzip and tools/battle-server/battle-server.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/dev}
bench=$build/benchmarks/install/bench_install_memory
pkunzip=$build/program/pkunzip
server=$build/tools/battle-server/battle-server
for needed in "$bench" "$pkunzip" "$server"; do
  [ -x "$needed" ] || { echo "memory.sh: $needed is not built" >&2; exit 2; }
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
python3 - "$site/morv/battles" <<'PY'
import os, random, sys, zipfile
folder = sys.argv[1]
rng = random.Random(5)
def mixed(path, files, size):
    # Each file: three fifths bytes deflate cannot shrink, two fifths text it can.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for n in range(files):
            text = "".join(f"Mission {n} line {i}: fly to waypoint {rng.randrange(100)}\r\n" for i in range(size // 40))
            data = rng.randbytes(size * 3 // 5) + text.encode()[: size * 2 // 5]
            archive.writestr(f"BATTLE/B1M{n + 1}.TIE", data)
mixed(os.path.join(folder, "HN1.zip"), 50, 30 * 1024)
mixed(os.path.join(folder, "HN20.zip"), 50, 640 * 1024)
with zipfile.ZipFile(os.path.join(folder, "HN200.zip"), "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("B1M1.TIE", rng.randbytes(200 * 1000 * 1000))
PY

"$server" 0 "$site" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "memory.sh: the server did not start" >&2; exit 1; }

for name in HN1 HN20 HN200; do
  "$bench" "http://127.0.0.1:$port/~tavik/morv/battles/$name.zip" "$pkunzip"
done
