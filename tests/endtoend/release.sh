#!/usr/bin/env bash
# The release archive that the end-to-end runs unpack, as a member gets it:
# its files, its first config.txt byte for byte, nothing of the build machine
# inside; and what scripts/package refuses to pack.
#
#   release.sh ARCHIVE SERVER PROGRAM_DIR SOURCE_DIR BUILD_DIR
set -uo pipefail

archive=$1 server=$2 program_dir=$3 source_dir=$4 build_dir=$5
package=$source_dir/scripts/package
work=$PWD/release-check
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
[ -f "$archive" ] || { echo "FAIL: no archive $archive" >&2; exit 1; }

# The file name and the one folder inside.
[ "$(basename "$archive")" = "orrim-battle-installer-2.3-linux-$(uname -m).tar.gz" ] \
  || fail "the archive is named $(basename "$archive")"
# check_members ARCHIVE: the members, their modes, and root as their owner
# and group whoever packed them.
check_members() {
  local listing
  listing=$(tar -tzvf "$1" | awk '{print $1, $2, $6}')
  [ "$listing" = "drwxr-xr-x 0/0 orrim-battle-installer-2.3/
-rw-r--r-- 0/0 orrim-battle-installer-2.3/README.txt
-rw-r--r-- 0/0 orrim-battle-installer-2.3/config.txt
-rwxr-xr-x 0/0 orrim-battle-installer-2.3/orrim-battle-installer
-rwxr-xr-x 0/0 orrim-battle-installer-2.3/pkunzip" ] || fail "$1 holds:"$'\n'"$listing"
}
check_members "$archive"

tar -xzf "$archive" -C "$work" || fail "cannot unpack $archive"
folder=$work/orrim-battle-installer-2.3

# Install location "c:\tiecd", an empty stamp, "TF", the delay 600 as
# " 600 ": each line ended by CR LF.
printf 'c:\\tiecd\r\n\r\nTF\r\n 600 \r\n' >"$work/expected-config.txt"
cmp "$work/expected-config.txt" "$folder/config.txt" \
  || fail "config.txt is: $(od -c "$folder/config.txt")"

readme=$folder/README.txt
grep -qF "$server" "$readme" || fail "the read-me does not name the battle server $server"
grep -qx '    \./orrim-battle-installer' "$readme" || fail "the read-me does not say how to start the program"
apt_line=$(grep 'apt-get install' "$readme")
# Qt loads OpenSSL only for https, so no library of the programs' names it.
tls_line=$(grep -A1 'over https' "$readme" | tr '\n' ' ')
for package_name in 'libssl3\(t64\)\?' ca-certificates; do
  grep -q " $package_name\( \|:\|$\)" <<<"$tls_line" || fail "the read-me's https lines lack $package_name: $tls_line"
done
for package_name in 'libqt6widgets6\(t64\)\?' 'libqt6network6\(t64\)\?' 'libarchive13\(t64\)\?' fonts-liberation \
                    'libssl3\(t64\)\?' ca-certificates; do
  grep -q " $package_name\( \|$\)" <<<"$apt_line" || fail "the read-me's packages lack $package_name: $apt_line"
done

# Nothing that points into the build machine: no library search path, no
# symbols or debug information, no path of the source or build tree.
sanitized=no
for binary in orrim-battle-installer pkunzip; do
  headers=$(readelf -d -S "$folder/$binary")
  grep -qE '\((RPATH|RUNPATH)\)' <<<"$headers" && fail "$binary has a library search path"
  grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$headers" && fail "$binary keeps symbols or debug information"
  grep -qE '\(NEEDED\).*libasan' <<<"$headers" && sanitized=yes
done
for path in "$source_dir" "$build_dir"; do
  if [ $sanitized = yes ]; then
    # A sanitized build keeps its source file names for its reports.
    found=$(grep -rlaF "$path" "$folder" --exclude=orrim-battle-installer --exclude=pkunzip)
  else
    found=$(grep -rlaF "$path" "$folder")
  fi
  [ -z "$found" ] || fail "$path is written in: $found"
done

# run_package NAME ARGS...: scripts/package into a folder of its own, with its
# output kept; the status is scripts/package's.
run_package() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  bash "$package" --program-dir "$program_dir" --output "$work/$name/out" "$@" \
    >"$work/$name/stdout" 2>"$work/$name/stderr"
}

# The install location as config.txt keeps it: Windows-1252 bytes, blanks kept.
while IFS='|' read -r name location bytes; do
  run_package "$name" --server "$server" --location "$location" \
    || { fail "$name: scripts/package failed: $(cat "$work/$name/stderr")"; continue; }
  printf "${bytes}\r\n\r\nTF\r\n 600 \r\n" >"$work/$name/expected-config.txt"
  tar -xzf "$work/$name/out/"*.tar.gz -O orrim-battle-installer-2.3/config.txt >"$work/$name/config.txt"
  cmp "$work/$name/expected-config.txt" "$work/$name/config.txt" \
    || fail "$name: config.txt is: $(od -c "$work/$name/config.txt")"
done <<'EOF'
plain-path|/home/member/games/tie|/home/member/games/tie
windows-1252|D:\Spiele\Tie Jäger €|D:\\Spiele\\Tie J\xe4ger \x80
blanks-kept|  c:\tie cd  |  c:\\tie cd  
EOF

# Refusals: a message, a failing status and no archive.
while IFS='|' read -r name status message args; do
  eval "run_package $name $args"
  actual=$?
  [ $actual -eq "$status" ] || fail "$name: scripts/package ended with $actual, not $status"
  grep -qF -- "$message" "$work/$name/stderr" || fail "$name: scripts/package said: $(cat "$work/$name/stderr")"
  [ -z "$(ls -A "$work/$name/out" 2>/dev/null)" ] || fail "$name: an archive was made: $(ls "$work/$name/out")"
done <<'EOF'
no-server|2|--server HOST[:PORT] is required|--location 'c:\tiecd'
other-server|1|was not built for the battle server 127.0.0.1:1|--server 127.0.0.1:1
line-break|1|cannot hold a line break|--server "$server" --location $'c:\\tie\ncd'
carriage-return|1|cannot hold a line break|--server "$server" --location $'c:\\tie\rcd'
server-cut-short|1|was not built for the battle server|--server "${server%?}"
server-cut-at-the-front|1|was not built for the battle server|--server "${server#?}"
not-windows-1252|1|Windows-1252|--server "$server" --location 'c:\Łódź'
EOF

# Packing that fails half-way leaves no archive, not even a part of one:
# gzip stopping early, or tar failing (on a member it cannot find) after
# writing all the others, which gzip then compresses without fault.
while IFS='|' read -r name tool body; do
  mkdir -p "$work/$name/bin"
  printf '#!/bin/sh\n%s\n' "$body" >"$work/$name/bin/$tool"
  chmod +x "$work/$name/bin/$tool"
  PATH="$work/$name/bin:$PATH" run_package "$name" --server "$server" \
    && fail "$name: scripts/package succeeded though $tool failed"
  [ -z "$(ls -A "$work/$name/out" 2>/dev/null)" ] \
    || fail "$name: scripts/package left: $(ls -A "$work/$name/out")"
done <<EOF
failing-gzip|gzip|head -c 100; exit 1
failing-tar|tar|exec $(command -v tar) "\$@" no-such-member
EOF

# Packed by a user that is not root, the members still belong to root:
# packing as root would hide what tar takes from the packer.
not_root=$work/not-root
mkdir -p "$not_root/out"
as_packer=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$not_root/out"
  # Reading and passing through folders nobody could enter (a checkout under
  # /root) is all it keeps of root; what it writes is its own.
  as_packer=(setpriv --reuid=nobody --regid=nogroup --clear-groups
             --inh-caps=+dac_read_search --ambient-caps=+dac_read_search)
fi
if "${as_packer[@]}" bash "$package" --program-dir "$program_dir" --output "$not_root/out" --server "$server" \
     >"$not_root/stdout" 2>"$not_root/stderr"; then
  packed=$(cat "$not_root/stdout")
  [ "$(stat -c %u "$packed")" -ne 0 ] || fail "not-root: $packed was packed by root"
  check_members "$packed"
else
  fail "not-root: scripts/package failed: $(cat "$not_root/stderr")"
fi

if [ $failures -gt 0 ]; then
  echo "$failures checks failed; the unpacked files are in $work" >&2
  exit 1
fi
echo "passed"
