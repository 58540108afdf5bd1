#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each of them for
# the given number of seconds (default 30), as many at once as there are
# cores, seeding every corpus from the built data files and the hand-made
# seeds in fuzz/seeds/. Fails on any finding (a crash, a sanitizer report, a
# run that is not bounded, a unit slower than 10 s, a leak); the input that
# caused it is left in fuzz/findings/<target>/. Copy a finding into
# fuzz/regressions/<target>/ so the suite replays it.
#   tools/run_fuzz.sh [seconds] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
# A clang build with the fuzz targets (BLOKZAP_FUZZ_BUILD: one made already,
# as the suite's sanitizer build is), else a build of their own.
build="${BLOKZAP_FUZZ_BUILD:-$here/build-fuzz}"
if [ -z "${BLOKZAP_FUZZ_BUILD:-}" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBLOKZAP_FUZZ=ON -DBLOKZAP_SANITIZE=ON -DBLOKZAP_TESTS=OFF -DBLOKZAP_SDL=OFF >/dev/null
fi

# Which built data files seed which target.
declare -A seeds=(
  [palette_fuzz]="BLOKZAP.PAL"
  [picture_fuzz]="TITLE.SPR APPLE.SPR P_ARROW.SPR N_ARROW.SPR"
  [block_sets_fuzz]="BLOCKS0.SPR BLOCKS4.SPR BLOCKS8.SPR"
  [title_strokes_fuzz]="TITLE.SQC"
  [font_fuzz]="BLOKZAP.FNT"
  [zones_fuzz]="BOARDS.DAT"
  [high_scores_fuzz]="BLOKZAP.SCO"
  [replay_fuzz]=""
)
# The whole-program targets read their input as a player's doings: a few
# thousand events already make a long session.
declare -A max_len=([game_fuzz]=4096 [editor_fuzz]=4096)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(palette_fuzz picture_fuzz block_sets_fuzz title_strokes_fuzz font_fuzz zones_fuzz
  high_scores_fuzz game_fuzz editor_fuzz replay_fuzz)

cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Runs one target; what it says goes to its own file, shown when it is done.
run_target() {
  local t=$1 corpus="$here/fuzz/corpus-work/$1" findings="$here/fuzz/findings/$1"
  mkdir -p "$corpus" "$findings"
  for f in ${seeds[$t]:-}; do
    [ -f "$build/data/$f" ] && cp "$build/data/$f" "$corpus/seed-$f"
  done
  [ -d "$here/fuzz/seeds/$t" ] && cp "$here/fuzz/seeds/$t"/* "$corpus/" 2>/dev/null || true
  [ -d "$here/fuzz/regressions/$t" ] && cp "$here/fuzz/regressions/$t"/* "$corpus/" 2>/dev/null || true
  local found=0
  {
    echo "-- $t: $seconds s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$build/$t" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len="${max_len[$t]:-32768}" -print_final_stats=1 -artifact_prefix="$findings/" \
        2>"$findings/log.txt"; then
      echo "FINDING in $t (see $findings/)"
      tail -40 "$findings/log.txt"
      found=1
    fi
    grep -E '^(Done|stat::(number_of_executed_units|slowest_unit_time_sec))' "$findings/log.txt" || true
  } >"$findings/summary.txt"
  return $found
}

# A libFuzzer run keeps one core busy: as many targets run at once as there
# are cores, each for its full time.
status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for t in "${targets[@]}"; do
  cat "$here/fuzz/findings/$t/summary.txt"
done
exit $status
