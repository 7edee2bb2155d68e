# Shared by the scripts: installs what they need from Debian's packages and
# configures and builds a preset.

ORRIM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Building and running the program, pkunzip, battle-server and the demo site:
# all that scripts/demo and scripts/package need.
ORRIM_PROGRAM_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libarchive-dev fonts-liberation
)

# A real window in a virtual display, driven and photographed: the demo's
# pictures (framed by openbox, as on a member's desktop) and the end-to-end
# tests.
ORRIM_WINDOW_PACKAGES=(
  xvfb xdotool x11-utils imagemagick openbox
)

# What else the tests, benchmarks and fuzz targets need (the accessibility
# bus and its Python bindings among them); the web servers that the recipes
# in site-recipes/ are tested on.
ORRIM_TEST_PACKAGES=(
  xauth zip unzip p7zip-full curl procps
  dbus at-spi2-core python3-pyatspi
  clang libclang-rt-14-dev libbenchmark-dev
  nginx apache2 lighttpd caddy
)

# Cross-building the Windows libraries, program and release zip: the
# compilers, the tools that fetch and unpack Debian's source packages, and
# the host Qt whose moc, rcc and uic the Windows build runs.
ORRIM_WINDOWS_BUILD_PACKAGES=(
  cmake ninja-build dpkg-dev qt6-base-dev zip
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)

# Running the Windows release and pkunzip.exe in a virtual display.
ORRIM_WINE_PACKAGES=(
  wine wine64 fonts-liberation
)

# The loopback port of the demo's battle server, built into the demo's
# program: a fixed one, so the demo is built once.
ORRIM_DEMO_PORT=38380

# Everything scripts/test installs.
ORRIM_PACKAGES=(
  "${ORRIM_PROGRAM_PACKAGES[@]}"
  "${ORRIM_WINDOW_PACKAGES[@]}"
  "${ORRIM_TEST_PACKAGES[@]}"
  "${ORRIM_WINDOWS_BUILD_PACKAGES[@]}"
  "${ORRIM_WINE_PACKAGES[@]}"
)

orrim_install_packages() {
  local missing
  # One query for all: a start with nothing to install stays quick. The query
  # fails when a package was never installed, which is what we ask it.
  missing=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null || true; } |
            awk '$1 == "ii" {print $2}' | sort -u | comm -13 - <(printf '%s\n' "$@" | sort -u))
  [ -z "$missing" ] && return 0
  # shellcheck disable=SC2086 # one package name a word
  set -- $missing
  echo "Installing from Debian's packages: $*"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  local log had
  log=$(mktemp)
  had=$(orrim_installed_packages)
  if ! orrim_without_service_starts "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
         sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends "$@"' sh "$@" \
         </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Could not install: $*" >&2
    orrim_disable_boot_services "$had"
    return 1
  fi
  rm -f "$log"
  orrim_disable_boot_services "$had"
}

orrim_installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null | awk '$1 == "ii" {print $2}' | LC_ALL=C sort -u
}

# orrim_disable_boot_services HAD: the packages installed since HAD (the
# list orrim_installed_packages gave before) are the machine's for the tests
# alone: a service one of them brings, a web server above all, is not to
# start at the next boot. With systemd its units are disabled (which works
# with no systemd running, as in a container), and the System V scripts
# either way.
orrim_disable_boot_services() {
  local package path units=() scripts=()
  for package in $(LC_ALL=C comm -13 <(printf '%s\n' "$1") <(orrim_installed_packages)); do
    while read -r path; do
      case $path in
        /lib/systemd/system/*@.* | /usr/lib/systemd/system/*@.*) ;;
        /lib/systemd/system/*.service | /lib/systemd/system/*.socket | /lib/systemd/system/*.timer | \
        /usr/lib/systemd/system/*.service | /usr/lib/systemd/system/*.socket | /usr/lib/systemd/system/*.timer)
          units+=("${path##*/}") ;;
        /etc/init.d/*) scripts+=("${path##*/}") ;;
      esac
    done < <(dpkg-query -L "$package" 2>/dev/null)
  done
  [ ${#units[@]} -gt 0 ] || [ ${#scripts[@]} -gt 0 ] || return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Not started at boot, as the machine did not have them: ${units[*]} ${scripts[*]}"
  if [ ${#units[@]} -gt 0 ] && command -v systemctl >/dev/null; then
    "${sudo[@]}" systemctl --quiet disable "${units[@]}" >/dev/null 2>&1 \
      || echo "systemctl could not disable ${units[*]}" >&2
  fi
  local script
  for script in "${scripts[@]}"; do
    "${sudo[@]}" update-rc.d "$script" disable >/dev/null 2>&1 \
      || echo "update-rc.d could not disable $script" >&2
  done
  return 0
}

# orrim_without_service_starts COMMAND...: runs COMMAND while no package may
# start a service, so that the web servers the tests run from their own
# configurations never start as the system's on port 80 (nor at the next
# boot: orrim_disable_boot_services). Packages start
# services through invoke-rc.d, which asks /usr/sbin/policy-rc.d: one that
# refuses is put there for the command only, unless the machine has its own.
orrim_without_service_starts() (
  policy=/usr/sbin/policy-rc.d
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if [ ! -e "$policy" ]; then
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
    trap 'exit 130' INT TERM HUP
    printf '#!/bin/sh\n# Put here by the Orrim scripts while they install packages.\nexit 101\n' |
      "${sudo[@]}" tee "$policy" >/dev/null && "${sudo[@]}" chmod 755 "$policy" || exit 1
  fi
  "$@"
  exit
)

# orrim_build <preset> [extra cmake -D arguments...]
orrim_build() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$ORRIM_ROOT" "$@" >/dev/null
  cmake --build --preset "$preset"
}

# orrim_build_quietly <preset> [extra cmake -D arguments...]: the same, with
# the configure and build output shown only when they fail. Configures only
# when the build folder is new or arguments are given. With ORRIM_BUILD_DIR
# set, the preset is built in that folder instead of its own.
orrim_build_quietly() {
  local preset=$1
  shift
  local dir=${ORRIM_BUILD_DIR:-$ORRIM_ROOT/build/$preset}
  local log status=0 build=(cmake --build --preset "$preset")
  if [ "$dir" != "$ORRIM_ROOT/build/$preset" ]; then
    # The build preset's targets, in a folder the preset does not know.
    build=(cmake --build "$dir")
    local target
    for target in $(orrim_preset_targets "$preset"); do build+=(--target "$target"); done
  fi
  log=$(mktemp)
  if [ $# -gt 0 ] || [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" -S "$ORRIM_ROOT" -B "$dir" "$@" >"$log" 2>&1 || status=$?
  fi
  [ $status -eq 0 ] && { "${build[@]}" >>"$log" 2>&1 || status=$?; }
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    echo "The $preset build failed." >&2
  fi
  rm -f "$log"
  return $status
}

# orrim_preset_targets <preset>: the targets its build preset names in
# CMakePresets.json, one a line; none when it builds everything.
orrim_preset_targets() {
  tr -d '\n' <"$ORRIM_ROOT/CMakePresets.json" |
    grep -o "{ *\"name\": *\"$1\", *\"configurePreset\": *\"[^\"]*\", *\"targets\": *\[[^]]*\]" |
    sed 's/.*\[//; s/\]//' | tr ',' '\n' | tr -d ' "'
}

# orrim_cached <preset> <variable>: the variable's value in the preset's
# CMake cache, empty when the preset was never configured.
orrim_cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$ORRIM_ROOT/build/$1/CMakeCache.txt" 2>/dev/null
}

# orrim_help SCRIPT: the script's opening comment, its help text.
orrim_help() {
  sed -n '2,${/^#/!q; s/^# \{0,1\}//p}' "$1"
}

# orrim_hold_checkout NAME: one run at a time in a checkout, as two runs
# would delete and rebuild each other's folders. Takes the checkout's lock,
# build/.run-lock, for as long as this process and those it starts live; or,
# when another run holds it, says which and ends with status 1, having
# touched nothing. A run started by the holder (scripts/test runs
# scripts/demo) goes on under the holder's lock. The lock is the kernel's
# (flock) and ends with the processes that hold it: a run that was killed
# leaves nothing in the way.
orrim_hold_checkout() {
  local name=$1 lock=$ORRIM_ROOT/build/.run-lock
  mkdir -p "$ORRIM_ROOT/build"
  exec {orrim_lock_fd}<>"$lock"
  if flock -n "$orrim_lock_fd"; then
    echo "$$ $name" >"$lock"
    return 0
  fi
  local pid= what= ancestor=$$ tries
  # The holder writes its line just after it takes the lock.
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    read -r pid what <"$lock" || true
    [ -n "$pid" ] && break
    sleep 0.1
  done
  while [ "$ancestor" -gt 1 ]; do
    [ "$ancestor" = "$pid" ] && { exec {orrim_lock_fd}>&-; return 0; }
    ancestor=$(awk '{print $4}' "/proc/$ancestor/stat" 2>/dev/null || echo 0)
  done
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    echo "$name: ${what:-another run} (process $pid) holds this checkout, $ORRIM_ROOT; it has not ended." >&2
  else
    # The run ended, or was killed, and what it started still runs.
    local holders=() fd proc
    for fd in /proc/[0-9]*/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "$lock" ] || continue
      proc=${fd#/proc/}
      proc=${proc%%/*}
      [ "$proc" = "$$" ] && continue
      holders+=("$proc ($(cat "/proc/$proc/comm" 2>/dev/null))")
    done
    echo "$name: ${what:-another run} (process ${pid:-?}) has ended, but what it started still runs and holds" \
         "this checkout, $ORRIM_ROOT: process ${holders[*]:-?}." >&2
  fi
  echo "$name: nothing was changed; start it again when that run has ended." >&2
  exit 1
}
