#!/usr/bin/env bash
# Plays a scripted game in the real window and writes its sound to a file
# with SDL's disk audio driver (48,000 mono 32-bit float samples a second;
# SDL's disk "device" runs about 1.8% faster than real time).
#
#   bench/capture_sound.sh BUILD_DIR OUT.raw     (under X: Xvfb with a window manager)
#
# The zones file it plays on has its rows 11..19 full, so the first landing
# of each zone clears nine rows with the target among them: every effect of
# the game is heard within a minute. Then bench/sound_report.py OUT.raw.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$build"/data/* "$folder"/
python3 - "$folder/BOARDS.DAT" <<'PY'
import struct, sys
cells = [(c if r >= 1 else -1) for z in range(2) for r in range(10) for c in range(15)]
open(sys.argv[1], "wb").write(struct.pack("<h", 2) + struct.pack("<%dh" % len(cells), *cells))
PY
cd "$folder"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" "$build/blokzap" >/dev/null 2>&1 &
pid=$!
sleep 1
wid=$(xdotool search --pid $pid | tail -1)
k() { xdotool key --window "$wid" "$@"; }
sleep 3; k space; sleep 1.5; k 1; sleep 1; k Return; sleep 2  # into a game
k Down; sleep 2; k --repeat 20 --delay 40 Down; sleep 3        # a landing, nine rows, the zone fill
k space; sleep 1.5; k p; sleep 1; k p; sleep 0.5               # next zone; pause
k s; sleep 1; k --repeat 20 --delay 40 Down; sleep 3; k space  # sound off: only landings heard
sleep 1; k s; sleep 1                                          # sound on
k Escape; sleep 2; k space                                     # the game-over sweep
sleep 2; xdotool type --window "$wid" --delay 80 "ada"; k Return  # a new record, maybe
sleep 3; k space; sleep 1.5; k Escape; sleep 1
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
echo "sound in $out"
