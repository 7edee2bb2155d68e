#!/usr/bin/env bash
# Each script's --help: what it does, its options and what it writes, and
# nothing run; an unknown option refused with the same text. In a copy of
# the scripts, with stand-ins on the PATH that note any build or install
# they are asked for.
#
#   help.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$PWD/help
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
rm -rf "$work"
root=$work/checkout
mkdir -p "$root" "$work/bin"
cp -R "$source_dir/scripts" "$root/"
for tool in cmake ninja apt-get sudo Xvfb clang xdotool flock; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/ran" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
listing() { (cd "$root" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(listing)

# script;its help's first line after the name;a folder it says it writes
while IFS=';' read -r script line writes; do
  rm -f "$work/ran"
  status=0
  PATH=$work/bin:$PATH bash "$root/scripts/$script" --help >"$work/$script.help" 2>"$work/$script.help-err" || status=$?
  [ $status -eq 0 ] || fail "scripts/$script --help ended with status $status: $(cat "$work/$script.help-err")"
  [ "$(head -n 1 "$work/$script.help")" = "scripts/$script $line" ] \
    || fail "scripts/$script --help begins: $(head -n 1 "$work/$script.help")"
  grep -qF -- "--help" "$work/$script.help" || fail "scripts/$script --help does not name --help"
  grep -qF -- "$writes" "$work/$script.help" || fail "scripts/$script --help does not say it writes $writes"
  [ ! -s "$work/$script.help-err" ] || fail "scripts/$script --help said on its error output: $(cat "$work/$script.help-err")"

  for refused in --no-such-option "-x" "--help extra"; do
    status=0
    # shellcheck disable=SC2086 # each word an argument
    PATH=$work/bin:$PATH bash "$root/scripts/$script" $refused >"$work/$script.out" 2>"$work/$script.err" || status=$?
    [ $status -eq 2 ] || fail "scripts/$script $refused ended with status $status, not 2"
    cmp -s "$work/$script.help" "$work/$script.err" \
      || fail "scripts/$script $refused did not say its help text: $(head -n 3 "$work/$script.err")"
    [ ! -s "$work/$script.out" ] || fail "scripts/$script $refused printed: $(cat "$work/$script.out")"
  done
  [ ! -e "$work/ran" ] || fail "scripts/$script ran: $(cat "$work/ran")"
  [ "$(listing)" = "$before" ] || fail "scripts/$script changed the checkout: $(diff <(echo "$before") <(listing))"
done <<'EOF_CASES'
test;[--help];build/test-logs/
demo;[--pictures | --docs | --help];build/demo/pictures/
package;[--windows] --server HOST[:PORT] [--location PATH] [--program-dir DIR];build/release-windows
fuzz;[SECONDS] [TARGET...];build/fuzz/
windows-deps;[--print-root | --help];orrim-windows/<key>
EOF_CASES

[ $failures -eq 0 ] && echo "the scripts' help: all cases passed"
exit $((failures > 0))
