#!/usr/bin/env bash
# The Windows release, proven under Wine: builds the release zip for the
# battle server on the end-to-end port (with scripts/windows-deps' libraries,
# built first when this machine has none), checks the zip, then runs
# pkunzip.exe's cases, a member's evening with it, archives behind https, and
# its windows at 192 DPI beside the Linux program's.
#
#   tests/windows/run.sh [CI_BUILD_DIR]
#
# The battle server, its site, the battles' files and the Linux release
# archive come from the ci build
# (default build/ci), built here when missing; the port is that build's
# end-to-end port.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

ci_build=${1:-$ORRIM_ROOT/build/ci}
orrim_install_packages "${ORRIM_WINDOWS_BUILD_PACKAGES[@]}" "${ORRIM_WINE_PACKAGES[@]}" \
  "${ORRIM_WINDOW_PACKAGES[@]}" unzip nginx openssl xclip curl

[ -f "$ci_build/build.ninja" ] || cmake --preset ci -S "$ORRIM_ROOT" >/dev/null
cmake --build "$ci_build" --target battle-server endtoend-site endtoend-release >/dev/null
port=$(sed -n 's/^ORRIM_ENDTOEND_PORT:[A-Z]*=//p' "$ci_build/CMakeCache.txt")
[ -n "$port" ] || { echo "tests/windows/run.sh: $ci_build has no end-to-end port" >&2; exit 1; }

work=$ORRIM_ROOT/build/windows-endtoend
mkdir -p "$work"
# Each part one check of scripts/test's stage; a failed one does not hide the rest.
source "$ORRIM_ROOT/scripts/lib/stages.sh"
failed=0
check() {
  local what=$1
  shift
  echo "== Windows: $what"
  if "$@"; then stage_result passed "$what"; else stage_result failed "$what"; failed=1; fi
}
zip=
package() { zip=$("$ORRIM_ROOT/scripts/package" --windows --server "127.0.0.1:$port" --output "$work"); }
check "scripts/package --windows" package || true
[ -n "$zip" ] || exit 1
cd "$work"
check "the release zip" bash "$ORRIM_ROOT/tests/windows/release.sh" "$zip" "127.0.0.1:$port" "$ORRIM_ROOT"
for run in pkunzip evening https; do
  check "$run under Wine" bash "$ORRIM_ROOT/tests/windows/$run.sh" "$zip" \
    "$ci_build/tools/battle-server/battle-server" "$ci_build/tests/endtoend/site" \
    "$ci_build/tests/endtoend/missions" "$port"
done
linux_archive=$(ls "$ci_build"/tests/endtoend/release/orrim-battle-installer-*-linux-*.tar.gz)
check "the windows at 192 DPI" bash "$ORRIM_ROOT/tests/windows/dpi.sh" "$zip" \
  "$ci_build/tools/battle-server/battle-server" "$ci_build/tests/endtoend/site" \
  "$ci_build/tests/endtoend/missions" "$port" "$linux_archive"
exit $failed
