# Shared by scripts/run and scripts/test: installs the Debian packages that are missing, builds,
# and runs a command on a virtual screen when there is no display.

zelvane_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

zelvane_build_packages=(build-essential cmake pkg-config libglfw3-dev libglew-dev libfreeimage-dev
  libopenal-dev libasound2-dev libmpg123-dev libseccomp-dev libgtest-dev libx11-dev zlib1g-dev xvfb xauth xdotool imagemagick)
zelvane_test_packages=(sox lame libsox-fmt-mp3 x11-utils)

# Installs those of the packages that are not installed yet; nothing to do makes no apt call.
zelvane_install_missing() {
  command -v dpkg-query >/dev/null || { echo "No dpkg here: install by hand: $*" >&2; return 0; }
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Needs root to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# zelvane_configure FOLDER [CMAKE OPTION...]: a RelWithDebInfo build in FOLDER under the repository.
zelvane_configure() {
  local folder=$1
  shift
  cmake -S "$zelvane_root" -B "$zelvane_root/$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# The options of every virtual screen the scripts start. -noreset: by default the server resets when
# its last client leaves, and a client that connects meanwhile fails to open the display.
zelvane_xvfb_options="-screen 0 1920x1080x24 -nolisten tcp -noreset"

# Runs the command as it is under a display, else under xvfb-run on a 1920 by 1080 screen.
zelvane_with_display() {
  if [[ -n ${DISPLAY:-} ]]; then
    "$@"
  else
    xvfb-run -a -s "$zelvane_xvfb_options" "$@"
  fi
}
