#!/usr/bin/env bash
# The floors check fails on includes that break the order: planted into a
# copy of src/, each must be reported with its file, line and floors.
#   tests/floors_check_test.sh SOURCE_DIR
set -u
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# planted include | file it goes into | what the check must say
while IFS='|' read -r header into said; do
  rm -rf "$work/src" && cp -r "$top/src" "$work/src"
  echo "#include \"$header\"" >>"$work/src/$into"
  line=$(wc -l <"$work/src/$into")
  out=$("$top/tools/check_floors.sh" "$work/src")
  code=$?
  want="$work/src/$into:$line: $said"
  if [ $code -ne 1 ] || ! grep -qxF "$want" <<<"$out"; then
    echo "planted $header into $into: expected exit 1 and"
    echo "  $want"
    echo "got exit $code and"
    sed 's/^/  /' <<<"$out"
    fail=1
  fi
done <<'CASES'
game/flow.h|input/keys.cpp|input includes game/flow.h: game is above input
host/shared/pc_keyboard.h|game/play.cpp|game includes host/shared/pc_keyboard.h: the core includes a host
host/web/web_host.h|host/sdl/sdl_host.cpp|host/sdl includes host/web/web_host.h: host/web and host/sdl are neighbours
gfx/primitives.h|host/shared/video_out.cpp|host/shared includes gfx/primitives.h: a host sees only the seam of the core
desktop/screenshot.h|host/sdl/sdl_host.cpp|host/sdl includes desktop/screenshot.h: desktop is above host/sdl
desktop/replay_run.h|server/verifier.cpp|server includes desktop/replay_run.h: server stands alone and includes nothing of the other floors
server/store.h|desktop/replay_run.cpp|desktop includes server/store.h: server is above desktop
CASES

# A folder that has no floor is named too.
rm -rf "$work/src" && cp -r "$top/src" "$work/src"
mkdir "$work/src/stray" && touch "$work/src/stray/loose.h"
out=$("$top/tools/check_floors.sh" "$work/src")
if [ $? -ne 1 ] || ! grep -qx '  stray/loose.h' <<<"$out"; then
  echo "a file on no floor was not reported:"
  echo "$out"
  fail=1
fi

[ $fail -eq 0 ] && echo "the floors check catches every planted include"
exit $fail
