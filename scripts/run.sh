#!/usr/bin/env bash
# The main job: install what is missing, build the runtime, and run the
# sample application of examples/sample/ on it.
#
#   bash scripts/run.sh          the sample read from disk (file://)
#   bash scripts/run.sh --http   the sample served by a loopback HTTP server,
#                                so the loads go over HTTP and fill the
#                                cache database
#   bash scripts/run.sh --live   (with or without --http) also starts the
#                                live status server, whose messages the
#                                sample's status line shows
#
# With a display the sample's window stays until you close it. Without one
# the run happens under xvfb-run: once the first form is painted its picture
# is saved as build/sample-form.png, and the main window is closed as a user
# closes it, which ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

http=0
live=0
inner=0
for arg in "$@"; do
  case "$arg" in
    --http) http=1 ;;
    --live) live=1 ;;
    --inner) inner=1 ;;   # this script again, under xvfb-run
    *) echo "usage: bash scripts/run.sh [--http] [--live]" >&2; exit 2 ;;
  esac
done

if [ "$inner" = 0 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -Wno-dev >/dev/null
  # The program and the plug-ins it loads by name.
  cmake --build build -j "$(nproc)" --target drovana BFrameworkLib drovanaWinRTLib
  if [ -z "${DISPLAY:-}" ]; then
    args=(--inner)
    [ "$http" = 1 ] && args+=(--http)
    [ "$live" = 1 ] && args+=(--live)
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/run.sh "${args[@]}"
  fi
fi

server_pid=""
live_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$live_pid" ]; then kill "$live_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

sample="$root/examples/sample"
if [ "$http" = 1 ]; then
  # A loopback server on a free port; it prints the port it took.
  log="$(mktemp)"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$sample" >"$log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 200); do
    port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$log" | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.05
  done
  if [ -z "$port" ]; then echo "run.sh: the HTTP server did not start" >&2; exit 1; fi
  base="http://127.0.0.1:$port"
else
  base="file://$sample"
fi
bootstrap="$base/bootstrap.json"

if [ "$live" = 1 ]; then
  # The live status server on a free port, and a bootstrap of this run's
  # own that names it in the screen entry.
  live_log="$(mktemp)"
  python3 -u scripts/live_status.py --tick </dev/null >"$live_log" 2>&1 &
  live_pid=$!
  live_port=""
  for _ in $(seq 1 200); do
    live_port="$(sed -n 's/^port \([0-9]*\).*/\1/p' "$live_log" | head -n 1)"
    [ -n "$live_port" ] && break
    sleep 0.05
  done
  if [ -z "$live_port" ]; then echo "run.sh: the live status server did not start" >&2; exit 1; fi
  mkdir -p build
  cat >build/sample-live-bootstrap.json <<EOF
{
  "version": "1.0",
  "runtime": {
    "screen": [{ "type": "desktop", "id": "desktop", "live": "ws://127.0.0.1:$live_port/" }],
    "vadl": [{ "launch": "$base/sample.vadl.js" }],
    "framework": ["$base/framework/framework.js"]
  }
}
EOF
  bootstrap="file://$root/build/sample-live-bootstrap.json"
fi

program=(build/bin/drovana -k sample -s "$bootstrap")
echo "run.sh: ${program[*]}"
if [ "$inner" = 0 ]; then
  # A display of your own: the window stays until you close it.
  "${program[@]}"
  exit $?
fi

"${program[@]}" &
pid=$!
window="$(python3 scripts/xwindow.py wait "Drovana sample" 120)" || {
  echo "run.sh: the sample's window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}
# The header's colour at a point clear of its text: the form is painted.
if ! python3 scripts/xwindow.py wait-pixel "$window" 600 32 2457a6 60; then
  echo "run.sh: the sample's form was not painted" >&2
fi
# The middle of the picture, which arrives by a load of its own.
python3 scripts/xwindow.py wait-pixel "$window" 96 160 e4572e 30 || echo "run.sh: the picture did not arrive" >&2
python3 scripts/xwindow.py shot "$window" build/sample-form.png
echo "run.sh: the first form's picture is build/sample-form.png"
python3 scripts/xwindow.py close "$window"
status=0
wait "$pid" || status=$?
echo "run.sh: the sample ended with exit code $status"
exit "$status"
