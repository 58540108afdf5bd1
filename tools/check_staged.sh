#!/usr/bin/env bash
# Installs a build as ./play.sh does (into BUILD_DIR/stage) and starts what a
# player starts: `blokzap --version`, then the game and the zone editor in
# real windows (under Xvfb) with no sound device, each to its first picture,
# and ends each with Esc as a player does (exit code 0). With no sound device
# the game says so in one line of its own and nothing else on standard error.
#   tools/check_staged.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
stage="$build/stage"
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$stage" >/dev/null
version=$(grep -E '^CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
fail=0
got=$("$stage/bin/blokzap" --version)
[ "$got" = "blokzap $version" ] || { echo "blokzap --version says '$got', not 'blokzap $version'"; fail=1; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
deadline=$((SECONDS + 60))
until [ -s "$work/display" ] || ((SECONDS > deadline)); do sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_DATA_HOME= XDG_CONFIG_HOME= BLOKZAP_HOME=
mkdir -p "$HOME"
# No sound device: SDL's ALSA driver on a card that no machine has.
export SDL_AUDIODRIVER=alsa AUDIODEV=hw:97

# How many colours the window shows now.
distinct_colours() {
  xwd -id "$1" -silent 2>/dev/null | tail -c $((320 * 240 * 4)) | od -An -v -tx4 | tr -s ' ' '\n' |
    sort -u | grep -c . || true
}

# start NAME TITLE: starts the staged program NAME and checks it through.
start() {
  local name=$1 title=$2 out="$work/$1.out" err="$work/$1.err" pid wid="" n=0
  "$stage/bin/$name" --scale 1 --window >"$out" 2>"$err" &
  pid=$!
  deadline=$((SECONDS + 60))
  until [ -n "$wid" ] || ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); do
    wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) || true
    [ -n "$wid" ] || sleep 0.2
  done
  if [ -z "$wid" ]; then
    echo "$name: no window came up"; cat "$out" "$err"; kill -KILL "$pid" 2>/dev/null; fail=1; return
  fi
  # The first picture: more than a handful of colours (the screen before it
  # is black, and a fade brings the picture in).
  deadline=$((SECONDS + 60))
  until ((n > 8)) || ((SECONDS > deadline)); do
    n=$(distinct_colours "$wid")
    ((n > 8)) || sleep 0.2
  done
  ((n > 8)) || { echo "$name: the window shows no picture ($n colours)"; fail=1; }
  # Esc until the program ends: the game's first screen waits for a key,
  # then its title menu ends the program; the editor ends at once.
  deadline=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
    xdotool windowfocus "$wid" key Escape 2>/dev/null || true
    sleep 0.3
  done
  local status=0
  if kill -0 "$pid" 2>/dev/null; then
    echo "$name: Esc did not end it"; kill -KILL "$pid"; fail=1
  fi
  wait "$pid" || status=$?
  [ "$status" = 0 ] || { echo "$name: exit code $status"; cat "$out" "$err"; fail=1; }
  if [ "$(cat "$err")" != "BLOKZAP: no sound device: playing without sound" ]; then
    echo "$name: with no sound device, standard error says:"; cat "$err"; fail=1
  fi
  echo "$name: window $wid, first picture in $n colours, exit code $status"
}
start blokzap BLOKZAP
start blokzap-editor "BLOKZAP zone editor"

[ "$fail" = 0 ] && echo "player's build checked"
exit "$fail"
