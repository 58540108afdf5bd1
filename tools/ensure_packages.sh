# Installs the Debian packages BLOKZAP needs when they are missing.
# Sourced by play.sh and test.sh with the wanted package names as arguments.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
BLOKZAP_BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev)
BLOKZAP_TEST_PACKAGES=(googletest libgtest-dev clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream)
BLOKZAP_WEB_PACKAGES=(emscripten nodejs)
# The browser tests' engines: chromium, Firefox (with a sound server that
# has no device, for its Web Audio) and WebKitGTK's driver and MiniBrowser,
# which draws on an Xvfb display of its own.
BLOKZAP_WEB_TEST_PACKAGES=(chromium firefox-esr pulseaudio webkit2gtk-driver xvfb xauth)

# npm comes with nodejs from some sources and as a package of its own from
# Debian's; installed only when there is none.
ensure_npm() {
  command -v npm >/dev/null || ensure_packages npm
}
