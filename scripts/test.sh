#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the unit and end-to-end tests (build/)
#   2. the unit tests again under AddressSanitizer + UBSan (build-asan/)
#   3. each fuzz target for a short while (build-fuzz/, clang + libFuzzer)
# DROVANA_QUICK=1 runs step 1 only. FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="$(nproc)"
cmake_args=(-G Ninja -Wno-dev -DDROVANA_WERROR=ON)

echo "== build"
cmake -S . -B build "${cmake_args[@]}" >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${DROVANA_QUICK:-0}" = 1 ]; then exit 0; fi

echo "== sanitizer build"
cmake -S . -B build-asan "${cmake_args[@]}" -DDROVANA_SANITIZE=ON -DDROVANA_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== sanitizer tests"
(cd build-asan && \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" -LE e2e)

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${cmake_args[@]}" -DDROVANA_FUZZ=ON \
  -DDROVANA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if grep -q '=' build-fuzz/fuzzers.txt; then
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  bash scripts/fuzz.sh build-fuzz "${FUZZ_SECONDS:-20}"
else
  echo "no fuzz targets"
fi
