#!/usr/bin/env bash
# The main job: install what is missing, build the runtime, and run the
# sample application of examples/sample/ on it.
#
#   bash scripts/run.sh          the sample read from disk (file://)
#   bash scripts/run.sh --app tools
#                                the second sample, examples/tools/, instead
#   bash scripts/run.sh --http   the sample served by a loopback HTTP server,
#                                so the loads go over HTTP and fill the
#                                cache database
#   bash scripts/run.sh --live   (with or without --http) also starts the
#                                live status server, whose messages the
#                                sample's status line shows
#   bash scripts/run.sh --update-docs
#                                (not with --live) also makes the picture
#                                saved without a display the README's
#                                picture, docs/<app>-form.png
#
# With a display the sample's window stays until you close it. Without one
# the run happens under xvfb-run: once the first form is painted its picture
# is saved as build/<app>-form.png, and the main window is closed as a user
# closes it, which ends the program. The checkout is left as it was: the
# picture differs from run to run by a pixel's shade here and there, so
# docs/ changes only with --update-docs.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

http=0
live=0
inner=0
docs=0
app=sample
usage() { echo "usage: bash scripts/run.sh [--app sample|tools] [--http] [--live | --update-docs]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --http) http=1 ;;
    --live) live=1 ;;
    --update-docs) docs=1 ;;
    --app) [ $# -ge 2 ] || usage; app="$2"; shift ;;
    --inner) inner=1 ;;   # this script again, under xvfb-run
    *) usage ;;
  esac
  shift
done
case "$app" in
  sample) title="Drovana sample" ;;
  tools) title="Drovana tools" ;;
  *) usage ;;
esac
# The README's picture shows the form as the plain command shows it (a live
# status line would change it on every run).
if [ "$live" = 1 ] && [ "$docs" = 1 ]; then usage; fi

if [ "$inner" = 0 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -Wno-dev >/dev/null
  # The program and the plug-ins it loads by name.
  cmake --build build -j "$(nproc)" --target drovana BFrameworkLib drovanaWinRTLib
  # The tools sample's component and the program that registers it.
  if [ "$app" = tools ]; then cmake --build build -j "$(nproc)" --target tools_register; fi
  if [ -z "${DISPLAY:-}" ]; then
    args=(--inner --app "$app")
    [ "$http" = 1 ] && args+=(--http)
    [ "$live" = 1 ] && args+=(--live)
    [ "$docs" = 1 ] && args+=(--update-docs)
    # A session bus of the run's own, so that the tray icon and the web
    # view find one (and none is started on the side).
    bus=()
    command -v dbus-run-session >/dev/null && bus=(dbus-run-session --)
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "${bus[@]}" bash scripts/run.sh "${args[@]}"
  fi
fi

server_pid=""
live_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$live_pid" ]; then kill "$live_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

sample="$root/examples/$app"
if [ "$http" = 1 ]; then
  # A loopback server on a free port; it prints the port it took. It
  # speaks HTTP/1.1, so the runtime keeps its connections.
  log="$(mktemp)"
  python3 -u -m http.server 0 --bind 127.0.0.1 --protocol HTTP/1.1 --directory "$sample" >"$log" 2>&1 &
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
  cat >"build/$app-live-bootstrap.json" <<EOF
{
  "version": "1.0",
  "runtime": {
    "screen": [{ "type": "desktop", "id": "desktop", "live": "ws://127.0.0.1:$live_port/" }],
    "vadl": [{ "launch": "$base/$app.vadl.js" }],
    "framework": ["$base/framework/framework.js"]
  }
}
EOF
  bootstrap="file://$root/build/$app-live-bootstrap.json"
fi

if [ "$app" = tools ]; then
  # The sample's component, registered for this user (this HOME) in the
  # registry store the runtime creates components from.
  build/bin/drovana-tools-register
fi
program=(build/bin/drovana -k "$app" -s "$bootstrap")
echo "run.sh: ${program[*]}"
if [ "$inner" = 0 ]; then
  # A display of your own: the window stays until you close it.
  "${program[@]}"
  exit $?
fi

"${program[@]}" &
pid=$!
window="$(python3 scripts/xwindow.py wait "$title" 120)" || {
  echo "run.sh: the $app window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}
# Colours at points clear of any text: the form is painted; then what
# arrives later (the sample's picture, by a load of its own).
wait_pixel() {
  python3 scripts/xwindow.py wait-pixel "$window" "$1" "$2" "$3" "$4" || echo "run.sh: $5" >&2
}
if [ "$app" = sample ]; then
  wait_pixel 600 32 2457a6 60 "the sample's form was not painted"
  wait_pixel 96 160 e4572e 30 "the picture did not arrive"
else
  wait_pixel 760 28 1f4e79 60 "the tools form was not painted"
  wait_pixel 475 300 e67e22 30 "the chart was not drawn"
fi
python3 scripts/xwindow.py shot "$window" "build/$app-form.png"
echo "run.sh: the first form's picture is build/$app-form.png"
if [ "$docs" = 1 ]; then
  mkdir -p docs
  cp "build/$app-form.png" "docs/$app-form.png"
  echo "run.sh: and the README's picture, docs/$app-form.png"
fi
python3 scripts/xwindow.py close "$window"
status=0
wait "$pid" || status=$?
echo "run.sh: the $app ended with exit code $status"
exit "$status"
