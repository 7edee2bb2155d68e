#!/usr/bin/env python3
"""Makes the benchmark battle archives, the same bytes on every run.

    benchmarks/make_archives.py DIR [NAME...]

NAME is one of (default: all of them):
  small  1 MB:   2 base64 text files of 0.7 MB, deflated
  a      21 MB:  50 base64 text files of 0.55 MB, deflated
  b      2,000 files of 0.5 to 8 KB of base64 text, deflated
  c      200 MB: one file of random bytes, stored
Each is written to DIR/NAME.zip, entries under BATTLE/ with fixed dates, and
its size and entry count are printed.
"""
import base64
import os
import random
import sys
import zipfile

DATE = (2024, 12, 21, 18, 5, 0)


def base64_text(rng, raw_bytes):
    # 76 characters and CR LF per line, like a mail attachment: deflate gets it
    # down to about three quarters, as it does the club's text-heavy battles.
    text = base64.b64encode(rng.randbytes(raw_bytes))
    return b"".join(text[i:i + 76] + b"\r\n" for i in range(0, len(text), 76))


def entries(name, rng):
    if name == "small":
        for n in range(2):
            yield f"BATTLE/B1M{n + 1}.TXT", base64_text(rng, 512 * 1024), zipfile.ZIP_DEFLATED
    elif name == "a":
        for n in range(50):
            yield f"BATTLE/B1M{n + 1}.TXT", base64_text(rng, 400 * 1024), zipfile.ZIP_DEFLATED
    elif name == "b":
        for n in range(2000):
            size = rng.randint(512, 8 * 1024)
            yield f"BATTLE/F{n + 1:04}.TXT", base64_text(rng, size * 3 // 4)[:size], zipfile.ZIP_DEFLATED
    elif name == "c":
        yield "BATTLE/B1M1.DAT", rng.randbytes(200 * 1000 * 1000), zipfile.ZIP_STORED
    else:
        raise SystemExit(f"make_archives.py: unknown archive {name!r}")


def make(folder, name):
    path = os.path.join(folder, name + ".zip")
    rng = random.Random(name)
    count = 0
    with zipfile.ZipFile(path, "w") as archive:
        for entry, data, method in entries(name, rng):
            info = zipfile.ZipInfo(entry, DATE)
            info.compress_type = method
            info.external_attr = 0o644 << 16
            archive.writestr(info, data, compresslevel=6)
            count += 1
    print(f"{path}: {os.path.getsize(path)} bytes, {count} files")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or ["small", "a", "b", "c"]:
        make(folder, name)


if __name__ == "__main__":
    main()
