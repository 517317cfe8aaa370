#!/usr/bin/env bash
# Runs every fuzz target of a DROVANA_FUZZ build for a few seconds each.
#   scripts/fuzz.sh <build folder> [seconds per target]
# Corpus folders named by the targets are copied first, so that the run
# never writes into the source tree.
set -euo pipefail
build="$1"
seconds="${2:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
while IFS='=' read -r name corpus; do
  [ -n "$name" ] || continue
  work="$build/fuzz-work/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  if [ -n "$corpus" ] && [ -d "$root/$corpus" ]; then cp -r "$root/$corpus/." "$work/corpus/"; fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -60 "$work/log"; status=1
  fi
done < "$build/fuzzers.txt"
exit "$status"
