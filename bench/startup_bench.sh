#!/usr/bin/env bash
# Start-up benchmark: the time from process start to the first painted form,
# and the resident memory at that moment, for the sample application's first
# form, side by side in one run under one Xvfb:
#
#   gtknogl    the floor: a minimal GTK 3 program that opens one window and
#              paints the header's colour as one Cairo rectangle
#              (bench/startup_gtk_floor.cpp, built as startup_gtk_floor),
#              with GDK_GL=disable: GTK opens its display without probing
#              OpenGL (no GL driver loaded), as the runtime's launcher does,
#              so that both sides do the same work where it is the same
#   gtk        the same program with GTK's OpenGL probe on every start, as on
#              a display where no GTK program ran before it (information:
#              what a GTK program pays that leaves the probe on)
#   qmlscene   the same form written in QML (bench/startup/form.qml)
#   chromium   the same form as an HTML page (bench/startup/form.html + .css),
#              in an app window with a fresh temporary profile
#   drovana    the runtime on examples/sample/: from file://, over loopback
#              HTTP with an empty cache, and warm from the cache that one
#              uncounted HTTP start filled (the server stays up, as for a
#              user whose server is there)
#   scale 2    a high-density screen (GDK_SCALE=2, four device pixels to a
#              pixel): the floor program (gtknogl2) and the runtime from
#              file:// (file2), each beside its own scale-1 row; the window
#              of 640 x 720 pixels is 1280 x 1440 device pixels there
#
# Every start finds what a desktop session has running: one session bus for
# the whole run, and the accessibility bus that GTK's accessibility bridge
# asks it for, started by one uncounted start of the minimal GTK program.
# Without a bus every program start would autolaunch one (dbus-launch), and
# an autolaunched bus that outlived its start was found by some later starts
# and not by others: a few hundred milliseconds that fell on some starts of
# each side and not on others.
#
# GTK keeps the visuals its OpenGL probe chose in a property of the root
# window (GDK_VISUALS), and later GTK programs on that display read it
# instead of probing: every start begins without it (xprop), so the probing
# row pays its probe on every start.
#
# Each start is measured the same way by bench/startup_poll.cpp (built as
# startup_poll): it starts the program, polls the display until a 16x16 block
# of the header's colour #2457a6 shows, records the elapsed time and the VmRSS
# (and Pss) summed over the program's processes, then closes the program.
# Runs go round-robin over the sides, N per side; the table shows medians and
# ratios inside this run.
#
#   bash scripts/install-bench-deps.sh      # the peers, once
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target startup_poll startup_gtk_floor drovana BFrameworkLib drovanaWinRTLib
#   bash bench/startup_bench.sh --build build-release [-n 5] [--sides LIST]
#
# --shots DIR saves each side's window a second after its first start's first
# paint as DIR/<side>.ppm, to compare the forms by eye (not timed).
# LIST is a comma list of gtk, gtknogl, gtknogl2, qmlscene, chromium, file, file2, http, warm (default: all
# that can run here; the runtime's sides need examples/sample/ and drovana).
# --sample DIR measures another copy of the sample application.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=5
build="$root/build"
sides="gtk,gtknogl,gtknogl2,qmlscene,chromium,file,file2,http,warm"
timeout=60
shots=""
sample="$root/examples/sample"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --sides) sides="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --sample) sample="$(realpath -m "$2")"; shift 2 ;;
    --shots) mkdir -p "$2"; shots="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bash bench/startup_bench.sh [-n RUNS] [--build DIR] [--sides LIST] [--timeout S] [--shots DIR] [--sample DIR]" >&2
       exit 64 ;;
  esac
done

poll_bin="$build/bin/startup_poll"
if [ ! -x "$poll_bin" ]; then
  echo "startup_bench: $poll_bin is missing; build the target startup_poll first" >&2
  exit 1
fi

# All sides under one X server of our own, whatever display the caller has,
# large enough for the sample's window at a scale of 2.
if [ -z "${STARTUP_BENCH_XVFB:-}" ]; then
  export STARTUP_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" \
    bash "$0" -n "$runs" --build "$build" --sides "$sides" --timeout "$timeout" \
    --sample "$sample" ${shots:+--shots "$shots"}
fi

work="$(mktemp -d -t startup-bench.XXXXXX)"
server_pid=""
bus_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The peers' form and the sample's picture, side by side in one folder.
stage="$work/form"
mkdir -p "$stage"
cp "$here/startup/form.qml" "$here/startup/form.html" "$here/startup/form.css" "$stage/"
if [ ! -f "$sample/images/logo.png" ]; then
  echo "startup_bench: $sample/images/logo.png is missing" >&2
  exit 1
fi
cp "$sample/images/logo.png" "$stage/logo.png"

have_side() { [[ ",$sides," == *",$1,"* ]]; }

# A fresh home for one start, so no side finds state an earlier start left.
fresh_home() {
  local h
  h="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime"
  chmod 700 "$h/runtime"
  echo "$h"
}
home_env() {
  local h="$1"
  echo "HOME=$h" "XDG_CONFIG_HOME=$h/config" "XDG_DATA_HOME=$h/data" \
    "XDG_CACHE_HOME=$h/cache" "XDG_RUNTIME_DIR=$h/runtime"
}

# Which sides run, and whether each can.
active=()
if have_side gtk; then
  if [ -x "$build/bin/startup_gtk_floor" ]; then active+=(gtk)
  else echo "startup_bench: $build/bin/startup_gtk_floor is missing; build the target startup_gtk_floor" >&2; fi
fi
for s in gtknogl gtknogl2; do
  if have_side "$s" && [ -x "$build/bin/startup_gtk_floor" ]; then active+=("$s"); fi
done
if have_side qmlscene; then
  if command -v qmlscene >/dev/null; then active+=(qmlscene)
  else echo "startup_bench: qmlscene is missing (bash scripts/install-bench-deps.sh)" >&2; fi
fi
if have_side chromium; then
  if command -v chromium >/dev/null; then active+=(chromium)
  else echo "startup_bench: chromium is missing (bash scripts/install-bench-deps.sh)" >&2; fi
fi
drovana="$build/bin/drovana"
runtime_ok=0
# The runtime and the plug-ins it loads by name.
if [ -x "$drovana" ] && [ -f "$build/bin/libBFrameworkLib.so" ] && [ -f "$build/bin/libdrovanaWinRTLib.so" ] &&
   [ -f "$sample/bootstrap.json" ]; then
  runtime_ok=1
fi
for s in file file2 http warm; do
  if have_side "$s"; then
    if [ "$runtime_ok" = 1 ]; then active+=("$s")
    else echo "startup_bench: side $s skipped: needs drovana and its plug-ins in $build/bin and $sample/bootstrap.json" >&2; fi
  fi
done
if [ "${#active[@]}" = 0 ]; then
  echo "startup_bench: no side can run" >&2
  exit 1
fi

needs_server=0
for s in "${active[@]}"; do
  case "$s" in http|warm) needs_server=1 ;; esac
done
port=""
if [ "$needs_server" = 1 ]; then
  # A loopback server on a free port; it prints the port it took.
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$sample" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 200); do
    port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.05
  done
  if [ -z "$port" ]; then echo "startup_bench: the HTTP server did not start" >&2; exit 1; fi
fi

chromium_flags=(
  --no-first-run --no-default-browser-check --password-store=basic
  --window-position=0,0 --window-size=640,400
  # No infobar about the flags below, which would push the form down.
  --test-type
  # Nothing leaves the machine: no background services, no name look-ups.
  --disable-background-networking --disable-component-update --disable-sync
  --disable-domain-reliability --no-pings --disable-breakpad
  --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE localhost"
)
# Chromium's sandbox refuses to start as root.
if [ "$(id -u)" = 0 ]; then chromium_flags+=(--no-sandbox); fi

# The run's session bus (see the top), and the accessibility bus it starts
# for the first GTK program.
if ! command -v xprop >/dev/null; then
  echo "startup_bench: xprop is missing (x11-utils)" >&2
  exit 1
fi
if ! command -v dbus-daemon >/dev/null; then
  echo "startup_bench: dbus-daemon is missing (bash scripts/install-deps.sh)" >&2
  exit 1
fi
bus_info="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus_info")"
bus_pid="$(sed -n 2p <<<"$bus_info")"
export DBUS_SESSION_BUS_ADDRESS
if [ -x "$build/bin/startup_gtk_floor" ]; then
  prime_home="$(fresh_home)"
  env $(home_env "$prime_home") GDK_GL=disable "$poll_bin" --timeout "$timeout" -- "$build/bin/startup_gtk_floor" \
    >/dev/null 2>&1 || true
fi

# The warm side's cache: one start over HTTP fills it; that start is not
# counted.
warm_home=""
one_start() {
  local side="$1" run="$2" home rc=0
  local poll=("$poll_bin" --timeout "$timeout")
  if [ -n "$shots" ] && [ "$run" = 1 ]; then poll+=(--shot "$shots/$side.ppm"); fi
  local program=()
  case "$side" in
    gtk) program=("$build/bin/startup_gtk_floor") ;;
    gtknogl) program=(env GDK_GL=disable "$build/bin/startup_gtk_floor") ;;
    gtknogl2) program=(env GDK_GL=disable GDK_SCALE=2 "$build/bin/startup_gtk_floor") ;;
    qmlscene) program=(qmlscene "$stage/form.qml") ;;
    chromium) program=(chromium "${chromium_flags[@]}" --app="file://$stage/form.html") ;;
    file) program=("$drovana" -k sample -s "file://$sample/bootstrap.json") ;;
    file2) program=(env GDK_SCALE=2 "$drovana" -k sample -s "file://$sample/bootstrap.json") ;;
    http|warm) program=("$drovana" -k sample -s "http://127.0.0.1:$port/bootstrap.json") ;;
  esac
  if [ "$side" = warm ]; then
    home="$warm_home"
  else
    home="$(fresh_home)"
  fi
  if [ "$side" = chromium ]; then program+=(--user-data-dir="$home/profile"); fi
  xprop -root -remove GDK_VISUALS 2>/dev/null || true
  env $(home_env "$home") "${poll[@]}" -- "${program[@]}" || rc=$?
  if [ "$side" != warm ]; then rm -rf "$home"; fi
  return "$rc"
}

for s in "${active[@]}"; do
  if [ "$s" = warm ]; then
    warm_home="$(fresh_home)"
    if ! env $(home_env "$warm_home") "$poll_bin" --timeout "$timeout" -- \
        "$drovana" -k sample -s "http://127.0.0.1:$port/bootstrap.json" >/dev/null 2>"$work/prime.err"; then
      echo "startup_bench: the start that fills the cache failed:" >&2
      cat "$work/prime.err" >&2
      exit 1
    fi
  fi
done

# Round-robin, so that a slow moment of the machine falls on every side alike.
results="$work/results"
: >"$results"
for i in $(seq 1 "$runs"); do
  for s in "${active[@]}"; do
    if out="$(one_start "$s" "$i" 2>"$work/err")"; then
      echo "$s $out" >>"$results"
      echo "  run $i $s: $out" >&2
    else
      echo "  run $i $s: failed" >&2
      sed 's/^/    /' "$work/err" | tail -n 5 >&2
    fi
  done
done

python3 - "$results" "${active[@]}" <<'PY'
import os, statistics, sys
path, sides = sys.argv[1], sys.argv[2:]
rows = {s: [] for s in sides}
for line in open(path):
    parts = line.split()
    fields = dict(p.split("=", 1) for p in parts[1:])
    rows[parts[0]].append(fields)

label = {
    "gtknogl": "minimal GTK 3 program, no GL (floor)",
    "gtk": "the same, probing OpenGL",
    "gtknogl2": "minimal GTK 3 program, no GL, scale 2",
    "qmlscene": "qmlscene, QML form",
    "chromium": "Chromium app window, HTML form",
    "file": "drovana, sample from file://",
    "file2": "drovana, file://, scale 2",
    "http": "drovana, loopback HTTP, empty cache",
    "warm": "drovana, loopback HTTP, warm cache",
}
med = {}
print()
load = open("/proc/loadavg").read().split()[:3]
print(f"{len(os.sched_getaffinity(0))} cores here, load average {' '.join(load)} at the end of the runs")
print(f"{'side':<38}{'runs':>5}{'first paint ms':>16}{'RSS MB':>9}{'PSS MB':>9}{'procs':>7}")
for s in sides:
    r = rows[s]
    if not r:
        print(f"{label[s]:<38}{0:>5}   (no successful start)")
        continue
    ms = statistics.median(float(f["ms"]) for f in r)
    rss = statistics.median(int(f["rss_kb"]) for f in r) / 1024
    pss = statistics.median(int(f["pss_kb"]) for f in r) / 1024
    procs = statistics.median(int(f["procs"]) for f in r)
    med[s] = (ms, rss)
    print(f"{label[s]:<38}{len(r):>5}{ms:>16.1f}{rss:>9.1f}{pss:>9.1f}{procs:>7g}")

def ratio(a, b, what):
    if a in med and b in med:
        print(f"  {what:<50} time {med[a][0] / med[b][0]:5.2f}x   RSS {med[a][1] / med[b][1]:5.2f}x")

print()
print("Ratios inside this run (medians; below 1 means the first is faster or smaller):")
ratio("file", "gtknogl", "drovana file:// vs the floor (aim: within 2x)")
ratio("http", "gtknogl", "drovana HTTP (empty cache) vs the floor")
ratio("file", "gtk", "drovana file:// vs the GTK program probing OpenGL")
ratio("file", "qmlscene", "drovana file:// vs qmlscene")
ratio("file", "chromium", "drovana file:// vs Chromium")
ratio("warm", "qmlscene", "drovana warm cache vs qmlscene")
ratio("warm", "chromium", "drovana warm cache vs Chromium")
ratio("warm", "file", "drovana warm cache vs file:// (aim: within 1.2x)")
ratio("http", "file", "drovana empty cache vs file://")
ratio("file2", "file", "drovana scale 2 vs scale 1 (aim: time within 1.6x)")
ratio("gtknogl2", "gtknogl", "the floor at scale 2 vs scale 1")
if "file2" in med and "file" in med:
    # Four device pixels to a pixel: each picture of the whole window grows
    # by three times its scale-1 bytes. The runtime keeps two: the drawing
    # surface the scene is painted into and the back buffer the window shows.
    extra = 2 * 640 * 720 * 3 * 4 / (1024 * 1024)
    grown = med["file2"][1] - med["file"][1]
    print(f"  {'drovana scale 2 RSS over scale 1':<50} {grown:+.1f} MB   "
          f"(aim: at most the extra back-buffer pixels, {extra:.1f} MB)")
print()
print("What each side does before its first paint:")
print("  qmlscene: starts Qt, loads the QtQuick modules, compiles the QML, draws")
print("    the scene through OpenGL (Mesa's software rasteriser under Xvfb).")
print("  Chromium: starts a browser (a browser process, a zygote, a renderer, a")
print("    GPU or software-compositing process and utility processes), makes a new")
print("    profile, parses the HTML and CSS, lays out, rasterises and composites;")
print("    RSS counts every process, so shared pages count more than once (see PSS).")
print("  drovana: starts the runtime (GTK window, its display opened without")
print("    GTK's OpenGL probe; V8 with its native object),")
print("    reads the bootstrap, loads and runs the framework script and the")
print("    application, builds the form's scene graph, styles it with CSS and")
print("    paints it with Cairo; over HTTP it also fills or reads the cache database.")
PY
