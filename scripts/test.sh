#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in three builds:
#   1. build/ (the default compiler): the unit, GUI and end-to-end tests
#   2. build-ci/ (clang, AddressSanitizer + UBSan, fuzzer coverage): the unit
#      and end-to-end tests again under the sanitizers, then the fuzz targets
#      sharing a fixed time budget, two at a time (scripts/fuzz.sh)
#   3. build-tsan/ (clang, ThreadSanitizer): only the tests that start
#      threads (label "threads", DROVANA_THREAD_TESTS in
#      cmake/DrovanaTesting.cmake) and what they need; a report with a frame
#      of the project's code fails the run (scripts/tsan-filter.py)
# Warnings in the project's own code are errors in every build.
# The tests of each step run with TMPDIR set to a fresh folder, which must be
# empty again once they have run: what they left behind there is listed and
# fails the run. Step 1 also runs the run command on both samples, which must
# leave the checkout unchanged. scripts/stress-tests.sh runs the suite on a loaded machine.
# DROVANA_QUICK=1 runs step 1 only. FUZZ_BUDGET sets the fuzzing time in
# seconds (all targets together, default 180). DROVANA_JOBS sets the number
# of parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="${DROVANA_JOBS:-$(nproc)}"
# CI starts without a warm compiler cache: headers that many files include
# are precompiled instead, the files of the core libraries and plug-ins are
# compiled a batch at a time, and the test files of a folder are compiled
# together into a few programs (see DROVANA_PCH, DROVANA_UNITY and
# DROVANA_TEST_GROUPS in CMakeLists.txt).
cmake_args=(-G Ninja -Wno-dev -DDROVANA_WERROR=ON -DDROVANA_PCH=ON -DDROVANA_TEST_GROUPS=ON -DDROVANA_UNITY=ON)

echo "== build"
# CI's builds only run the tests: no debug information in the first, file
# and line tables for the sanitizer reports in the others.
cmake -S . -B build "${cmake_args[@]}" -DDROVANA_DEBUG_INFO=none >/dev/null
cmake --build build -j "$jobs"

# Runs the command with TMPDIR set to a fresh folder, then fails when
# anything is left in it.
in_fresh_tmpdir() {
  local tmp status=0 left
  tmp="$(mktemp -d -t drovana-tests.XXXXXX)"
  TMPDIR="$tmp" "$@" || status=$?
  left="$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
  rm -rf "$tmp"
  if [ -n "$left" ]; then
    echo "== the tests left these in their temporary folder:" >&2
    echo "$left" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  return "$status"
}

echo "== tests"
(cd build && in_fresh_tmpdir ctest --output-on-failure -j "$jobs")

echo "== run command"
# The run command as a user without a display runs it, on both samples, in
# a home of its own: it ends 0 and leaves the checkout as it found it.
run_command() {
  local home status=0
  home="$(mktemp -d -t drovana-run.XXXXXX)"
  HOME="$home" in_fresh_tmpdir env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh "$@" || status=$?
  rm -rf "$home"
  return "$status"
}
# The checkout's files as git sees them: a change to a file that was
# changed already counts too.
tree_state() { { git status --porcelain -uall && git diff HEAD --binary; } 2>/dev/null | sha1sum; }
tree_before="$(tree_state)"
run_command
run_command --app tools
if [ "$(tree_state)" != "$tree_before" ]; then
  echo "== the run command changed the checkout:" >&2
  git status --porcelain >&2
  exit 1
fi

if [ "${DROVANA_QUICK:-0}" = 1 ]; then exit 0; fi

echo "== sanitizer and fuzzer build"
CC=clang CXX=clang++ cmake -S . -B build-ci "${cmake_args[@]}" -DDROVANA_SANITIZE=ON -DDROVANA_FUZZ=ON \
  -DDROVANA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVANA_DEBUG_INFO=lines >/dev/null
cmake --build build-ci -j "$jobs"
# The end-to-end tests' own tools (the DevTools protocol client) in this
# build's folder too.
bash scripts/install-deps.sh build-ci
echo "== sanitizer tests"
(cd build-ci && \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  in_fresh_tmpdir ctest --output-on-failure -j "$jobs")

echo "== thread sanitizer build"
# -O1: the sanitizer's own advice for speed, and a quicker compile than -O2.
CC=clang CXX=clang++ cmake -S . -B build-tsan "${cmake_args[@]}" -DDROVANA_TSAN=ON \
  -DDROVANA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVANA_DEBUG_INFO=lines \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 >/dev/null
cmake --build build-tsan -j "$jobs" --target thread_tests
echo "== thread sanitizer tests"
# Every process writes its reports to a log of its own (the programs the
# end-to-end tests start too); the tests themselves do not fail on them:
# the filter tells the project's reports from those wholly inside the
# libraries that are not instrumented (the script engine, GLib, cairo...).
tsan_logs="$(mktemp -d -t drovana-tsan.XXXXXX)"
tsan_status=0
(cd build-tsan && \
  TSAN_OPTIONS="log_path=$tsan_logs/tsan:log_exe_name=1:exitcode=0:halt_on_error=0:second_deadlock_stack=1" \
  in_fresh_tmpdir ctest --output-on-failure -j "$jobs" -L threads) || tsan_status=$?
python3 scripts/tsan-filter.py "$tsan_logs" || tsan_status=1
rm -rf "$tsan_logs"
[ "$tsan_status" -eq 0 ] || exit "$tsan_status"

echo "== fuzz targets"
if grep -q '=' build-ci/fuzzers.txt; then
  in_fresh_tmpdir bash scripts/fuzz.sh build-ci "${FUZZ_BUDGET:-180}" 2
else
  echo "no fuzz targets"
fi
