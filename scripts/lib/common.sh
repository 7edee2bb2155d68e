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
# pictures and the end-to-end tests.
ORRIM_WINDOW_PACKAGES=(
  xvfb xdotool x11-utils imagemagick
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
  local log
  log=$(mktemp)
  if ! orrim_without_service_starts "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
         sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends "$@"' sh "$@" \
         </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Could not install: $*" >&2
    return 1
  fi
  rm -f "$log"
}

# orrim_without_service_starts COMMAND...: runs COMMAND while no package may
# start a service, so that the web servers the tests run from their own
# configurations never start as the system's on port 80. Packages start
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
# when the build folder is new or arguments are given.
orrim_build_quietly() {
  local preset=$1
  shift
  local log status=0
  log=$(mktemp)
  if [ $# -gt 0 ] || [ ! -f "$ORRIM_ROOT/build/$preset/build.ninja" ]; then
    cmake --preset "$preset" -S "$ORRIM_ROOT" "$@" >"$log" 2>&1 || status=$?
  fi
  [ $status -eq 0 ] && { cmake --build --preset "$preset" >>"$log" 2>&1 || status=$?; }
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    echo "The $preset build failed." >&2
  fi
  rm -f "$log"
  return $status
}

# orrim_cached <preset> <variable>: the variable's value in the preset's
# CMake cache, empty when the preset was never configured.
orrim_cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$ORRIM_ROOT/build/$1/CMakeCache.txt" 2>/dev/null
}
