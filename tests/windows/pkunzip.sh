#!/usr/bin/env bash
# pkunzip.exe from the release zip, under Wine: a re-install over the files
# an install left, with and without -o; a damaged archive that leaves the
# target as it was; the names Windows would misread, each refused; each kind
# of archive Info-ZIP zip and 7-Zip make, unpacked or refused with its
# reason and status; a stop in each phase of an extraction; and archives
# too large for a small drive, refused before anything is written.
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
        # libarchive on Windows gives a stored name's "\" as "/"; a control
        # character is printed as its code. The whole archive is refused.
        shown=${stored//\\//}
        shown=${shown//$'\t'/\\x09}
        if [ $status -ne 16 ] || ! target_holds || [[ $err != "pkunzip: $shown: unusable file name: "* ]]; then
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
Привет.TIE|Привет.TIE
日本.TIE|日本.TIE
Łódź.TIE|Łódź.TIE
ＣＯＮ.TIE|ＣＯＮ.TIE
COM0.TIE|COM0.TIE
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
refused|COM¹.TIE
refused|lpt³
refused|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
EOF
[ $failures -eq 0 ] || e2e_fail "$failures names were not taken as they must be"

# The battle's files, large enough for every method to pack them.
mission_bytes() { seq 1 2500 | sed "s/\$/ $1 mission line/"; }
sources=$archives/sources
mkdir -p "$sources"
mission_bytes one >"$sources/B1M1.TIE"
mission_bytes two >"$sources/B1M2.TIE"
mission_bytes three >"$sources/B1M3.TIE"
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# entry_data_offset ZIP INDEX: where entry INDEX's data begins, found
# through the central directory.
entry_data_offset() {
    local zip=$1 index=$2 end central local i
    end=$(LC_ALL=C grep -obaP 'PK\x05\x06' "$zip" | tail -n 1 | cut -d: -f1)
    central=$(u32 "$zip" $((end + 16)))
    for ((i = 0; i < index; i++)); do
        central=$((central + 46 + $(u16 "$zip" $((central + 28))) + $(u16 "$zip" $((central + 30))) \
            + $(u16 "$zip" $((central + 32)))))
    done
    local=$(u32 "$zip" $((central + 42)))
    echo $((local + 30 + $(u16 "$zip" $((local + 26))) + $(u16 "$zip" $((local + 28)))))
}
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
put_byte() { printf "\\x$(printf %02x "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

e2e_step "each kind of archive Info-ZIP zip and 7-Zip make"
failures=0
# The command makes battle.zip of B1M1.TIE and B1M2.TIE; the damage done to
# it; the status; the start of pkunzip's last line (none: both unpacked),
# @ARCHIVE@ the archive as pkunzip was given it. {pipe} stands for "|": zip
# streams its entries (sizes after the data) only into a pipe.
while IFS='|' read -r command damage expected reason; do
    command=${command//\{pipe\}/|}
    archive=$sources/battle.zip
    rm -f "$archive"
    (cd "$sources" && sh -c "$command" >/dev/null) || e2e_fail "cannot make an archive with: $command"
    case $damage in
    none) ;;
    # The first block's type bits set to 3, which deflate reserves.
    bad-block) at=$(entry_data_offset "$archive" 1); put_byte "$archive" $at $(($(byte_at "$archive" $at) | 6)) ;;
    flip-stored) at=$(($(entry_data_offset "$archive" 1) + 100)); put_byte "$archive" $at $(($(byte_at "$archive" $at) ^ 32)) ;;
    cut-in-half) truncate -s $(($(stat -c %s "$archive") / 2)) "$archive" ;;
    cut-last-byte) truncate -s -1 "$archive" ;;
    error-page) echo '<html><body><h1>404 Not Found</h1></body></html>' >"$archive" ;;
    *) e2e_fail "no such damage: $damage" ;;
    esac
    fresh_target
    echo "an older battle" >"$target_dir/OLD.TIE"
    archive_path=$(wine_path "$archive")
    run_pkunzip kind -o "$archive_path" "$target"
    last=$(tail -n 1 <<<"$err")
    if [ $status -ne "$expected" ]; then
        echo "FAIL: $command ($damage): status $status, not $expected; $err" >&2
        failures=$((failures + 1))
    elif [ -z "$reason" ]; then
        target_holds B1M1.TIE "$(cat "$sources/B1M1.TIE")" B1M2.TIE "$(cat "$sources/B1M2.TIE")" OLD.TIE "an older battle" \
            || { echo "FAIL: $command: the target holds $(ls -A "$target_dir")" >&2; failures=$((failures + 1)); }
    elif [[ $last != "${reason//@ARCHIVE@/$archive_path}"* ]] || ! target_holds OLD.TIE "an older battle"; then
        echo "FAIL: $command ($damage): said $last; the target holds $(ls -A "$target_dir")" >&2
        failures=$((failures + 1))
    fi
done <<'EOF'
zip -q battle.zip B1M1.TIE B1M2.TIE|none|0|
zip -q -0 battle.zip B1M1.TIE B1M2.TIE|none|0|
zip -q -Z bzip2 battle.zip B1M1.TIE B1M2.TIE|none|0|
zip -q - B1M1.TIE B1M2.TIE {pipe} cat > battle.zip|none|0|
zip -q -fz battle.zip B1M1.TIE B1M2.TIE|none|0|
7z a -tzip -mm=LZMA battle.zip B1M1.TIE B1M2.TIE|none|0|
7z a -tzip -mm=PPMd battle.zip B1M1.TIE B1M2.TIE|none|0|
7z a -tzip -mm=BZip2 battle.zip B1M1.TIE B1M2.TIE|none|0|
zip -q -P secret battle.zip B1M1.TIE B1M2.TIE|none|7|pkunzip: B1M1.TIE: encrypted: it needs a password, which pkunzip cannot take; nothing was extracted
7z a -tzip -psecret -mem=AES256 battle.zip B1M1.TIE B1M2.TIE|none|7|pkunzip: B1M1.TIE: encrypted: it needs a password, which pkunzip cannot take; nothing was extracted
7z a -tzip -mm=Deflate64 battle.zip B1M1.TIE B1M2.TIE|none|8|pkunzip: B1M1.TIE: compressed with deflate64, a method pkunzip cannot read; nothing was extracted
zip -q battle.zip B1M1.TIE B1M2.TIE|bad-block|6|pkunzip: B1M2.TIE: damaged data (ZIP decompression failed (-3)); nothing was extracted
zip -q -0 battle.zip B1M1.TIE B1M2.TIE|flip-stored|6|pkunzip: B1M2.TIE: damaged: its data does not match its checksum or size (ZIP bad CRC: 
7z a -tzip -mm=Deflate battle.zip B1M1.TIE B1M2.TIE|bad-block|6|pkunzip: B1M2.TIE: damaged data (ZIP decompression failed (-3)); nothing was extracted
zip -q battle.zip B1M1.TIE B1M2.TIE|cut-in-half|5|pkunzip: @ARCHIVE@: cut short: the end of the archive is missing (download it again); nothing was extracted
7z a -tzip battle.zip B1M1.TIE B1M2.TIE|cut-last-byte|5|pkunzip: @ARCHIVE@: cut short: the end of the archive is missing (download it again); nothing was extracted
zip -q battle.zip B1M1.TIE B1M2.TIE|error-page|4|pkunzip: @ARCHIVE@: not a zip archive; nothing was extracted
EOF
[ $failures -eq 0 ] || e2e_fail "$failures archives were not taken as they must be"

e2e_step "a stop in each phase of an extraction"
# A Ctrl+C: Wine turns a SIGINT to the Wine process into CTRL_C_EVENT for the
# process's console control handlers, as Windows calls them on Ctrl+C. Wine 8
# delivers no Ctrl+Break or console closing here: GenerateConsoleCtrlEvent
# fails with no console (invalid access) and on a terminal's (invalid handle),
# so those events are not tried; pkunzip.exe takes every one alike.
# A forced end (TerminateProcess, as Task Manager's "End task") cannot be
# caught on Windows: it is shown to leave the files as they were, with the
# unfinished temporary file the only thing more.
failures=0
(cd "$sources" && rm -f stop.zip && zip -q stop.zip B1M1.TIE B1M2.TIE B1M3.TIE && zip -q stop1.zip B1M1.TIE) \
    || e2e_fail "cannot make the archives to stop"
# The phase pkunzip waits in; the archive; the stop; the battle's files in
# place and the temporary files while it waits; the target at the end.
while IFS='|' read -r phase archive stop placed temps outcome; do
    fresh_target
    echo "an older B1M1" >"$target_dir/B1M1.TIE"
    echo "an older battle" >"$target_dir/OLD.TIE"
    rm -f "$E2E_WORK/stop.out"
    # Started as a plain command, not through wine_quiet: its pid is then the
    # Wine process's own.
    PKUNZIP_PAUSE_AT=$phase wine "$pkunzip_exe" -o "$(wine_path "$sources/$archive")" "$target" \
        </dev/null >"$E2E_WORK/stop.out" 2>"$E2E_WORK/stop.err" {ENDTOEND_LOCK_FD}>&- &
    pid=$!
    e2e_wait_for "pkunzip.exe to pause at $phase" grep -qs 'pkunzip: paused' "$E2E_WORK/stop.out"
    # Its temporary files, not the mark it holds while it works.
    seen_temps=$(cd "$target_dir" && ls -A | grep -v '\.lock$' | grep -c '^\.pkunzip-')
    [ "$(cat "$target_dir/B1M1.TIE")" = "$(cat "$sources/B1M1.TIE")" ] && seen_placed=1 || seen_placed=0
    kill -"$stop" $pid
    { wait $pid; } 2>/dev/null
    status=$?
    err=$(tr -d '\r' <"$E2E_WORK/stop.err")
    row="paused at $phase in $archive, SIG$stop"
    if [ "$seen_temps" -ne "$temps" ] || [ $seen_placed -ne "$placed" ]; then
        echo "FAIL: $row: while paused $seen_temps temporary files, B1M1.TIE in place: $seen_placed" >&2
        failures=$((failures + 1))
        continue
    fi
    case $outcome in
    whole) [ $status -eq 0 ] && target_holds B1M1.TIE "$(cat "$sources/B1M1.TIE")" B1M2.TIE "$(cat "$sources/B1M2.TIE")" \
               B1M3.TIE "$(cat "$sources/B1M3.TIE")" OLD.TIE "an older battle" ;;
    as-was) [ $status -eq 15 ] && target_holds B1M1.TIE "an older B1M1" OLD.TIE "an older battle" \
                && [ "$err" = "pkunzip: stopped by a signal before anything was put in place; nothing was extracted" ] ;;
    # Killed: no status of its own, and its temporary file left beside the
    # files, which the next run in the folder removes.
    as-was-until-the-next-run)
        [ $status -ne 0 ] && [ $status -ne 15 ] && [ "$(cat "$target_dir/B1M1.TIE")" = "an older B1M1" ] \
            && [ "$(cat "$target_dir/OLD.TIE")" = "an older battle" ] \
            && [ "$(cd "$target_dir" && ls -A | grep -v '^\.pkunzip-' | tr '\n' ' ')" = "B1M1.TIE OLD.TIE " ] \
            && [ "$(cd "$target_dir" && ls -A | grep -c '^\.pkunzip-')" -gt 0 ] \
            && run_pkunzip next -o "$(wine_path "$sources/stop1.zip")" "$target" && [ $status -eq 0 ] \
            && [ "$(cd "$target_dir" && ls -A | tr '\n' ' ')" = "B1M1.TIE OLD.TIE " ] \
            && [ "$(cat "$target_dir/B1M1.TIE")" = "$(cat "$sources/B1M1.TIE")" ] ;;
    esac || {
        echo "FAIL: $row: status $status, $err; the target holds $(ls -A "$target_dir")" >&2
        failures=$((failures + 1))
    }
done <<'EOF'
checked|stop.zip|INT|0|0|as-was
extracting|stop.zip|INT|0|1|as-was
extracting|stop1.zip|INT|0|1|as-was
placing|stop.zip|INT|1|2|whole
extracting|stop.zip|KILL|0|1|as-was-until-the-next-run
EOF
[ $failures -eq 0 ] || e2e_fail "$failures stops did not leave the target as they must"

e2e_step "a drive too small for the battle"
# An ext4 file system of 16 MiB with a quarter kept for root, as Wine drive
# M:. pkunzip.exe must count only the space free to the user, with 1 MiB to
# spare, as Wine reports it from the file system's own figures. Wine counts
# in clusters of 4 KiB, rounded down: the file system's blocks are as large,
# so its figure is the file system's exactly. Wine 8 gives both of
# GetDiskFreeSpaceExW's free figures, the user's and the whole disk's, as
# the user's: that pkunzip.exe reads the user's is not told apart here,
# only that the space kept for root is never counted free.
small_image=$E2E_WORK/small-drive.img
small_mount=$E2E_WORK/small-drive
small_mounted=
small_drive_unmount() {
    [ -n "$small_mounted" ] || return 0
    rm -f "$WINEPREFIX/dosdevices/m:"
    # The wine server may still hold a folder of the drive open.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    umount "$small_mount" && small_mounted=
}
trap 'e2e_cleanup; small_drive_unmount; wine_stop' EXIT
small_reason=
mkdir -p "$small_mount"
if [ "$(id -u)" -ne 0 ]; then
    small_reason="mounting a file system needs root, and this test runs as $(id -un)"
elif ! truncate -s 16M "$small_image" || ! mkfs.ext4 -q -b 4096 -m 25 "$small_image" 2>"$E2E_WORK/mkfs.err"; then
    small_reason="cannot make the file system: $(cat "$E2E_WORK/mkfs.err")"
elif ! mount -o loop "$small_image" "$small_mount" 2>"$E2E_WORK/mount.err"; then
    small_reason="cannot mount it: $(cat "$E2E_WORK/mount.err")"
fi
if [ -n "$small_reason" ]; then
    echo "SKIP: the archives on a small drive are not tried: $small_reason"
else
    small_mounted=1
    mkdir "$small_mount/mission"
    ln -s "$small_mount" "$WINEPREFIX/dosdevices/m:"
    readonly small_target='m:\mission'
    # free_space: user_free, total_free as the file system counts them.
    free_space() {
        read -r user_free total_free < <(stat -f -c '%a %f %S' "$small_mount" | awk '{print $1 * $3, $2 * $3}')
    }
    free_space
    e2e_step "M: has $user_free bytes free to the user, $total_free in all"
    [ $((total_free - user_free)) -gt $((1024 * 1024 + 65536)) ] \
        || e2e_fail "the small drive keeps only $((total_free - user_free)) bytes for root"
    spare=$((1024 * 1024))
    failures=0
    # How many bytes the battle's one file has, by the free space then;
    # whether it is refused.
    while read -r size outcome what; do
        rm -rf "$small_mount/mission" && mkdir "$small_mount/mission"
        echo "an older battle" >"$small_mount/mission/OLD.TIE"
        free_space
        bytes=$(($size))
        (cd "$sources" && rm -f big.zip B1M9.TIE && head -c "$bytes" /dev/zero >B1M9.TIE && zip -q big.zip B1M9.TIE) \
            || e2e_fail "cannot make an archive of $bytes bytes"
        run_pkunzip small -o "$(wine_path "$sources/big.zip")" "$small_target"
        listing=$(cd "$small_mount/mission" && ls -A | tr '\n' ' ')
        if [ "$outcome" = fits ]; then
            [ $status -eq 0 ] && [ "$listing" = "B1M9.TIE OLD.TIE " ] && cmp -s "$sources/B1M9.TIE" "$small_mount/mission/B1M9.TIE" \
                || { echo "FAIL: $what ($bytes bytes): status $status, $err; M: holds $listing" >&2; failures=$((failures + 1)); }
            continue
        fi
        # The file in the drive's whole 4 KiB clusters.
        reason="pkunzip: $small_target: not enough free space: the files need $(( (bytes + 4095) / 4096 * 4096 )) bytes ("
        told=$(sed -n 's/.* to spare, but only \([0-9]*\) bytes .* are free; nothing was extracted$/\1/p' <<<"$err")
        if [ $status -ne 12 ] || [[ $err != "$reason"* ]] || [ "$listing" != "OLD.TIE " ]; then
            echo "FAIL: $what ($bytes bytes): status $status, $err; M: holds $listing" >&2
            failures=$((failures + 1))
        elif [ "$told" != "$user_free" ]; then
            echo "FAIL: $what: pkunzip.exe was told $told bytes are free, not the $user_free free to the user" >&2
            failures=$((failures + 1))
        fi
    done <<'EOF'
2*total_free refused more than the drive holds
user_free-spare+65536 refused room for the files, but not 1 MiB to spare
total_free-spare-65536 refused room with 1 MiB to spare, but only in the space kept for root
user_free-spare-65536 fits room with 1 MiB to spare
EOF
    rm -f "$sources/B1M9.TIE" "$sources/big.zip"
    e2e_step "Wine told pkunzip.exe at the last refusal that $told bytes were free, the file system's own figure"
    [ $failures -eq 0 ] || e2e_fail "$failures archives on the small drive were not taken as they must"
    small_drive_unmount || e2e_fail "cannot unmount $small_mount"
fi
skipped=
[ -z "$small_reason" ] || skipped=", but for the small drive's rows, skipped: $small_reason"
e2e_step "passed$skipped"
