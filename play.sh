#!/usr/bin/env bash
# Builds BLOKZAP and starts it as an installed game is started.
#   ./play.sh [OPTION]...          the game
#   ./play.sh editor [OPTION]...   the zone editor, on the same data folder
#   ./play.sh web                  the game and the editor as web pages, served
#                                  on 127.0.0.1:$BLOKZAP_WEB_PORT (default 8642)
#   ./play.sh server [OPTION]...   the same pages with the world table: blokzap-server
#                                  (its options: ./play.sh server --help)
# The options are the programs' own (./play.sh --help lists them).
#
# The build is installed into build/stage, and its launcher makes the data
# folder ready, as the blokzap command of an installed game does: the folder
# is $BLOKZAP_HOME (default ~/.local/share/blokzap); the game's files are
# refreshed there on every start, except the two the player changes:
# BLOKZAP.SCO (the high scores) and BOARDS.DAT (the zones), which are only
# put there when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}"

build="$here/build"
if [ "${1:-}" = server ]; then
  shift
  # The pages (and the game's data files) first, then the server and the
  # game it verifies with, all in build/; the server there finds them.
  "$here/tools/build_web.sh" "$build"
  cmake --build "$build" -j"$(nproc)" --target blokzap-server
  exec "$build/blokzap-server" "$@"
fi
if [ "${1:-}" = web ]; then
  "$here/tools/build_web.sh" "$build"
  # The browser keeps the saved files for one address: the port stays the same.
  exec node "$here/tools/serve_web.mjs" "$here/build-web/site" "${BLOKZAP_WEB_PORT:-8642}"
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
stage="$build/stage"
cmake --install "$build" --prefix "$stage" >/dev/null

case "${1:-}" in
  editor) shift; exec "$stage/bin/blokzap-editor" "$@" ;;
  *) exec "$stage/bin/blokzap" "$@" ;;
esac
