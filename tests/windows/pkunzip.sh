#!/usr/bin/env bash
# pkunzip.exe from the release zip, under Wine: a re-install over the files
# an install left, with and without -o; a damaged archive that leaves the
# target as it was; and the names Windows would misread, each refused.
#
#   pkunzip.sh RELEASE_ZIP BATTLE_SERVER SITE_DIR MISSIONS_DIR PORT
# (the end-to-end runs' arguments; only the zip is used here)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_begin_wine
# One wine server for all the runs below, instead of one per run.
wine_quiet wineserver -p
e2e_make_program_folder "$E2E_WORK/program dir"
pkunzip_exe=$E2E_APP_DIR/pkunzip.exe
target_dir="$WINEPREFIX/drive_c/tie fighter/mission"
readonly target='c:\tie fighter\mission'
archives=$E2E_WORK/archives
mkdir -p "$archives"

# le BYTES VALUE: VALUE as BYTES little-endian bytes, as printf escapes.
le() {
    local i out=
    for ((i = 0; i < $1; i++)); do out+=$(printf '\\x%02x' $((($2 >> (8 * i)) & 255))); done
    printf '%s' "$out"
}
# stored_zip ZIP NAME CONTENT [NAME CONTENT...]: a zip of stored entries,
# with the names exactly as given (the zip tools would change some).
stored_zip() {
    local zip=$1 central= offset=0 count=0 name content crc size header flags bytes
    shift
    : >"$zip"
    while [ $# -ge 2 ]; do
        name=$1 content=$2
        shift 2
        crc=$(printf '%s' "$content" | gzip -c | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
        size=${#content}
        # A name beyond ASCII is flagged as UTF-8.
        flags=0
        LC_ALL=C grep -q '[^ -~]' <<<"$name" && flags=0x0800
        bytes=$(printf '%s' "$name" | wc -c)
        header="$(le 2 20)$(le 2 $flags)$(le 2 0)$(le 2 0)$(le 2 0x5995)$(le 4 "$crc")$(le 4 "$size")$(le 4 "$size")$(le 2 $bytes)$(le 2 0)"
        printf "PK\\x03\\x04$header" >>"$zip"
        printf '%s%s' "$name" "$content" >>"$zip"
        central+="PK\\x01\\x02$(le 2 20)$header$(le 2 0)$(le 2 0)$(le 2 0)$(le 4 0)$(le 4 $offset)"
        central+=$(printf '%s' "$name" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/ \([0-9a-f][0-9a-f]\)/\\x\1/g; s/ *$//')
        offset=$(stat -c %s "$zip")
        count=$((count + 1))
    done
    local central_start=$offset
    printf "$central" >>"$zip"
    local central_size=$(($(stat -c %s "$zip") - central_start))
    printf "PK\\x05\\x06$(le 2 0)$(le 2 0)$(le 2 $count)$(le 2 $count)$(le 4 $central_size)$(le 4 $central_start)$(le 2 0)" >>"$zip"
}

# run_pkunzip NAME ARGS...: pkunzip.exe with ARGS; sets status, out, err.
run_pkunzip() {
    local name=$1
    shift
    wine_quiet wine "$pkunzip_exe" "$@" >"$E2E_WORK/$name.out" 2>"$E2E_WORK/$name.err"
    status=$?
    out=$(tr -d '\r' <"$E2E_WORK/$name.out")
    err=$(tr -d '\r' <"$E2E_WORK/$name.err")
}
target_holds() { # FILE CONTENT...: the target holds exactly these files
    local expected= listing
    while [ $# -ge 2 ]; do
        [ "$(cat "$target_dir/$1" 2>/dev/null)" = "$2" ] || return 1
        expected+="$1"$'\n'
        shift 2
    done
    listing=$(cd "$target_dir" && ls -A)
    [ "$listing" = "${expected%$'\n'}" ]
}
fresh_target() { rm -rf "$target_dir" && mkdir -p "$target_dir"; }

e2e_step "install, then again over what it left"
fresh_target
battle=$archives/battle.zip
stored_zip "$battle" B1M1.TIE "first mission" B1M2.TIE "second mission"
zip_path=$(wine_path "$battle")
run_pkunzip install -o "$zip_path" "$target"
[ $status -eq 0 ] && target_holds B1M1.TIE "first mission" B1M2.TIE "second mission" \
    || e2e_fail "install: status $status, $err; the target holds $(ls -A "$target_dir")"
echo "changed by the member" >"$target_dir/B1M1.TIE"
run_pkunzip reinstall -o "$zip_path" "$target"
[ $status -eq 0 ] && target_holds B1M1.TIE "first mission" B1M2.TIE "second mission" \
    || e2e_fail "install again with -o: status $status, $err; the target holds $(ls -A "$target_dir")"
grep -qx '  extracted: B1M1.TIE' <<<"$out" || e2e_fail "install again with -o said: $out"
echo "changed by the member" >"$target_dir/B1M1.TIE"
run_pkunzip no-overwrite "$zip_path" "$target"
[ $status -eq 14 ] && [ "$(cat "$target_dir/B1M1.TIE")" = "changed by the member" ] \
    || e2e_fail "install again without -o: status $status, $err"
grep -q "B1M1.TIE: already exists, left as it is (use -o to overwrite)$" <<<"$err" \
    || e2e_fail "install again without -o said: $err"

e2e_step "into a folder whose name is beyond the code page"
other_dir="$WINEPREFIX/drive_c/игры é/mission"
mkdir -p "$other_dir"
LC_ALL=C.UTF-8 run_pkunzip other-folder -o "$zip_path" 'c:\игры é\mission'
[ $status -eq 0 ] && [ "$(cat "$other_dir/B1M2.TIE" 2>/dev/null)" = "second mission" ] \
    || e2e_fail "into c:\\игры é\\mission: status $status, $err; it holds $(ls -A "$other_dir")"

e2e_step "a damaged archive leaves the target as it was"
fresh_target
echo "kept" >"$target_dir/B1M1.TIE"
damaged=$archives/damaged.zip
cp "$battle" "$damaged"
# The second file's content: a checksum that fails only once it is read.
second=$(grep -oba 'second mission' "$damaged" | head -n 1 | cut -d: -f1)
printf 'X' | dd of="$damaged" bs=1 seek="$second" conv=notrunc status=none
run_pkunzip damaged -o "$(wine_path "$damaged")" "$target"
[ $status -eq 6 ] && target_holds B1M1.TIE "kept" \
    || e2e_fail "damaged: status $status, $err; the target holds $(ls -A "$target_dir")"

e2e_step "names Windows would misread"
failures=0
# How each stored name is taken: the name it is written under, or refused.
# {space} and {tab} stand for those characters.
while IFS= read -r row; do
    outcome=${row%%|*}
    stored=${row#*|}
    stored=${stored//\{space\}/ }
    stored=${stored//\{tab\}/$'\t'}
    fresh_target
    archive=$archives/name.zip
    stored_zip "$archive" "$stored" "mission data"
    run_pkunzip name -o "$(wine_path "$archive")" "$target"
    if [ "$outcome" = refused ]; then
        # libarchive on Windows gives a stored name's "\" as "/".
        if [ $status -ne 14 ] || ! target_holds \
            || ! grep -qxF "pkunzip: ${stored//\\//}: unusable file name, not extracted" <<<"$err"; then
            echo "FAIL: '$stored' is not refused: status $status, $err; the target holds $(ls -A "$target_dir")" >&2
            failures=$((failures + 1))
        fi
    elif [ $status -ne 0 ] || ! target_holds "$outcome" "mission data"; then
        echo "FAIL: '$stored' is not written as '$outcome': status $status, $err;" \
             "the target holds $(ls -A "$target_dir")" >&2
        failures=$((failures + 1))
    fi
done <<'EOF'
B1M1.TIE|B1M1.TIE
B1M1.TIE|battles\HN1\B1M1.TIE
B1M1.TIE|..\..\B1M1.TIE
CONFIG.TIE|CONFIG.TIE
COM10.TIE|COM10.TIE
NULL|NULL
É1M1.TIE|É1M1.TIE
refused|C:B1M1.TIE
refused|C:\B1M1.TIE
refused|B1M1.TIE:hidden
refused|HN1:\B1M1.TIE
refused|B1<1.TIE
refused|B1>1.TIE
refused|B1"1.TIE
refused|B1|1.TIE
refused|B1?1.TIE
refused|B1*1.TIE
refused|B1{tab}1.TIE
refused|B1M1.TIE.
refused|B1M1.TIE{space}
refused|..
refused|CON
refused|con.tie
refused|NUL.TXT
refused|Aux
refused|PRN.TIE
refused|COM1.TIE
refused|com9
refused|LPT1.TIE.TXT
refused|lpt9.tie
refused|CON{space}.TIE
EOF
[ $failures -eq 0 ] || e2e_fail "$failures names were not taken as they must be"
e2e_step "passed"
