#!/usr/bin/env bash
# Builds BLOKZAP and its data files, then starts the game in its data folder.
#   ./play.sh           the game
#   ./play.sh editor    the zone editor, on the same data folder
# The data folder is $BLOKZAP_HOME (default ~/.local/share/blokzap). The
# game's files are refreshed from the build on every start, except the two
# the player changes: BLOKZAP.SCO (the high scores) and BOARDS.DAT (the
# zones), which are only put there when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}"

build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target blokzap blokzap-editor blokzap_data

home=${BLOKZAP_HOME:-$HOME/.local/share/blokzap}
mkdir -p "$home"
for f in "$build"/data/*; do
  name=$(basename "$f")
  case "$name" in
    BLOKZAP.SCO|BOARDS.DAT) [ -e "$home/$name" ] || cp "$f" "$home/$name" ;;
    *) cp "$f" "$home/$name" ;;
  esac
done

cd "$home"
case "${1:-}" in
  editor) exec "$build/blokzap-editor" ;;
  "") exec "$build/blokzap" ;;
  *) echo "usage: ./play.sh [editor]" >&2; exit 2 ;;
esac
