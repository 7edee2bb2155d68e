#!/usr/bin/env bash
# The Windows release, proven under Wine: builds the release zip for the
# battle server on the end-to-end port (with scripts/windows-deps' libraries,
# built first when this machine has none), checks the zip, then runs
# pkunzip.exe's cases and a member's evening with it.
#
#   tests/windows/run.sh [CI_BUILD_DIR]
#
# The battle server, its site and the battles' files come from the ci build
# (default build/ci), built here when missing; the port is that build's
# end-to-end port.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

ci_build=${1:-$ORRIM_ROOT/build/ci}
orrim_install_packages "${ORRIM_WINDOWS_BUILD_PACKAGES[@]}" "${ORRIM_WINE_PACKAGES[@]}" \
  "${ORRIM_WINDOW_PACKAGES[@]}" unzip

[ -f "$ci_build/build.ninja" ] || cmake --preset ci -S "$ORRIM_ROOT" >/dev/null
cmake --build "$ci_build" --target battle-server endtoend-site >/dev/null
port=$(sed -n 's/^ORRIM_ENDTOEND_PORT:[A-Z]*=//p' "$ci_build/CMakeCache.txt")
[ -n "$port" ] || { echo "tests/windows/run.sh: $ci_build has no end-to-end port" >&2; exit 1; }

work=$ORRIM_ROOT/build/windows-endtoend
mkdir -p "$work"
zip=$("$ORRIM_ROOT/scripts/package" --windows --server "127.0.0.1:$port" --output "$work")
cd "$work"
bash "$ORRIM_ROOT/tests/windows/release.sh" "$zip" "127.0.0.1:$port" "$ORRIM_ROOT"
for run in pkunzip evening; do
  echo "== Windows: $run"
  bash "$ORRIM_ROOT/tests/windows/$run.sh" "$zip" "$ci_build/tools/battle-server/battle-server" \
    "$ci_build/tests/endtoend/site" "$ci_build/tests/endtoend/missions" "$port"
done
