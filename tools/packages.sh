# Sourced by tools/run and tools/test: makes sure the Debian packages named
# are installed. As root they are installed with apt-get; otherwise the one
# line that installs them is printed and the script stops.
# The packages named that are not installed, one a line.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || echo "$p"
  done
}

apt_install() {
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

need_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_install "${missing[@]}" || { echo "apt-get could not install: ${missing[*]}" >&2; exit 1; }
  else
    echo "kob needs some Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Like need_packages, but what cannot be installed is only told: the tests
# that need it are skipped, each with its reason.
want_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && apt_install "${missing[@]}" > /dev/null 2>&1; then
    echo "Installed: ${missing[*]}"
  else
    echo "Not installed (the tests that need them are skipped): ${missing[*]}"
  fi
}

BUILD_PACKAGES=(g++ make cmake pkg-config libncurses-dev libx11-dev libxft-dev fonts-dejavu-core)
TEST_PACKAGES=(libgtest-dev tmux clang-format xvfb xdotool x11-utils imagemagick desktop-file-utils man-db groff-base
               python3-pil openbox black zsh)
# The Debian packages' test: their build, lintian and the validators.
PACKAGE_PACKAGES=(dpkg-dev debhelper lintian appstream desktop-file-utils man-db)
# The fuzzer: clang and its runtime libraries (libFuzzer, the sanitizers).
FUZZ_PACKAGES=(clang libclang-rt-dev)
