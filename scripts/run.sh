#!/usr/bin/env bash
# The main job: install what is missing, build everything, and run it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/memalloc_bench --benchmark_min_time=0.5 "$@"
