#!/usr/bin/env bash
# DevTools protocol throughput, side by side in one run: the runtime's
# DevTools bridge (the program on the small application of
# tests/launcher/devtools/, with its DevTools server on a loopback port) and
# node's own inspector (node --inspect on an idle script), both driven by
# the same chrome-remote-interface script, bench/devtools_bench.js.
#
#   bash bench/devtools_bench.sh [-n RUNS] [--build DIR]
#
# Needs a build with drovana and its plug-ins, and the client that
# scripts/install-deps.sh puts into <build>/test-deps/devtools/. Without a
# display the runtime's side runs under xvfb-run. Prints each run's figures
# and the medians' ratios (runtime / node).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
runs=3
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    *) echo "usage: bash bench/devtools_bench.sh [-n RUNS] [--build DIR]" >&2; exit 2 ;;
  esac
done
modules="$build/test-deps/devtools/node_modules"
if [ ! -f "$modules/chrome-remote-interface/package.json" ]; then
  echo "devtools_bench: no client in $modules: run scripts/install-deps.sh $build" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a bash "$0" -n "$runs" --build "$build"
fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# One side: starts it, measures, stops it. $1 names the side, the rest is
# the command, in which PORT stands for the port.
measure() {
  local side="$1"; shift
  local port; port="$(free_port)"
  local args=("${@//PORT/$port}")
  HOME="$work/home" "${args[@]}" >"$work/$side.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  node bench/devtools_bench.js "$modules" "$port" 3
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$work/home"
runtime_eval=(); runtime_console=(); node_eval=(); node_console=()
for run in $(seq 1 "$runs"); do
  read -r e c < <(measure runtime "$build/bin/drovana" -k devtools -s "file://$root/tests/launcher/devtools/bootstrap.json" -RPP PORT)
  runtime_eval+=("$e"); runtime_console+=("$c")
  read -r e c < <(measure node node --inspect=127.0.0.1:PORT -e 'setInterval(() => {}, 1000)')
  node_eval+=("$e"); node_console+=("$c")
  echo "run $run: runtime ${runtime_eval[-1]} evaluations/s, ${runtime_console[-1]} console messages/s;" \
       "node ${node_eval[-1]} evaluations/s, ${node_console[-1]} console messages/s"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
re="$(median "${runtime_eval[@]}")"; rc="$(median "${runtime_console[@]}")"
ne="$(median "${node_eval[@]}")"; nc="$(median "${node_console[@]}")"
echo "median: runtime $re evaluations/s, $rc console messages/s; node $ne evaluations/s, $nc console messages/s"
awk -v a="$re" -v b="$ne" -v c="$rc" -v d="$nc" \
  'BEGIN { printf "ratio runtime / node: evaluations %.2f, console messages %.2f\n", a / b, c / d }'
