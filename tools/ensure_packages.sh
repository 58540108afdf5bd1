# Installs the Debian packages BLOKZAP needs when they are missing.
# Sourced by play.sh and test.sh with the wanted package names as arguments.

# How long apt waits for another apt or dpkg (a fresh cloud machine upgrades
# its packages right after it boots) before it gives up.
BLOKZAP_APT_LOCK_SECONDS=${BLOKZAP_APT_LOCK_SECONDS:-300}

# Whether another apt or dpkg holds one of the package manager's locks now.
# apt's locks are fcntl locks, which flock(1) does not see: a lock test
# (F_GETLK) asks for them; without python3, a look at the processes.
package_manager_busy() {
  if command -v python3 >/dev/null; then
    python3 - /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock <<'PY'
import fcntl, os, struct, sys
for path in sys.argv[1:]:
    if not os.path.exists(path):
        continue
    with open(path, "rb") as f:
        got = fcntl.fcntl(f, fcntl.F_GETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
        if struct.unpack("hhqqi", got[:struct.calcsize("hhqqi")])[0] != fcntl.F_UNLCK:
            sys.exit(0)
sys.exit(1)
PY
    return
  fi
  pgrep -x apt >/dev/null || pgrep -x apt-get >/dev/null || pgrep -x dpkg >/dev/null ||
    pgrep -f unattended-upgrade >/dev/null
}

# Waits (with one line saying so) while another program installs packages.
wait_for_package_manager() {
  package_manager_busy || return 0
  echo "Another program is installing packages: waiting for it to finish (up to $BLOKZAP_APT_LOCK_SECONDS s)"
  local deadline=$((SECONDS + BLOKZAP_APT_LOCK_SECONDS))
  while package_manager_busy && ((SECONDS < deadline)); do sleep 1; done
}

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
  wait_for_package_manager
  # And apt's own wait, for one that starts in between.
  local wait=(-o "DPkg::Lock::Timeout=$BLOKZAP_APT_LOCK_SECONDS")
  $sudo apt-get "${wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq "${missing[@]}" >/dev/null
}
# libcurl and nlohmann-json for blokzap --submit; Boost.Beast, SQLite,
# libpq (PostgreSQL's client), OpenSSL's SHA-256 and nlohmann-json for
# blokzap-server.
BLOKZAP_BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev
  libcurl4-openssl-dev nlohmann-json3-dev libboost-dev libsqlite3-dev libpq-dev libssl-dev)
# The server's tests run a throwaway PostgreSQL (postgresql's initdb and
# pg_ctl, psql) and look into SQLite files (sqlite3).
BLOKZAP_TEST_PACKAGES=(googletest libgtest-dev clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream xvfb xauth x11-apps xdotool postgresql sqlite3)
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
