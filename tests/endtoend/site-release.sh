#!/usr/bin/env bash
# The webmaster's archive that scripts/package makes beside the program's:
# battle-check, battle-server, the recipes and the demo site as in the tree
# and the build, a read-me naming the two programs' packages, nothing of the
# build machine inside; and its battle-check, unpacked, judging the demo
# site sound as its battle-server, unpacked too, serves it.
#
#   site-release.sh ARCHIVE SERVER SOURCE_DIR BUILD_DIR
set -uo pipefail

archive=$1 server=$2 source_dir=$3 build_dir=$4
work=$PWD/site-release-check
demo_site=$build_dir/demo-site
failures=0 server_pid=

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
trap '[ -z "$server_pid" ] || { kill "$server_pid"; wait "$server_pid"; } 2>/dev/null' EXIT

rm -rf "$work"
mkdir -p "$work"
[ -f "$archive" ] || { echo "FAIL: no archive $archive" >&2; exit 1; }
name=orrim-battle-site-2.3
[ "$(basename "$archive")" = "$name-linux-$(uname -m).tar.gz" ] || fail "the archive is named $(basename "$archive")"

# Its files: battle-check runs, the rest is read; nothing belongs to this machine's users.
names=$(tar -tzf "$archive" | sort)
expected_names=$({
  printf '%s\n' "$name/" "$name/README.txt" "$name/battle-check" "$name/battle-server" "$name/demo-site/"
  (cd "$demo_site" && find binfo.txt morv -type d -printf '%p/\n' -o -printf '%p\n') | sed "s|^|$name/demo-site/|"
  (cd "$source_dir" && find site-recipes -type d -printf '%p/\n' -o -printf '%p\n') | sed "s|^|$name/|"
} | sort)
[ "$names" = "$expected_names" ] || fail "the archive holds:"$'\n'"$names"$'\n'"not:"$'\n'"$expected_names"
modes=$(tar -tzvf "$archive" | awk '{
  want = $6 ~ /\/$/ ? "drwxr-xr-x" : $6 ~ /\/battle-(check|server)$/ ? "-rwxr-xr-x" : "-rw-r--r--"
  if ($1 != want || $2 != "0/0") print $1, $2, $6 }')
[ -z "$modes" ] || fail "entries with another mode or owner:"$'\n'"$modes"

tar -xzf "$archive" -C "$work" || { echo "FAIL: cannot unpack $archive" >&2; exit 1; }
folder=$work/$name
diff -r "$source_dir/site-recipes" "$folder/site-recipes" >/dev/null || fail "the recipes differ from the tree's"
diff -r "$demo_site" "$folder/demo-site" >/dev/null || fail "the demo site differs from the build's"

readme=$folder/README.txt
grep -qx "    ./battle-check http://$server" "$readme" || fail "the read-me does not say how to check $server"
grep -qx "    sudo cp -R demo-site /srv/korvessa" "$readme" || fail "the read-me does not say where demo-site/ goes"
for recipe in $(grep -rhoE '/srv/korvessa' "$folder/site-recipes" | sort -u); do
  [ "$recipe" = /srv/korvessa ] || fail "a recipe serves $recipe, not the folder the read-me names"
done
[ -f "$folder/site-recipes/apache2/public_html.htaccess" ] && grep -q 'public_html.htaccess' "$readme" \
  || fail "the read-me or the archive lacks the shared host's .htaccess"
apt_line=$(grep 'apt-get install' "$readme")
for package_name in 'libqt6core6\(t64\)\?' 'libqt6network6\(t64\)\?' 'libarchive13\(t64\)\?'; do
  grep -q " $package_name\( \|$\)" <<<"$apt_line" || fail "the read-me's packages lack $package_name: $apt_line"
done
grep -qx "    ./battle-server 38390 demo-site" "$readme" || fail "the read-me does not say how to serve the demo site"
# battle-check and battle-server draw nothing.
for package_name in 'libqt6gui6' 'libqt6widgets6' 'fonts-liberation'; do
  grep -q " $package_name\(t64\)\?\( \|$\)" <<<"$apt_line" && fail "the read-me's packages name $package_name: $apt_line"
done

sanitized=
for tool in battle-check battle-server; do
  headers=$(readelf -d -S "$folder/$tool")
  grep -qE '\((RPATH|RUNPATH)\)' <<<"$headers" && fail "$tool has a library search path"
  grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$headers" && fail "$tool keeps symbols or debug information"
  grep -qE '\(NEEDED\).*libasan' <<<"$headers" && sanitized=1
done
if [ -z "$sanitized" ]; then
  # A sanitized build keeps its source file names for its reports.
  found=$(grep -rlaF -e "$source_dir" -e "$build_dir" "$folder")
  [ -z "$found" ] || fail "the build machine's paths are written in: $found"
fi

# The unpacked battle-check on the unpacked demo site, as the unpacked
# battle-server serves it.
"$folder/battle-server" --bind 127.0.0.1 0 "$folder/demo-site" >"$work/server.out" 2>"$work/server.log" </dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/server.out")
if [ -z "$address" ]; then
  fail "battle-server did not start: $(cat "$work/server.log")"
else
  "$folder/battle-check" "http://$address" >"$work/report.txt" 2>&1
  status=$?
  [ $status -eq 0 ] && grep -qx 'Result: 0 errors, 0 notes: sound\.' "$work/report.txt" \
    || fail "the unpacked battle-check ended with $status on the demo site:"$'\n'"$(cat "$work/report.txt")"
fi

if [ $failures -gt 0 ]; then
  echo "$failures checks failed; the unpacked files are in $work" >&2
  exit 1
fi
echo "passed"
