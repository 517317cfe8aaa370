#!/usr/bin/env bash
# The slide of bench/slide_webview_bench.cpp on two cores with two busy
# loops beside it (a loaded machine), each case in fresh processes so that
# the web view starts cold every time. A Release build of its own:
#   bash bench/slide_webview_bench.sh [-n RUNS] [--build DIR]   (default: build-release, 5 runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
build="$root/build-release"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: bash bench/slide_webview_bench.sh [-n RUNS] [--build DIR]" >&2; exit 64 ;;
  esac
done
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DDROVANA_DEBUG_INFO=none >/dev/null
cmake --build "$build" --target slide_webview_bench drovanawebkit

busy=()
stop() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop EXIT
for _ in 1 2; do taskset -c 0,1 sh -c 'while :; do :; done' & busy+=($!); done

for case in alone view_during view_after; do
  for _ in $(seq "$runs"); do
    taskset -c 0,1 xvfb-run -a "$build/bin/slide_webview_bench" --benchmark_filter="BM_Slide/$case/" \
      --benchmark_format=csv 2>/dev/null | grep "^\"BM_Slide/$case/" || echo "\"BM_Slide/$case\",failed"
  done
done
