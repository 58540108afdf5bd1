#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a player's
# system would see it: the files it installs, the desktop entries and the
# AppStream metadata through their validators, and the installed launcher
# making a data folder and starting the game in it.
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >/dev/null
deb=$(ls "$work"/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/list"

fail=0
expect() {
  grep -qx "$1" "$work/list" || { echo "missing from the package: $1"; fail=1; }
}
for program in blokzap blokzap-editor; do
  expect "/usr/bin/$program"
  expect "/usr/libexec/blokzap/$program"
  expect "/usr/share/applications/$program.desktop"
  for size in 16 22 24 32 48 64 128 256; do
    expect "/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
  done
  expect "/usr/share/man/man6/$program.6.gz"
done
for data in BLOKZAP.PAL BLOKZAP.FNT BLOKZAP.SCO BOARDS.DAT TITLE.SPR TITLE.SQC APPLE.SPR \
            P_ARROW.SPR N_ARROW.SPR BLOCKS0.SPR BLOCKS8.SPR; do
  expect "/usr/share/blokzap/$data"
done
expect /usr/bin/blokzap-server
expect /usr/share/man/man8/blokzap-server.8.gz
expect /usr/lib/systemd/system/blokzap-server.service
expect /usr/share/metainfo/org.blokzap.blokzap.metainfo.xml
expect /usr/share/doc/blokzap/README.md
if grep -E '/\.[^/]+$' "$work/list"; then echo "hidden files in the package"; fail=1; fi

dpkg-deb -f "$deb" Package Version Section Depends

root="$work/root"
dpkg-deb -x "$deb" "$root"

# The crash tests' fault points and scripted keys are only in the hooked
# copies of the programs that a build for the tests makes beside the real
# ones (hooked/): a player's program never reads their variables, whatever
# the build.
carries_hooks() { grep -qa -e BLOKZAP_FAULT_AFTER -e BLOKZAP_TEST_KEYS "$1"; }
for program in blokzap blokzap-editor; do
  if carries_hooks "$root/usr/libexec/blokzap/$program"; then
    echo "$program: the packaged program has the test hooks"; fail=1
  fi
  if grep -qx 'BLOKZAP_TEST_HOOKS:BOOL=ON' "$build/CMakeCache.txt" &&
      ! carries_hooks "$build/hooked/$program"; then
    echo "$program: the hooked copy has no test hooks"; fail=1
  fi
done
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail=1
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail=1
for size in 16 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/blokzap.png" |
    grep -q "${size} x ${size}, 8-bit/color RGBA" || { echo "icon $size is no ${size}x${size} RGBA PNG"; fail=1; }
done
zcat "$root/usr/share/man/man6/blokzap.6.gz" | head -1 | grep -q '^\.TH BLOKZAP 6' ||
  { echo "the manual page is not in section 6"; fail=1; }

zcat "$root/usr/share/man/man8/blokzap-server.8.gz" | head -1 | grep -q '^\.TH BLOKZAP\\-SERVER 8' ||
  { echo "the server's manual page is not in section 8"; fail=1; }
grep -qx 'ExecStart=blokzap-server --listen 127.0.0.1:8642' \
  "$root/usr/lib/systemd/system/blokzap-server.service" ||
  { echo "the service does not start blokzap-server"; fail=1; }

# The installed server finds the installed verifier and data files beside it
# and answers on a free port.
server_home="$work/server-home"
BLOKZAP_SERVER_HOME="$server_home" "$root/usr/bin/blokzap-server" --listen 127.0.0.1:0 \
  >"$work/server.out" 2>&1 &
server=$!
deadline=$((SECONDS + 60))
until grep -q 'the world table on' "$work/server.out" || ! kill -0 "$server" 2>/dev/null ||
      ((SECONDS > deadline)); do sleep 0.1; done
port=$(grep -oE 'on http://127\.0\.0\.1:[0-9]+' "$work/server.out" | grep -oE '[0-9]+$' || true)
if [ -z "$port" ]; then
  echo "the installed server did not start:"; cat "$work/server.out"; fail=1
else
  grep -q "the verifier:      $root/usr/libexec/blokzap/blokzap" "$work/server.out" ||
    { echo "the installed server does not use the installed verifier:"; cat "$work/server.out"; fail=1; }
  info=$(exec 3<>"/dev/tcp/127.0.0.1/$port" && printf 'GET /api/info HTTP/1.0\r\n\r\n' >&3 && cat <&3)
  grep -q '"service":"blokzap-world-table"' <<<"$info" ||
    { echo "the installed server does not answer /api/info:"; echo "$info"; fail=1; }
fi
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
[ -f "$server_home/world.sqlite" ] || { echo "the server made no database in its home"; fail=1; }

# The installed launcher, started from another folder as the menu does:
# the data folder is made and filled, and the program runs in it; stopped
# once it is up (as a session that ends), it writes its settings and the end
# of its recording.
export HOME="$work/home" XDG_DATA_HOME= XDG_CONFIG_HOME= BLOKZAP_HOME=
mkdir -p "$HOME" "$work/elsewhere"
cd "$work/elsewhere"
"$root/usr/bin/blokzap" --version | grep -qx "blokzap $(dpkg-deb -f "$deb" Version)" ||
  { echo "the launcher does not reach the program"; fail=1; }
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$root/usr/bin/blokzap" --scale 2 >"$work/out" 2>&1 &
game=$!
# The program is up when it catches SIGTERM: its window is open and a TERM
# ends the session as closing the window does. Before that, TERM would kill
# a program that has nothing to write yet. The program is the launcher's
# child (the launcher waits for it, to keep its recording), and a TERM sent
# to the launcher is passed on to it.
catches_term() {
  local program mask
  program=$(pgrep -P "$game" | head -1) && [ -n "$program" ] &&
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$program/status" 2>/dev/null) && [ -n "$mask" ] &&
    (((16#$mask >> 14) & 1))
}
running() { kill -0 "$game" 2>/dev/null && ! grep -q '^State:.*zombie' "/proc/$game/status"; }
deadline=$((SECONDS + 60))
until catches_term || ! running || ((SECONDS > deadline)); do sleep 0.1; done
catches_term || { echo "the program never came up:"; cat "$work/out"; fail=1; }
kill -TERM "$game" 2>/dev/null || true
deadline=$((SECONDS + 60))
while running && ((SECONDS <= deadline)); do sleep 0.1; done
if running; then
  echo "the program did not end on TERM"; kill -KILL "$game"; fail=1
fi
wait "$game" || true
for data in BLOKZAP.PAL TITLE.SPR BLOKZAP.SCO BOARDS.DAT; do
  [ -f "$HOME/.local/share/blokzap/$data" ] || { echo "the launcher did not bring $data"; fail=1; }
done
if grep -q "FILE OPERATION ERROR" "$work/out"; then
  echo "the program did not start in the data folder:"; cat "$work/out"; fail=1
fi
grep -qx "window_width = 640" "$HOME/.config/blokzap/blokzap.ini" ||
  { echo "the settings were not written at the end"; fail=1; }
[ -z "$(ls "$work/elsewhere")" ] || { echo "files were left in the folder it was started from"; fail=1; }
# The run was recorded into replays/, and its recording verifies.
runs=("$HOME/.local/share/blokzap/replays/"*-blokzap.bzrec)
if [ ! -f "${runs[0]}" ]; then
  echo "the run was not recorded"; fail=1
elif ! "$root/usr/bin/blokzap" --verify "${runs[0]}" >"$work/verify" 2>&1 ||
    ! grep -qx "replay verified" "$work/verify"; then
  echo "the run's recording does not verify:"; cat "$work/verify"; fail=1
fi

[ "$fail" = 0 ] && echo "package checked"
exit "$fail"
