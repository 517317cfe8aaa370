#!/usr/bin/env bash
# Runs every fuzz target of a DROVANA_FUZZ build within one time budget.
#   scripts/fuzz.sh <build folder> [total seconds] [targets at a time]
# The targets share the budget: with N targets run P at a time, each gets
# total * P / N seconds (at least 5), so the run takes about `total` seconds
# however many targets there are. Corpus folders named by the targets are
# copied first, so that the run never writes into the source tree.
set -euo pipefail
build="$1"
budget="${2:-180}"
parallel="${3:-2}"
root="$(cd "$(dirname "$0")/.." && pwd)"
# The same leak suppressions as the test programs: the toolkit and font
# libraries keep process-lifetime allocations they never free.
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

mapfile -t targets < <(grep '=' "$build/fuzzers.txt" || true)
count="${#targets[@]}"
[ "$count" -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
seconds=$(( budget * parallel / count ))
[ "$seconds" -ge 5 ] || seconds=5

# One target: 0 when it found nothing.
run_one() {
  local name="$1" corpus="$2"
  local work="$build/fuzz-work/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  if [ -n "$corpus" ] && [ -d "$root/$corpus" ]; then cp -r "$root/$corpus/." "$work/corpus/"; fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -60 "$work/log"
    return 1
  fi
}

status=0
running=0
for line in "${targets[@]}"; do
  run_one "${line%%=*}" "${line#*=}" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
