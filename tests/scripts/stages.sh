#!/usr/bin/env bash
# scripts/test's stage lines and closing count (scripts/lib/stages.sh), each
# stage with counts of its own so that one kind read for another shows: a
# stage whose checks passed but whose command failed counts as failed, and
# the summary adds up each kind.
#
#   stages.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$PWD/stages
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# reports PASSED FAILED SKIPPED STATUS: a stage command with those checks.
reports() {
  local i
  for ((i = 0; i < $1; i++)); do stage_result passed "passing check $i"; done
  for ((i = 0; i < $2; i++)); do stage_result failed "failing check $i"; done
  for ((i = 0; i < $3; i++)); do stage_result skipped "skipped check $i"; done
  return "$4"
}

summary_status=0
(
  ORRIM_ROOT=$work
  source "$source_dir/scripts/lib/stages.sh"
  stage "two passed" reports 2 0 0 0
  stage "ended badly" reports 1 0 0 3
  stage "mixed" reports 3 2 1 0
  stage "some skipped" reports 1 0 2 0
  stage "no checks" true
  stage "no checks, fails" false
  for name in "two passed" "ended badly" "mixed" "no checks" "no checks, fails"; do
    if stage_passed "$name"; then echo "stage_passed: $name"; fi
  done
  stages_summary
) >output.txt 2>&1 || summary_status=$?

# The stage lines, and the closing line, with each time as T.
lines=$(grep -E '^(two passed|ended badly|mixed|some skipped|no checks|stage_passed|[0-9]+ passed)' output.txt |
        sed -E 's/, [0-9]+(m[0-9]+)?s\)$/, T)/')
expected="two passed       passed  (2 of 2, T)
ended badly      FAILED  (1 of 2 failed, T)
mixed            FAILED  (2 of 6 failed, 1 skipped, T)
some skipped     passed  (1 of 3, 2 skipped, T)
no checks        passed  (1 of 1, T)
no checks, fails FAILED  (1 of 1 failed, T)
stage_passed: two passed
stage_passed: no checks
8 passed, 4 failed, 3 skipped"
if [ "$lines" != "$expected" ]; then
  echo "FAIL: the stage lines are:" >&2
  diff <(echo "$expected") <(echo "$lines") >&2
  echo "The whole output:" >&2
  cat output.txt >&2
  exit 1
fi
[ $summary_status -ne 0 ] || { echo "FAIL: the summary of failed stages ended with status 0" >&2; exit 1; }

# All passed: the summary ends with status 0.
(
  ORRIM_ROOT=$work/passing
  source "$source_dir/scripts/lib/stages.sh"
  stage "two passed" reports 2 0 0 0
  stages_summary
) >passing.txt 2>&1 || { echo "FAIL: a summary of passed stages failed: $(cat passing.txt)" >&2; exit 1; }
grep -qx '2 passed, 0 failed' passing.txt || { echo "FAIL: the summary said: $(cat passing.txt)" >&2; exit 1; }
echo "the stage lines and the summary: as expected"
