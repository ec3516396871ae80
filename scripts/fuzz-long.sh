#!/usr/bin/env bash
# A long fuzzing campaign over the libFuzzer targets of the sanitizer build (scripts/test.sh makes
# build-asan): each target runs until RUNS executions or SECONDS have passed, whichever comes first,
# from a scratch copy of its seeds. Crashes land in build-asan/fuzz/long/<target>-crash-*; each one
# found belongs in tests/fuzz/corpus/<target>/ once mended. Not part of the test command.
#   scripts/fuzz-long.sh [TARGET...]        every target when none is named
#   RUNS=10000000 SECONDS_EACH=1800 JOBS=1  the defaults
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10000000}
seconds=${SECONDS_EACH:-1800}
jobs=${JOBS:-1}
out=build-asan/fuzz/long
mkdir -p "$out"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local t=$1 work="$out/$1-corpus"
  rm -rf "$work" && mkdir -p "$work"
  build-asan/fuzz/"$t" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$t-" "$work" "tests/fuzz/corpus/$t" \
    > "$out/$t.log" 2>&1 && status=ok || status=FAILED
  printf '%s\t%s\t%s\t%s\n' "$t" "$status" \
    "$(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/$t.log" | awk '{print $2}')" \
    "$(grep -m1 -o 'Done [0-9]* runs in [0-9]* second' "$out/$t.log" | awk '{print $5}')s"
}
export -f run_one
export out runs seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' | tee -a "$out/summary.tsv"
