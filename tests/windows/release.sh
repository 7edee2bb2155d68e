#!/usr/bin/env bash
# The Windows release zip as a member gets it: its files, its first
# config.txt byte for byte, a read-me with CR LF line ends, stripped
# programs and libraries, nothing of the build machine inside.
#
#   release.sh ZIP SERVER SOURCE_DIR
set -uo pipefail

zip=$1 server=$2 source_dir=$3
work=$PWD/windows-release-check
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
[ -f "$zip" ] || { echo "FAIL: no zip $zip" >&2; exit 1; }
[ "$(basename "$zip")" = "orrim-battle-installer-2.3-windows-x86_64.zip" ] \
  || fail "the zip is named $(basename "$zip")"

listing=$(unzip -Z1 "$zip" | LC_ALL=C sort)
expected_listing="orrim-battle-installer-2.3/
orrim-battle-installer-2.3/Qt6Core.dll
orrim-battle-installer-2.3/Qt6Gui.dll
orrim-battle-installer-2.3/Qt6Network.dll
orrim-battle-installer-2.3/Qt6Widgets.dll
orrim-battle-installer-2.3/README.txt
orrim-battle-installer-2.3/config.txt
orrim-battle-installer-2.3/libgcc_s_seh-1.dll
orrim-battle-installer-2.3/libstdc++-6.dll
orrim-battle-installer-2.3/libwinpthread-1.dll
orrim-battle-installer-2.3/orrim-battle-installer.exe
orrim-battle-installer-2.3/pkunzip.exe
orrim-battle-installer-2.3/platforms/
orrim-battle-installer-2.3/platforms/qwindows.dll
orrim-battle-installer-2.3/tls/
orrim-battle-installer-2.3/tls/qschannelbackend.dll"
[ "$listing" = "$expected_listing" ] || fail "the zip holds:"$'\n'"$listing"

unzip -q "$zip" -d "$work" || { echo "FAIL: cannot unpack $zip" >&2; exit 1; }
folder=$work/orrim-battle-installer-2.3

printf 'c:\\tiecd\r\n\r\nTF\r\n 600 \r\n' >"$work/expected-config.txt"
cmp "$work/expected-config.txt" "$folder/config.txt" || fail "config.txt is: $(od -c "$folder/config.txt")"

readme=$folder/README.txt
lines=$(wc -l <"$readme")
crlf_lines=$(grep -c $'\r$' "$readme")
[ "$lines" -gt 10 ] && [ "$crlf_lines" -eq "$lines" ] && [ "$(tail -c 2 "$readme" | od -An -tx1)" = " 0d 0a" ] \
  || fail "the read-me has $lines lines, $crlf_lines of them ended by CR LF"
grep -qF "$server" "$readme" || fail "the read-me does not name the battle server $server"
grep -q 'orrim-battle-installer\.exe' "$readme" || fail "the read-me does not say what to start"
grep -q 'Program Files' "$readme" || fail "the read-me does not warn off Program Files"
grep -q 'config\.txt from the old folder' "$readme" || fail "the read-me does not say how to keep config.txt"

# A window program, and a console extractor the installer starts without a
# window; no symbols in any of them.
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p'; }
[ "$(subsystem "$folder/orrim-battle-installer.exe")" = "(Windows GUI)" ] \
  || fail "orrim-battle-installer.exe is a $(subsystem "$folder/orrim-battle-installer.exe") program"
[ "$(subsystem "$folder/pkunzip.exe")" = "(Windows CUI)" ] \
  || fail "pkunzip.exe is a $(subsystem "$folder/pkunzip.exe") program"
while IFS= read -r -d '' binary; do
  x86_64-w64-mingw32-objdump -h "$binary" | grep -q '\.debug' && fail "$binary has debug sections"
  x86_64-w64-mingw32-nm "$binary" 2>&1 | grep -q 'no symbols' || fail "$binary keeps its symbols"
done < <(find "$folder" \( -name '*.exe' -o -name '*.dll' \) -print0)

# No path of this machine, as 8-bit or UTF-16 text.
as_pattern() { printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed "s/ \([0-9a-f][0-9a-f]\)/\\\\x\1$2/g; s/ *\$//"; }
for text in "$source_dir" "${HOME%/}/" "${XDG_CACHE_HOME:-$HOME/.cache}"; do
  [ "$text" != / ] || continue
  leaks=$(LC_ALL=C grep -rlaP "$(as_pattern "$text" '')|$(as_pattern "$text" '\\x00')" "$folder")
  [ -z "$leaks" ] || fail "these files hold the path $text: $leaks"
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed; the unpacked zip is in $work" >&2
  exit 1
fi
echo "the Windows release zip is as a member gets it"
