#!/usr/bin/env bash
# Motion benchmark: what a user sees move, side by side in one run on one
# private Xvfb under openbox (a window manager carries out the resizes, as
# on a desktop) and one private session bus, the sides taking turns:
#
#   repaint at a new size   the sample application (examples/sample/, from
#                           file://) beside bench/motion_gtk_peer.cpp (built
#                           as motion_gtk_peer), an undecorated GTK 3 window
#                           of the same size and look: 20 resizes asked of
#                           the window manager 0.3 s after the last, 5 after
#                           1.5 s at rest (the first size of a drag), and 3
#                           maximises per run, the time from the request to
#                           the window showing what it paints at the new
#                           size (bench/motion_use.py)
#   random resizes          the sample beside motion_gtk_peer --centred
#                           (laid out by its size as the sample is): 1,000
#                           sizes at random (the same on both sides), each
#                           asked once the window manager gave the last;
#                           every 20th watched to a frame laid out for it
#                           (the centred card in its place): median,
#                           90th percentile, worst, how many over 4 times
#                           GTK's median, and moments that showed black
#   memory, grow and return the sample beside motion_gtk_peer: anonymous
#                           memory at the first size, then after growing
#                           to 1600 x 1200 and back (a moment after the
#                           sizes rest), what stays in pictures of the
#                           window's size
#   a burst of resizes      a form that lays itself out by its size (a
#                           marker kept near the right edge): the runtime
#                           on bench/motion_app/resize.vadl.js beside
#                           motion_gtk_peer --edge; 50 sizes asked one right
#                           after the other (each as soon as the last one
#                           shows laid out), as a quick drag asks them: the
#                           median and the worst time to painted
#   animation frames        a box moved one step in every animation frame,
#                           each frame asking for the next in its callback:
#                           the runtime on bench/motion_app/ beside
#                           motion_gtk_peer --animate (the window's frame
#                           clock): frames per second, processor time and
#                           the threads' wake-ups, shown, covered by a
#                           window of the screen's size, and minimised
#
# Runs go round-robin over the sides, N per side; the table shows medians
# and ratios inside this run.
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target motion_gtk_peer drovana BFrameworkLib drovanaWinRTLib
#   bash bench/motion_bench.sh --build build-release [-n 3] [--rounds 20] [--seconds 5]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=3
rounds=20
seconds=5
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bash bench/motion_bench.sh [-n RUNS] [--rounds N] [--seconds S] [--build DIR]" >&2; exit 64 ;;
  esac
done
for f in bin/motion_gtk_peer bin/drovana bin/libBFrameworkLib.so bin/libdrovanaWinRTLib.so; do
  if [ ! -e "$build/$f" ]; then echo "motion_bench: $build/$f is missing (see the head of this script)" >&2; exit 1; fi
done
if ! command -v openbox >/dev/null; then
  echo "motion_bench: openbox is missing" >&2
  exit 1
fi

if [ -z "${MOTION_BENCH_XVFB:-}" ]; then
  export MOTION_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" -n "$runs" --rounds "$rounds" --seconds "$seconds" --build "$build"
fi

work="$(mktemp -d -t motion-bench.XXXXXX)"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
# The window manager owns the screen before the first side starts.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

cat >"$work/bootstrap.json" <<JSON
{"version": "1.0", "runtime": {"screen": [{"type": "desktop", "id": "desktop"}],
 "vadl": [{"launch": "file://$root/bench/motion_app/motion.vadl.js"}],
 "framework": ["file://$root/examples/sample/framework/framework.js"]}}
JSON

sed "s|motion_app/motion.vadl.js|motion_app/resize.vadl.js|" "$work/bootstrap.json" >"$work/bootstrap-resize.json"

# A fresh home for each run.
with_home() {
  local h
  h="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime" "$h/Documents"
  chmod 700 "$h/runtime"
  env HOME="$h" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" XDG_CACHE_HOME="$h/cache" \
    XDG_RUNTIME_DIR="$h/runtime" XDG_DOCUMENTS_DIR="$h/Documents" GDK_GL=disable "$@"
  rm -rf "$h"
}

side() {
  case "$1" in
    gtk) echo "resize $rounds -- $build/bin/motion_gtk_peer" ;;
    sample) echo "resize $rounds -- $build/bin/drovana -k sample -s file://$root/examples/sample/bootstrap.json" ;;
    gtkrandom) echo "random 1000 --centred -- $build/bin/motion_gtk_peer --centred" ;;
    samplerandom) echo "random 1000 --centred -- $build/bin/drovana -k sample -s file://$root/examples/sample/bootstrap.json" ;;
    gtkmemory) echo "memory 0 -- $build/bin/motion_gtk_peer" ;;
    samplememory) echo "memory 0 -- $build/bin/drovana -k sample -s file://$root/examples/sample/bootstrap.json" ;;
    gtkburst) echo "burst 50 -- $build/bin/motion_gtk_peer --edge" ;;
    sampleburst) echo "burst 50 -- $build/bin/drovana -k motionresize -s file://$work/bootstrap-resize.json" ;;
    gtkanim) echo "animate $seconds -- $build/bin/motion_gtk_peer --animate" ;;
    anim) echo "animate $seconds -- $build/bin/drovana -k motionbench -s file://$work/bootstrap.json" ;;
    gtkcovered) echo "covered $seconds -- $build/bin/motion_gtk_peer --animate" ;;
    animcovered) echo "covered $seconds -- $build/bin/drovana -k motionbench -s file://$work/bootstrap.json" ;;
    gtkminimised) echo "minimised $seconds -- $build/bin/motion_gtk_peer --animate" ;;
    animminimised) echo "minimised $seconds -- $build/bin/drovana -k motionbench -s file://$work/bootstrap.json" ;;
  esac
}

results="$work/results"
: >"$results"
for i in $(seq 1 "$runs"); do
  for s in gtk sample gtkrandom samplerandom gtkmemory samplememory gtkburst sampleburst gtkanim anim gtkcovered animcovered gtkminimised animminimised; do
    read -r -a args <<<"$(side "$s")"
    if out="$(with_home /usr/bin/python3 "$here/motion_use.py" "${args[@]}" 2>"$work/err")"; then
      echo "$s $out" >>"$results"; echo "  run $i $s: $out" >&2
    else
      echo "  run $i $s: failed" >&2; tail -n 3 "$work/err" >&2
    fi
  done
done

python3 - "$results" <<'PY'
import math, os, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, *fields = line.split()
    rows.setdefault(side, []).append(dict(f.split("=", 1) for f in fields))

def series(side, key):
    out = []
    for r in rows.get(side, []):
        out.append([float(v) for v in r[key].split(",") if v])
    return out

load = open("/proc/loadavg").read().split()[:3]
print(f"\n{len(os.sched_getaffinity(0))} cores here, load average {' '.join(load)} at the end of the runs")
print(f"{'repaint at a new size (ms)':<44}{'runs':>5}{'median':>9}{'worst':>9}{'missed':>8}{'median per run':>24}")
med = {}
for key, label, sides in (("resize_ms", "resize", ("gtk", "sample")),
                         ("rested_ms", "resize after a rest", ("gtk", "sample")),
                         ("maximise_ms", "maximise", ("gtk", "sample")),
                         ("burst_ms", "burst of 50", ("gtkburst", "sampleburst"))):
    gtk, sample = sides
    ours = "the sample" if sample == "sample" else "drovana, bench/motion_app/"
    for side, name in ((gtk, "GTK 3 window, same look"), (sample, ours)):
        runs = series(side, key)
        if not runs:
            print(f"  {label + ', ' + name:<42}{0:>5}   (no successful run)")
            continue
        seen = [t for r in runs for t in r if not math.isnan(t)]
        missed = sum(1 for r in runs for t in r if math.isnan(t))
        per = [statistics.median([t for t in r if not math.isnan(t)] or [float('nan')]) for r in runs]
        med[(key, side)] = statistics.median(seen) if seen else float("nan")
        print(f"  {label + ', ' + name:<42}{len(runs):>5}{med[(key, side)]:>9.1f}{max(seen) if seen else float('nan'):>9.1f}"
              f"{missed:>8}{' '.join('%.1f' % p for p in per):>24}")
    if (key, gtk) in med and (key, sample) in med:
        print(f"  {label}: drovana / GTK = {med[(key, sample)] / med[(key, gtk)]:.2f} (aim: at most 2)")
    if key == "burst_ms" and (key, gtk) in med:
        worst = [max([t for t in r if not math.isnan(t)] or [float("nan")]) for r in series(sample, key)]
        slow = sum(1 for r in series(sample, key) for t in r if not math.isnan(t) and t > 4 * med[(key, gtk)])
        print(f"  burst: {slow} moments over 4 times GTK's median; worst per run "
              f"{' '.join('%.1f' % w for w in worst)}")
print(f"\n{'1,000 random resizes, 50 watched (ms)':<44}{'runs':>5}{'median':>9}{'90th':>8}{'worst':>8}"
      f"{'missed':>8}{'over 4x':>9}{'black':>7}")
rand = {}
for side, name in (("gtkrandom", "GTK 3 window, same look"), ("samplerandom", "the sample")):
    runs = series(side, "random_ms")
    if not runs:
        print(f"  {name:<42}{0:>5}   (no successful run)")
        continue
    seen = sorted(t for r in runs for t in r if not math.isnan(t))
    missed = sum(1 for r in runs for t in r if math.isnan(t))
    black = sum(int(r.get("black", 0)) for r in rows[side])
    rand[side] = seen
    p90 = seen[min(len(seen) - 1, int(0.9 * len(seen)))] if seen else float("nan")
    gtk_med = statistics.median(rand["gtkrandom"]) if rand.get("gtkrandom") else float("nan")
    over = sum(1 for t in seen if t > 4 * gtk_med) + missed
    over_of = f"{over}/{len(seen) + missed}"
    print(f"  {name:<42}{len(runs):>5}{statistics.median(seen) if seen else float('nan'):>9.1f}{p90:>8.1f}"
          f"{seen[-1] if seen else float('nan'):>8.1f}{missed:>8}{over_of:>9}{black:>7}")
if rand.get("gtkrandom") and rand.get("samplerandom"):
    print(f"  random: the sample / GTK = "
          f"{statistics.median(rand['samplerandom']) / statistics.median(rand['gtkrandom']):.2f}"
          f" (aim: every watched size within 4 times GTK's median, never black)")
print(f"\n{'memory, grown to 1600x1200 and back':<44}{'runs':>5}{'before MB':>11}{'after MB':>10}{'held, pictures':>16}")
for side, name in (("gtkmemory", "GTK 3 window, same look"), ("samplememory", "the sample")):
    r = rows.get(side, [])
    if not r:
        print(f"  {name:<42}{0:>5}   (no successful run)")
        continue
    before = statistics.median(float(x["anon_before_kb"]) for x in r)
    after = statistics.median(float(x["anon_after_kb"]) for x in r)
    held = statistics.median((float(x["anon_after_kb"]) - float(x["anon_before_kb"])) / float(x["buffer_kb"]) for x in r)
    print(f"  {name:<42}{len(r):>5}{before / 1024:>11.1f}{after / 1024:>10.1f}{held:>16.2f}")
print("  (held: anonymous memory after less before, in 32-bit pictures of the first size; aim: within half of one)")
print(f"\n{'animation, one step per frame':<44}{'runs':>5}{'frames/s':>10}{'CPU %':>8}{'wake-ups/s':>12}")
for how, gtk, ours in (("shown", "gtkanim", "anim"), ("covered", "gtkcovered", "animcovered"),
                       ("minimised", "gtkminimised", "animminimised")):
    fps, cpu, woken = {}, {}, {}
    for side, name in ((gtk, "GTK 3 frame clock"), (ours, "drovana, bench/motion_app/")):
        r = rows.get(side, [])
        if not r:
            print(f"  {how + ', ' + name:<42}{0:>5}   (no successful run)")
            continue
        fps[side] = statistics.median(float(x["fps"]) for x in r)
        cpu[side] = statistics.median(float(x["cpu"]) for x in r)
        woken[side] = statistics.median(float(x.get("wakeups", "nan")) for x in r)
        print(f"  {how + ', ' + name:<42}{len(r):>5}{fps[side]:>10.1f}{cpu[side]:>8.1f}{woken[side]:>12.0f}")
    if gtk in cpu and ours in cpu:
        ratio = f"{cpu[ours] / cpu[gtk]:.2f}" if cpu[gtk] > 0 else "-"
        wratio = f"{woken[ours] / woken[gtk]:.2f}" if woken[gtk] > 0 else "-"
        print(f"  {how}: drovana's CPU / GTK's = {ratio} (aim: at most 2), wake-ups {wratio},"
              f" frames {fps[ours]:.0f}/s against {fps[gtk]:.0f}/s")
PY
