#!/usr/bin/env bash
# Builds BLOKZAP and runs the whole suite: the tests, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every
# fuzz target (BLOKZAP_FUZZ_SECONDS each, default 30; 0 skips them), and
# the web pages in Debian's chromium, Firefox ESR (both headless) and
# WebKitGTK (on an Xvfb display the tests start).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BLOKZAP_BUILD_PACKAGES[@]}" "${BLOKZAP_TEST_PACKAGES[@]}" \
  "${BLOKZAP_WEB_PACKAGES[@]}" "${BLOKZAP_WEB_TEST_PACKAGES[@]}"
ensure_npm
jobs=$(nproc)

echo "== Build and test"
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOKZAP_TEST_HOOKS=ON \
  >/dev/null
cmake --build "$here/build-test" -j"$jobs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs" | tee "$log"

echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBLOKZAP_SANITIZE=ON \
  -DBLOKZAP_TEST_HOOKS=ON >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== The web pages in real browsers: chromium, Firefox and WebKit"
"$here/tools/build_web.sh" "$here/build-test"
"$here/build-test/blokzap-web-reference" "$here/build-test/web-reference"
(cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
(cd "$here/tests/web" && node --test --test-concurrency=1 ./*.test.mjs) | tee -a "$log"

if [ -x "$here/tools/run_fuzz.sh" ] && [ "${BLOKZAP_FUZZ_SECONDS:-30}" != 0 ]; then
  echo "== Fuzz targets, ${BLOKZAP_FUZZ_SECONDS:-30} s each"
  "$here/tools/run_fuzz.sh" "${BLOKZAP_FUZZ_SECONDS:-30}"
fi

# Every run above passed (the script stops at the first failure): one line
# that sums them up.
total=$(grep -oE 'tests failed out of [0-9]+|^# pass [0-9]+' "$log" | awk '{s += $NF} END {print s + 0}')
echo "suite: $total passed, 0 failed"
