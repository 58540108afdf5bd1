#!/usr/bin/env bash
# Builds BLOKZAP and runs the whole suite:
#   - the player's own Release build (GCC), with the tests, warnings as
#     errors; the tests, and the build installed and started as ./play.sh
#     does;
#   - one clang build with AddressSanitizer, UndefinedBehaviorSanitizer and
#     the fuzz targets: the same tests under the sanitizers, then a short run
#     of every fuzz target (BLOKZAP_FUZZ_SECONDS each, default 30; 0 skips
#     them);
#   - the web pages (emscripten) in Debian's chromium and Firefox ESR
#     (headless) and WebKitGTK (on an Xvfb display the tests start).
# Work that does not compete for the cores runs beside other work, at the
# lowest priority (the web build beside the tests, the fuzz targets beside
# the browser tests), and the browser tests of chromium beside those of
# Firefox. At the end, what each phase took.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}" "${BLOKZAP_TEST_PACKAGES[@]}" \
  "${BLOKZAP_WEB_PACKAGES[@]}" "${BLOKZAP_WEB_TEST_PACKAGES[@]}"
ensure_npm
jobs=$(nproc)
fuzz_seconds=${BLOKZAP_FUZZ_SECONDS:-30}
log=$(mktemp)
side=$(mktemp -d)
declare -A side_pid=()
# Whatever runs beside a phase ends with the suite.
stop_side() {
  local pid
  for pid in "${side_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -rf "$log" "$side"
}
trap stop_side EXIT

# The time of each phase, said again at the end.
times=()
phase_start=$SECONDS
phase() {
  echo "== $1"
  phase_name=$1
  phase_start=$SECONDS
}
phase_done() {
  times+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$phase_name")")
}
# Starts a command beside the phase, in a process group of its own, its
# output kept in $side/NAME.log: side_start at the lowest priority,
# side_start_at at the one given. side_wait NAME waits for it, shows the
# output and stops the suite if it failed.
side_start_at() {
  local priority=$1 name=$2
  shift 2
  setsid nice -n "$priority" "$@" >"$side/$name.log" 2>&1 &
  side_pid[$name]=$!
}
side_start() {
  side_start_at 19 "$@"
}
side_wait() {
  local status=0
  wait "${side_pid[$1]}" || status=$?
  unset "side_pid[$1]"
  cat "$side/$1.log"
  [ "$status" = 0 ] || { echo "$1 failed (exit code $status)"; exit 1; }
}

phase "The player's Release build (GCC) with the tests, warnings as errors"
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=Release -DBLOKZAP_WERROR=ON \
  -DBLOKZAP_TEST_HOOKS=ON >/dev/null
cmake --build "$here/build-test" -j"$jobs"
phase_done

phase "The tests (and beside them, the web pages built)"
side_start web_build "$here/tools/build_web.sh" "$here/build-test" -DBLOKZAP_WERROR=ON
ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs" | tee "$log"
side_wait web_build
phase_done

phase "One clang build with the sanitizers and the fuzz targets, warnings as errors"
cmake -S "$here" -B "$here/build-sanitize" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOKZAP_SANITIZE=ON -DBLOKZAP_FUZZ=ON \
  -DBLOKZAP_WERROR=ON -DBLOKZAP_TEST_HOOKS=ON >/dev/null
cmake --build "$here/build-sanitize" -j"$jobs"
phase_done

phase "The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-sanitize" --output-on-failure -j"$jobs" | tee -a "$log"
phase_done

if [ "$fuzz_seconds" != 0 ]; then
  phase "The web pages in chromium, Firefox and WebKit; beside them, every fuzz target for $fuzz_seconds s"
  side_start fuzz env BLOKZAP_FUZZ_BUILD="$here/build-sanitize" "$here/tools/run_fuzz.sh" "$fuzz_seconds"
else
  phase "The web pages in chromium, Firefox and WebKit"
fi
"$here/build-test/blokzap-web-reference" "$here/build-test/web-reference"
(cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
# The tests of an engine (BLOKZAP_ENGINES), in the files that have tests for
# it: node counts a file without a test as one passed.
browser_tests() {
  (cd "$here/tests/web" && BLOKZAP_ENGINES=$1 node --test --test-concurrency=1 \
    $(grep -lE "engines\((\)|[^)]*$1)" ./*.test.mjs))
}
# Firefox's beside chromium's: a browser test's time is mostly the game's own
# clock, not the cores. WebKitGTK's after them, on its own: its driver loses
# script results when the machine is at its busiest.
side_start_at 0 firefox env here="$here" bash -c "$(declare -f browser_tests); browser_tests firefox"
browser_tests chromium | tee -a "$log"
side_wait firefox
cat "$side/firefox.log" >> "$log"
browser_tests webkit | tee -a "$log"
[ "$fuzz_seconds" != 0 ] && side_wait fuzz
phase_done

echo "== What each phase took"
printf '%s\n' "${times[@]}"
printf '%5d s  in all\n' "$SECONDS"

# Every run above passed (the script stops at the first failure): one line
# that sums them up.
total=$(grep -oE 'tests failed out of [0-9]+|^# pass [0-9]+' "$log" | awk '{s += $NF} END {print s + 0}')
echo "suite: $total passed, 0 failed"
