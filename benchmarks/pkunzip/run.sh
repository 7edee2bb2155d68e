#!/usr/bin/env bash
# Times pkunzip against bsdtar (libarchive's own tool) and Info-ZIP unzip on
# three archives, side by side in one hyperfine run each, every command
# unpacking into an emptied folder:
#   a  50 base64 text files, about 21 MB deflated
#   b  2,000 files of 0.5 to 8 KB, deflated
#   c  one 200 MB file of random bytes, stored
#
#   benchmarks/pkunzip/run.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build/ci) must hold program/pkunzip. Needs hyperfine,
# bsdtar (libarchive-tools), unzip and python3. The medians and the ratios
# are printed at the end; hyperfine's own tables are kept in RESULTS_DIR
# (default: a temporary folder, removed). BASELINE=PATH adds another
# pkunzip (an earlier build, say) to the same runs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/ci}
runs=${2:-30}
pkunzip=$(realpath "$build/program/pkunzip")
[ -x "$pkunzip" ] || { echo "run.sh: $pkunzip is not built" >&2; exit 2; }
for tool in hyperfine bsdtar unzip python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=${RESULTS_DIR:-$work/results}
mkdir -p "$results"

python3 - "$work" <<'PY'
import base64, os, random, sys, zipfile
work = sys.argv[1]
rng = random.Random(27)
with zipfile.ZipFile(os.path.join(work, "a.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for n in range(50):
        z.writestr(f"B{n + 1}.TXT", base64.encodebytes(rng.randbytes(420 * 1024)))
with zipfile.ZipFile(os.path.join(work, "b.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(2, 9)))
             for _ in range(500)]
    for n in range(2000):
        size = rng.randrange(512, 8 * 1024 + 1)
        text = b""
        while len(text) < size:
            text += rng.choice(words) + (b"\r\n" if rng.random() < 0.1 else b" ")
        z.writestr(f"M{n + 1}.TIE", text[:size])
with zipfile.ZipFile(os.path.join(work, "c.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("BIG.LFD", rng.randbytes(200 * 1000 * 1000))
PY

for archive in a b c; do
  zip=$work/$archive.zip
  out=$work/out
  echo "== ($archive) $(du -h "$zip" | cut -f1)"
  baseline=()
  [ -z "${BASELINE:-}" ] || baseline=(-n baseline "$(realpath "$BASELINE") -o $zip $out")
  hyperfine --shell=none --warmup 3 --runs "$runs" --style basic \
    --prepare "sh -c 'rm -rf $out && mkdir $out'" --export-json "$results/$archive.json" \
    -n pkunzip "$pkunzip -o $zip $out" \
    -n bsdtar "bsdtar -x -f $zip -C $out" \
    -n unzip "unzip -o -q -j $zip -d $out" "${baseline[@]}" >/dev/null
done
python3 - "$results" <<'PY'
import json, os, sys
print("archive  pkunzip  bsdtar   unzip    pkunzip/bsdtar  pkunzip/unzip   (median seconds)")
for archive in "abc":
    with open(os.path.join(sys.argv[1], archive + ".json")) as f:
        median = {r["command"]: r["median"] for r in json.load(f)["results"]}
    p, b, u = median["pkunzip"], median["bsdtar"], median["unzip"]
    line = f"({archive})      {p:.4f}   {b:.4f}   {u:.4f}   {p / b:.2f}            {p / u:.2f}"
    if "baseline" in median:
        line += f"   baseline {median['baseline']:.4f} ({median['baseline'] / b:.2f} of bsdtar)"
    print(line)
PY
