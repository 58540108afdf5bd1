#!/usr/bin/env bash
# Builds the web pages of BLOKZAP (the game and the zone editor) into
# build-web/site, with Debian's emscripten. The data files and the icons come
# from a native build folder (the first argument, default build/), where they
# are built first when missing. Options for CMake may follow (the suite
# turns warnings into errors: -DBLOKZAP_WERROR=ON).
#   tools/build_web.sh [NATIVE_BUILD_DIR] [CMAKE_OPTION]...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath -m "${1:-$here/build}")
shift || true
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}" "${BLOKZAP_WEB_PACKAGES[@]}"
# Debian's node does not search Debian's node modules by itself; em++ needs
# some of them (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_TESTS=OFF >/dev/null
fi
cmake --build "$native" -j"$(nproc)" --target blokzap_data blokzap_icons

emcmake cmake -S "$here" -B "$here/build-web" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_SDL=OFF \
  -DBLOKZAP_TESTS=OFF -DBLOKZAP_WEB_DATA_DIR="$native/data" \
  -DBLOKZAP_WEB_ICON_DIR="$native/icons/web" "$@" >/dev/null
cmake --build "$here/build-web" -j"$(nproc)" --target blokzap-site
