# The stages of scripts/test. Each stage's output goes into a log file of its
# own; the terminal shows only which stage runs, how it went and how long it
# took, and what failed. A failing stage does not stop the ones after it.
#
#   stage NAME COMMAND...   runs COMMAND as the stage NAME
#   stage_passed NAME       whether the stage NAME ran and passed
#   stage_result OUTCOME WHAT
#                           called by a stage's command (a script too) for each
#                           of its checks: OUTCOME is passed, failed or skipped
#   stage_note TEXT         called by a stage's command: a line shown under
#                           the stage's result, passed or failed
#   stages_summary          the closing "N passed, M failed" line; fails when
#                           any check or stage failed
#
# A command that reports no check with stage_result is one check, passed when
# it succeeds. When a stage fails, its log is shown from its last line that
# starts with "What failed", or its last 40 lines. Beside each log, its
# .results file lists the stage's checks and how each went.

ORRIM_TEST_LOGS=$ORRIM_ROOT/build/test-logs
declare -A stage_outcomes=()
stage_number=0 stage_total_passed=0 stage_total_failed=0 stage_total_skipped=0

stage_result()
{
    echo "$1 ${*:2}" >>"${ORRIM_STAGE_RESULTS:-/dev/null}"
}

stage_note()
{
    echo "$*" >>"${ORRIM_STAGE_NOTES:-/dev/null}"
}

stage_passed()
{
    [ "${stage_outcomes[$1]:-}" = passed ]
}

# 75 seconds as "1m15s".
stage_time()
{
    if [ "$1" -ge 60 ]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

stage()
{
    local name=$1 started=$SECONDS status
    shift
    stage_number=$((stage_number + 1))
    mkdir -p "$ORRIM_TEST_LOGS"
    local log
    log=$ORRIM_TEST_LOGS/$(printf '%02d' $stage_number)-$(tr -cs 'a-z0-9' '-' <<<"${name,,}" | sed 's/-$//').log
    local results=${log%.log}.results notes=${log%.log}.notes
    : >"$results"
    : >"$notes"
    printf '%-16s ' "$name"
    set +e
    (set -e; export ORRIM_STAGE_RESULTS=$results ORRIM_STAGE_NOTES=$notes; "$@") </dev/null >"$log" 2>&1
    status=$?
    set -e

    local passed failed skipped
    read -r passed failed skipped < <(awk '{n[$1]++} END {print n["passed"] + 0, n["failed"] + 0, n["skipped"] + 0}' "$results")
    if [ $((passed + failed + skipped)) -eq 0 ]; then
        [ $status -eq 0 ] && passed=1 || failed=1
    elif [ $status -ne 0 ] && [ "$failed" -eq 0 ]; then
        # Its checks passed, yet it ended badly: that is a failure too.
        failed=1
    fi
    stage_total_passed=$((stage_total_passed + passed))
    stage_total_failed=$((stage_total_failed + failed))
    stage_total_skipped=$((stage_total_skipped + skipped))

    local checks=$((passed + failed + skipped)) took
    took=$(stage_time $((SECONDS - started)))
    local skipped_note=
    [ "$skipped" -gt 0 ] && skipped_note=", $skipped skipped"
    if [ $status -eq 0 ] && [ "$failed" -eq 0 ]; then
        stage_outcomes[$name]=passed
        echo "passed  ($passed of $checks$skipped_note, $took)"
        sed 's/^/    /' "$notes"
    else
        stage_outcomes[$name]=failed
        echo "FAILED  ($failed of $checks failed$skipped_note, $took)"
        sed 's/^/    /' "$notes"
        local from
        from=$(grep -n '^What failed' "$log" | tail -n 1 | cut -d: -f1) || true
        tail -n +"${from:-1}" "$log" | tail -n 40 | sed 's/^/    /'
        echo "    The whole log: ${log#"$PWD"/}"
    fi
}

stages_summary()
{
    echo "Each stage's whole output is in ${ORRIM_TEST_LOGS#"$PWD"/}/; all took $(stage_time $SECONDS)."
    local skipped_note=
    [ $stage_total_skipped -gt 0 ] && skipped_note=", $stage_total_skipped skipped"
    echo "$stage_total_passed passed, $stage_total_failed failed$skipped_note"
    [ $stage_total_failed -eq 0 ]
}
