#!/usr/bin/env bash
# Chromium's side of the canvas benchmark: bench/canvas_chromium.html in
# headless Chromium (GPU off, a fresh profile each run), which times the
# chart-like frame itself. Prints "chromium <mask> fps <n>" for each run.
#
#   bash bench/canvas_chromium.sh [-n RUNS] [--frames N] [--mask M]
#
# scripts/install-bench-deps.sh installs Chromium. Compare with
# build/bin/canvas_script_bench and build/bin/canvas_bench in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
frames=200
mask=31
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --mask) mask="$2"; shift 2 ;;
    *) echo "usage: bash bench/canvas_chromium.sh [-n RUNS] [--frames N] [--mask M]" >&2; exit 2 ;;
  esac
done
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then echo "canvas_chromium: no chromium: run scripts/install-bench-deps.sh" >&2; exit 1; fi
page="file://$(pwd)/bench/canvas_chromium.html?frames=$frames&mask=$mask"
for run in $(seq 1 "$runs"); do
  profile="$(mktemp -d)"
  out="$("$browser" --headless --disable-gpu --no-sandbox --no-first-run --user-data-dir="$profile" \
           --dump-dom "$page" 2>/dev/null)"
  rm -rf "$profile"
  fps="$(printf '%s' "$out" | sed -n 's/.*<pre id="result">fps \([0-9.]*\).*/\1/p')"
  echo "chromium mask $mask run $run: fps ${fps:-none}"
done
