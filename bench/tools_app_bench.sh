#!/usr/bin/env bash
# Whole-application benchmark: the second sample (examples/tools/) beside the
# same small application written as a web page (bench/tools_app/app.html) in
# a Chromium app window, and a minimal GTK 3 program's start (as it is, and
# with GDK_GL=disable: without GTK's OpenGL probe at display open, as the
# runtime's launcher opens its display), in one run under one Xvfb:
#
#   start     the time from process start to the first painted form (a 16x16
#             block of the header's colour shows), and the proportional set
#             size of the side's processes then, by bench/startup_poll.cpp
#   minute    the memory of the program's processes after one minute of
#             scripted use, and the CPU time (user + system) they used in it,
#             by bench/tools_app_use.py: "Run report" every five seconds, one
#             slide to the second page (whose web view shows the
#             application's own page, answering the runtime's question
#             before a local page opens) and back, one picture and one export
#             of the form (the page encodes its chart instead: a page cannot
#             write files unasked). The memory figure is the proportional set
#             size summed over every process of the side (the runtime with
#             the browser engine's processes of its web view; Chromium with
#             its zygotes, GPU, network, utility and renderer processes), so
#             pages that several of them share count once; the resident sets'
#             sum, which counts them in each, is shown beside it, and a
#             table splits the PSS by process name. The CPU time is shown
#             from the program's start to the end of the use, and for the
#             minute of use alone, which the last table splits by process
#             name (processes that start or end in the minute included).
#
# Every side runs in one private session bus (dbus-run-session), as every
# desktop session has one, with the accessibility bus and its registry
# started before the runs as a desktop starts them: without one, GTK programs that ask for the
# bus (the runtime's tray icon does) make GLib launch one with dbus-launch
# while they start.
#
# Runs go round-robin over the sides, N per side; the table shows medians and
# the ratios inside this run.
#
#   bash scripts/install-bench-deps.sh      # Chromium, once
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target startup_poll startup_gtk_floor drovana BFrameworkLib drovanaWinRTLib \
#     drovanawebkit tools_register
#   bash bench/tools_app_bench.sh --build build-release [-n 3] [--seconds 60]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=3
seconds=60
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bash bench/tools_app_bench.sh [-n RUNS] [--seconds S] [--build DIR]" >&2; exit 64 ;;
  esac
done
for f in bin/startup_poll bin/startup_gtk_floor bin/drovana bin/libBFrameworkLib.so bin/drovana-tools-register; do
  if [ ! -e "$build/$f" ]; then echo "tools_app_bench: $build/$f is missing (see the head of this script)" >&2; exit 1; fi
done
if ! command -v chromium >/dev/null; then
  echo "tools_app_bench: chromium is missing (bash scripts/install-bench-deps.sh)" >&2
  exit 1
fi

if [ -z "${TOOLS_BENCH_XVFB:-}" ]; then
  export TOOLS_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" -n "$runs" --seconds "$seconds" --build "$build"
fi
# The accessibility bus and its registry, up before the runs as in a
# desktop session (the first program to ask would otherwise start them).
a11y="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
  sed -n "s/^('\(.*\)',)\$/\1/p")" || true
if [ -z "$a11y" ] || ! gdbus call --address "$a11y" --dest org.a11y.atspi.Registry --object-path /org/a11y/atspi/registry \
    --method org.freedesktop.DBus.Peer.Ping >/dev/null; then
  echo "tools_app_bench: no accessibility bus" >&2
fi

work="$(mktemp -d -t tools-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# A fresh home for each start, so no side finds what an earlier one left;
# Chromium (SIDE chromium) gets a fresh profile in it too, as the last
# argument of the command; the sample's component is registered in it, as
# the run command registers it for the user.
with_home() {
  local side="$1" h
  shift
  h="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime" "$h/Documents"
  chmod 700 "$h/runtime"
  local extra=()
  [ "$side" = chromium ] && extra=(--user-data-dir="$h/profile")
  local in=(env HOME="$h" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" XDG_CACHE_HOME="$h/cache"
            XDG_RUNTIME_DIR="$h/runtime")
  if [ "$side" = tools ]; then "${in[@]}" "$build/bin/drovana-tools-register" >/dev/null; fi
  "${in[@]}" "$@" "${extra[@]}"
}
chromium_flags=(
  --no-first-run --no-default-browser-check --password-store=basic --window-position=0,0
  --window-size=800,640 --test-type --disable-background-networking --disable-component-update
  --disable-sync --disable-domain-reliability --no-pings --disable-breakpad
  --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE localhost"
  # The page calls its frame of the sample's local page (see app.html).
  --allow-file-access-from-files
)
if [ "$(id -u)" = 0 ]; then chromium_flags+=(--no-sandbox); fi

# The program of a side.
program() {
  case "$1" in
    gtk) echo "$build/bin/startup_gtk_floor" ;;
    gtknogl) echo "env GDK_GL=disable $build/bin/startup_gtk_floor" ;;
    chromium) echo "chromium ${chromium_flags[*]} --app=file://$here/tools_app/app.html" ;;
    tools) echo "$build/bin/drovana -k tools -s file://$root/examples/tools/bootstrap.json" ;;
  esac
}
colour() { [[ "$1" = gtk* ]] && echo 2457a6 || echo 1f4e79; }

results="$work/results"
: >"$results"
for i in $(seq 1 "$runs"); do
  for side in gtk gtknogl chromium tools; do
    read -r -a prog <<<"$(program "$side")"
    run=("${prog[@]}")
    wrap=(with_home "$side")
    # GTK caches its GL visuals on the root window; every start pays its own
    # probe, as a start on a fresh display does (see startup_bench.sh).
    xprop -root -remove GDK_VISUALS 2>/dev/null || true
    if out="$("${wrap[@]}" "$build/bin/startup_poll" --color "$(colour "$side")" --timeout 60 -- "${run[@]}" 2>"$work/err")"; then
      echo "$side start $out" >>"$results"; echo "  run $i $side start: $out" >&2
    else
      echo "  run $i $side start: failed" >&2; tail -n 3 "$work/err" >&2
    fi
    [[ "$side" = gtk* ]] && continue
    if out="$("${wrap[@]}" /usr/bin/python3 "$here/tools_app_use.py" "$seconds" -- "${run[@]}" 2>"$work/err")"; then
      echo "$side use $out" >>"$results"; echo "  run $i $side minute: $out" >&2
    else
      echo "  run $i $side minute: failed" >&2; tail -n 3 "$work/err" >&2
    fi
  done
done

python3 - "$results" "$seconds" <<'PY'
import os, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, kind, *fields = line.split()
    rows.setdefault((side, kind), []).append(dict(f.split("=", 1) for f in fields))

def med(side, kind, key, scale=1.0):
    r = rows.get((side, kind), [])
    return statistics.median(float(f[key]) for f in r) / scale if r else None

load = open("/proc/loadavg").read().split()[:3]
print(f"\n{len(os.sched_getaffinity(0))} cores here, load average {' '.join(load)} at the end of the runs")
print(f"{'side':<40}{'first paint ms':>15}{'PSS MB then':>13}{'PSS MB after use':>18}{'RSS MB after use':>18}"
      f"{'CPU ms to end':>15}{'CPU ms in use':>15}")
label = {"gtk": "minimal GTK 3 program (start only)", "gtknogl": "the same, GDK_GL=disable (start only)", "chromium": "Chromium app window, the web page",
         "tools": "drovana, examples/tools/ (file://)"}
fig = {}
for side in ("gtk", "gtknogl", "chromium", "tools"):
    ms = med(side, "start", "ms")
    pss0 = med(side, "start", "pss_kb", 1024)
    pss = med(side, "use", "pss_kb", 1024)
    rss = med(side, "use", "rss_kb", 1024)
    cpu = med(side, "use", "cpu_ms")
    minute = med(side, "use", "minute_cpu_ms")
    fig[side] = (ms, pss, cpu, rss, minute)
    show = lambda v, f: (f % v) if v is not None else "-"
    print(f"{label[side]:<40}{show(ms, '%.1f'):>15}{show(pss0, '%.1f'):>13}{show(pss, '%.1f'):>18}{show(rss, '%.1f'):>18}"
          f"{show(cpu, '%.0f'):>15}{show(minute, '%.0f'):>15}")
print(f"\nRatios inside this run (medians; use = {sys.argv[2]} s of scripted use):")
def ratio(a, b, i, what):
    if fig[a][i] and fig[b][i]:
        print(f"  {what:<48}{fig[a][i] / fig[b][i]:6.2f}x")
ratio("tools", "chromium", 0, "start, drovana vs Chromium (aim: under 0.33x)")
ratio("tools", "gtk", 0, "start, drovana vs the GTK floor (aim: within 1.3x)")
ratio("tools", "gtknogl", 0, "start, drovana vs the GTK floor without GL probe")
ratio("tools", "chromium", 1, "memory (PSS), drovana vs Chromium (aim: under 0.2x)")
ratio("tools", "chromium", 3, "resident sets' sum, drovana vs Chromium")
ratio("tools", "chromium", 2, "CPU time from start to the end of use, drovana vs Chromium")
ratio("tools", "chromium", 4, "CPU time in use, drovana vs Chromium")

# Where the memory after use sits: the PSS summed by process name (the
# runtime's own process holds the browser engine's UI side too).
def by_name(title, key, scale, form):
    print(f"\n{title} (medians; processes of one name summed):")
    for side in ("chromium", "tools"):
        r = [dict(p.split(":") for p in f.get(key, "").split(",") if p) for f in rows.get((side, "use"), [])]
        names = sorted({n for d in r for n in d})
        shown = ", ".join(("%s " + form) % (n, statistics.median(int(d.get(n, 0)) for d in r) / scale) for n in names)
        print(f"  {label[side]:<38}{shown}")
by_name("PSS MB after use by process name", "parts", 1024, "%.1f")
# The CPU of the use by process name ("ended": what ended processes used
# after the last once-a-second look at them; see tools_app_use.py).
by_name("CPU ms in use by process name", "cpu_parts", 1, "%.0f")
PY
