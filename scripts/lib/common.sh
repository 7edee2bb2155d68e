# Shared by scripts/demo and scripts/test: installs what the build needs from
# Debian's packages and configures and builds one preset.

ORRIM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

ORRIM_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libarchive-dev fonts-liberation
  xvfb xauth xdotool x11-utils imagemagick
  zip unzip p7zip-full curl nginx
  clang libclang-rt-14-dev libbenchmark-dev
)

orrim_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

# orrim_build <preset> [extra cmake -D arguments...]
orrim_build() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$ORRIM_ROOT" "$@" >/dev/null
  cmake --build --preset "$preset"
}
