#!/usr/bin/env bash
# Builds BLOKZAP and runs the whole suite:
#   - the player's own Release build (GCC, as ./play.sh builds it), warnings
#     as errors; the tests install it, start it and package it as a player
#     does;
#   - one clang build with AddressSanitizer, UndefinedBehaviorSanitizer, the
#     tests and the fuzz targets: every test, then a short run of every fuzz
#     target (BLOKZAP_FUZZ_SECONDS each, default 30; 0 skips them);
#   - the web pages (emscripten) in Debian's chromium and Firefox ESR
#     (headless) and WebKitGTK (on an Xvfb display the tests start).
# A browser test's time is mostly the game's own clock, not the cores: the
# browser tests run from the moment the pages are built, chromium's beside
# Firefox's and WebKitGTK's, and the rest of the clang build, then the fuzz
# targets, fill the cores beside them at the lowest priority. The tests of the
# clang build run once the browsers are done (some of them time a server's
# limits, and want the cores). At the end, when each step ran.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}" "${BLOKZAP_TEST_PACKAGES[@]}" \
  "${BLOKZAP_WEB_PACKAGES[@]}" "${BLOKZAP_WEB_TEST_PACKAGES[@]}"
ensure_npm
jobs=$(nproc)
fuzz_seconds=${BLOKZAP_FUZZ_SECONDS:-30}
release="$here/build-release"
sanitize="$here/build-sanitize"
log=$(mktemp)
side=$(mktemp -d)
declare -A side_pid=()
# Whatever runs beside a step ends with the suite.
stop_side() {
  local pid
  for pid in "${side_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -rf "$log" "$side"
}
trap stop_side EXIT

# When each step began and ended, said again at the end.
times=()
step_start=$SECONDS
step() {
  echo "== $1"
  step_name=$1
  step_start=$SECONDS
}
step_done() {
  times+=("$(printf '%5d s %5d s  %s' "$step_start" "$SECONDS" "$step_name")")
}
# Starts a step beside the others, in a process group of its own, its output
# kept in $side/NAME.log: side_start at the lowest priority, side_start_at at
# the one given. side_wait NAME waits for it, shows the output, notes when it
# ran and stops the suite if it failed.
side_start_at() {
  local priority=$1 name=$2
  shift 2
  echo "$SECONDS" >"$side/$name.start"
  setsid nice -n "$priority" bash -c '"$@"; status=$?; echo "$SECONDS" >"$0"; exit $status' \
    "$side/$name.end" "$@" >"$side/$name.log" 2>&1 &
  side_pid[$name]=$!
}
side_start() {
  side_start_at 19 "$@"
}
side_wait() {
  local status=0 began
  wait "${side_pid[$1]}" || status=$?
  unset "side_pid[$1]"
  cat "$side/$1.log"
  [ "$status" = 0 ] || { echo "$1 failed (exit code $status)"; exit 1; }
  began=$(cat "$side/$1.start")
  # bash -c counts its SECONDS from its own start.
  times+=("$(printf '%5d s %5d s  %s' "$began" $((began + $(cat "$side/$1.end"))) "$2")")
}

# The browser tests' packages come over the network while the cores compile.
side_start_at 0 npm bash -c "cd '$here/tests/web' && npm ci --no-audit --no-fund --loglevel=error"

step "The player's Release build (GCC), warnings as errors"
cmake -S "$here" -B "$release" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_TESTS=OFF -DBLOKZAP_WERROR=ON >/dev/null
cmake --build "$release" -j"$jobs"
step_done

step "The web pages, and the clang build as far as the browser tests' reference screens"
side_start_at 0 web_build "$here/tools/build_web.sh" "$release" -DBLOKZAP_WERROR=ON
cmake -S "$here" -B "$sanitize" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOKZAP_SANITIZE=ON -DBLOKZAP_FUZZ=ON \
  -DBLOKZAP_WERROR=ON -DBLOKZAP_TEST_HOOKS=ON -DBLOKZAP_PLAYER_BUILD="$release" >/dev/null
cmake --build "$sanitize" -j"$jobs" --target blokzap-web-reference
"$sanitize/blokzap-web-reference" "$sanitize/web-reference"
side_wait web_build "The web pages built (emscripten)"
side_wait npm "The browser tests' packages (npm ci)"
step_done

# The tests of an engine (BLOKZAP_ENGINES), in the files that have tests for
# it: node counts a file without a test as one passed.
browser_tests() {
  (cd "$here/tests/web" && BLOKZAP_ENGINES=$1 node --test --test-concurrency=1 \
    $(grep -lE "engines\((\)|[^)]*$1)" ./*.test.mjs))
}
export here
export -f browser_tests
side_start_at 0 chromium browser_tests chromium
side_start_at 0 firefox_webkit bash -c 'browser_tests firefox && browser_tests webkit'

step "The clang build with the sanitizers, the tests and the fuzz targets, warnings as errors (beside the browser tests)"
nice -n 19 cmake --build "$sanitize" -j"$jobs"
step_done

if [ "$fuzz_seconds" != 0 ]; then
  side_start fuzz env BLOKZAP_FUZZ_BUILD="$sanitize" "$here/tools/run_fuzz.sh" "$fuzz_seconds"
fi
side_wait chromium "The web pages in chromium"
side_wait firefox_webkit "The web pages in Firefox, then in WebKitGTK"
cat "$side/chromium.log" "$side/firefox_webkit.log" >>"$log"

# One test more than the cores: many of them spend their time waiting for a
# server, a window or a child program.
step "Every test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j"$((jobs + 1))" | tee -a "$log"
step_done
[ "$fuzz_seconds" != 0 ] && side_wait fuzz "Every fuzz target for $fuzz_seconds s"

echo "== When each step ran (from, to: seconds since the start)"
printf '%s\n' "${times[@]}" | sort -n
printf '%5d s  in all\n' "$SECONDS"

# Every run above passed (the script stops at the first failure): one line
# that sums them up.
total=$(grep -oE 'tests failed out of [0-9]+|^# pass [0-9]+' "$log" | awk '{s += $NF} END {print s + 0}')
echo "suite: $total passed, 0 failed"
