# The Windows part of scripts/package, sourced by it with its settings read
# and checked (server, location, program_dir, output_given, build_dir_given,
# version) and its helpers defined (fail, first_config, built_for_server).
#
# Makes orrim-battle-installer-<version>-windows-x86_64.zip, one folder
# holding orrim-battle-installer.exe, pkunzip.exe, the DLLs they load (Qt's
# and the MinGW runtime's), the Qt plugins the program loads (platforms/
# qwindows.dll to draw, tls/qschannelbackend.dll for archives behind https,
# with Windows' own TLS), a first config.txt and a read-me, all stripped.
# It builds the windows preset for the server in build/windows or --build-dir
# (and the libraries first, with scripts/windows-deps, when this machine has
# none yet), unless --program-dir names a Windows program folder already
# built for it. The zip goes into --output (default build/release-windows).

output=$(realpath -m "${output_given:-$ORRIM_ROOT/build/release-windows}")
name=orrim-battle-installer-$version
archive=$output/$name-windows-x86_64.zip

if [ -z "$program_dir" ]; then
  orrim_install_packages "${ORRIM_WINDOWS_BUILD_PACKAGES[@]}" >&2
  deps=$("$ORRIM_ROOT/scripts/windows-deps")
  echo "Building the Windows program for $server" >&2
  build_dir=${build_dir_given:-$ORRIM_ROOT/build/windows}
  ORRIM_BUILD_DIR=$build_dir ORRIM_WINDOWS_DEPS=$deps orrim_build_quietly windows -DORRIM_BATTLE_SERVER="$server" >&2
  program_dir=$build_dir/program
else
  deps=$("$ORRIM_ROOT/scripts/windows-deps" --print-root)
  [ -d "$deps" ] || fail "no Windows libraries in $deps: run scripts/windows-deps"
fi
for file in orrim-battle-installer.exe pkunzip.exe; do
  [ -f "$program_dir/$file" ] || fail "$program_dir has no $file"
done
built_for_server "$program_dir/orrim-battle-installer.exe" \
  || fail "$program_dir/orrim-battle-installer.exe was not built for the battle server $server"

# Where the DLLs come from: the Qt built by scripts/windows-deps, and the
# C++ runtime of Debian's MinGW compiler.
compiler=x86_64-w64-mingw32-g++-posix
dll_folders=(
  "$deps/orrim-windows/bin"
  "$(dirname "$("$compiler" -print-libgcc-file-name)")"
  "$(dirname "$(readlink -f "$("$compiler" -print-file-name=libwinpthread-1.dll)")")"
)
# Windows' own DLLs, which the zip does not carry: those MinGW has an import
# library for, and the API sets Windows resolves itself.
mingw_libs=$(dirname "$(readlink -f "$("$compiler" -print-file-name=libkernel32.a)")")
windows_has() {
  local lower=${1,,}
  case $lower in api-ms-win-*) return 0 ;; esac
  [ -f "$mingw_libs/lib${lower%.dll}.a" ]
}
imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'
}
# find_dll NAME: the path of the DLL of that name (any case) we ship, or none.
find_dll() {
  local folder
  for folder in "${dll_folders[@]}"; do
    find "$folder" -maxdepth 1 -iname "$1" -print -quit
  done | head -n 1
}

stage=$(mktemp -d)
trap 'rm -rf "$stage" "$archive.part"' EXIT
folder=$stage/$name
mkdir -p "$folder/platforms" "$folder/tls"
strip_to() { x86_64-w64-mingw32-strip --strip-all -o "$2" "$1"; }
strip_to "$program_dir/orrim-battle-installer.exe" "$folder/orrim-battle-installer.exe"
strip_to "$program_dir/pkunzip.exe" "$folder/pkunzip.exe"
strip_to "$deps/orrim-windows/plugins/platforms/qwindows.dll" "$folder/platforms/qwindows.dll"
# Without a TLS backend Qt cannot follow a redirect to https at all.
strip_to "$deps/orrim-windows/plugins/tls/qschannelbackend.dll" "$folder/tls/qschannelbackend.dll"

# Every DLL the programs and the plugin load, and the DLLs those load.
queue=("$folder/orrim-battle-installer.exe" "$folder/pkunzip.exe" "$folder/platforms/qwindows.dll"
  "$folder/tls/qschannelbackend.dll")
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  binary=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -n "$dll" ] || continue
    key=${dll,,}
    [ -z "${seen[$key]-}" ] || continue
    seen[$key]=1
    path=$(find_dll "$dll")
    if [ -n "$path" ]; then
      strip_to "$path" "$folder/$(basename "$path")"
      queue+=("$folder/$(basename "$path")")
    else
      windows_has "$dll" || fail "$(basename "$binary") needs $dll, which neither this build nor Windows has"
    fi
  done < <(imports "$binary")
done

first_config >"$folder/config.txt"

sed 's/$/\r/' >"$folder/README.txt" <<EOF
Orrim Battle Installer $version for Windows (64-bit)

Fetches the Korvessa club's battle list from $server and installs the
battles you pick into your game's mission folder.

Unpack this zip into a folder you can write to, such as
C:\\Games\\Orrim Battle Installer, and not under Program Files: the program
writes config.txt and tempfile.zip beside itself.

Start orrim-battle-installer.exe in that folder. Type your game's folder
into "Installed at:" before the first install (for example c:\\tiecd); a
battle goes into that folder's mission folder. The Options window's delay
paces the typing of a battle's details (higher is slower).

Keep the files together: the program unpacks battles with the pkunzip.exe
beside it, and needs the DLL files and the platforms and tls folders.

To move to a newer version: quit the program, unpack the new zip into a
new folder, and copy your config.txt from the old folder into the new one,
replacing the config.txt the new version brings. Your install location, the
last update and the delay are kept.
EOF

# Nothing of this machine inside: no path of the source tree, of the home
# folder (the library cache is under it), 8-bit or UTF-16.
as_pattern() { # <text> <byte suffix>: the text as grep -P escapes
  printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed "s/ \([0-9a-f][0-9a-f]\)/\\\\x\1$2/g; s/ *\$//"
}
for text in "$ORRIM_ROOT" "${HOME%/}/" "$deps"; do
  [ "$text" != / ] || continue
  leaks=$(LC_ALL=C grep -rlaP "$(as_pattern "$text" '')|$(as_pattern "$text" '\\x00')" "$folder" || true)
  [ -z "$leaks" ] || fail "these files hold the path $text of this machine: ${leaks//$folder\//}"
done

mkdir -p "$output"
(cd "$stage" && find "$name" -print | LC_ALL=C sort | zip -q -X -9 -@ "$archive.part")
mv "$archive.part" "$archive"
echo "$archive"
