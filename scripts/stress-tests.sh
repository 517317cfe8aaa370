#!/usr/bin/env bash
# The whole test suite of a built tree on a loaded machine, as it must hold:
#   1. three runs of `ctest -j<cores>` with one busy loop per core beside it;
#   2. one run on two cores (taskset -c 0,1) with two busy loops on them.
# Each run has a fresh TMPDIR, which must be empty afterwards (as in
# scripts/test.sh). Stops at the first red run.
#   bash scripts/stress-tests.sh [build folder]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cores="$(nproc)"

busy=()
start_busy() {  # <count> [taskset cpu list]
  local i
  for ((i = 0; i < $1; i++)); do
    if [ -n "${2:-}" ]; then taskset -c "$2" sh -c 'while :; do :; done' &
    else sh -c 'while :; do :; done' &
    fi
    busy+=($!)
  done
}
stop_busy() {
  local p
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT

# One ctest run with a fresh TMPDIR; fails on a red test or a leftover.
run() {  # <label> <command...>
  local label="$1" tmp left status=0 started
  shift
  tmp="$(mktemp -d -t drovana-stress.XXXXXX)"
  started=$SECONDS
  (cd "$build" && TMPDIR="$tmp" "$@" --output-on-failure) || status=$?
  left="$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
  rm -rf "$tmp"
  if [ -n "$left" ]; then
    echo "stress: $label left these in its temporary folder:" >&2
    echo "$left" >&2
    status=1
  fi
  echo "stress: $label: $([ "$status" -eq 0 ] && echo green || echo RED) in $((SECONDS - started)) s"
  return "$status"
}

start_busy "$cores"
for i in 1 2 3; do run "run $i of 3, -j$cores beside $cores busy loops" ctest -j"$cores"; done
stop_busy

start_busy 2 0,1
run "two cores beside two busy loops" taskset -c 0,1 ctest -j2
stop_busy
