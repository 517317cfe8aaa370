#!/usr/bin/env bash
# Long-use benchmark: the sample application (examples/sample/, from
# file://) played through the sample's loop for a few minutes beside the
# minimal GTK 3 program of the start-up benchmark (bench/startup_gtk_floor.cpp,
# with GDK_GL=disable as the runtime's launcher opens its display), which gets
# the same input at the same pace, in one run under one Xvfb and one private
# session bus (dbus-run-session).
#
# bench/sample_loop_use.py plays the loop (Press me five times, About and OK,
# a name and a password typed and Sign, Back up and the answer, three wheel
# turns over the list; each click, typed word, answer and wheel turn is one
# action) and reads the memory and descriptors of the side's processes
# after the first minute, at the end of the loop, and after a quiet spell.
# The table shows, per side, the medians over the runs of: the resident
# memory's growth per 1,000 actions after the first minute (aim for the
# sample: at most 0.5 MB), the growth that is left after the quiet spell
# (against the same first-minute level), the anonymous memory
# (smaps_rollup) left after the quiet spell, per 1,000 actions against its
# level after a pause as long as the quiet spell at the first minute's end
# (aim for the sample: at most 0.25 MB; the resident
# set also counts the script engine's code pages, file-backed and shared,
# which grow as functions tier up and then stop), the descriptors after the
# first minute and at the end, and what the quiet spell gave back. (The
# proportional set sizes are printed with each run; they move with what
# other processes of the machine share, so the table leaves them out.)
# The loop writes about ten new texts a round; the runtime's cache of
# shaped texts keeps those the last minute used, so it is at its level by
# the end of the first minute and the default counts what follows
# (`--warmup 330 --seconds 630` counts nearly twice as many actions).
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target startup_gtk_floor drovana BFrameworkLib drovanaWinRTLib
#   bash bench/sample_loop_bench.sh --build build-release [-n 3] [--seconds 240] [--idle 20] \
#     [--backups no|yes|both]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=3
seconds=240
warmup=60
idle=20
backups=both
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --idle) idle="$2"; shift 2 ;;
    --backups) backups="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bash bench/sample_loop_bench.sh [-n RUNS] [--seconds S] [--warmup S] [--idle S]" \
            "[--backups no|yes|both] [--build DIR]" >&2; exit 64 ;;
  esac
done
for f in bin/startup_gtk_floor bin/drovana bin/libBFrameworkLib.so bin/libdrovanaWinRTLib.so; do
  if [ ! -e "$build/$f" ]; then echo "sample_loop_bench: $build/$f is missing (see the head of this script)" >&2; exit 1; fi
done
if ! command -v xdotool >/dev/null; then
  echo "sample_loop_bench: xdotool is missing (bash scripts/install-deps.sh)" >&2
  exit 1
fi

if [ -z "${SAMPLE_LOOP_BENCH_XVFB:-}" ]; then
  export SAMPLE_LOOP_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" -n "$runs" --seconds "$seconds" --warmup "$warmup" --idle "$idle" \
    --backups "$backups" --build "$build"
fi

work="$(mktemp -d -t sample-loop-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# A fresh home for each run, with the documents folder the guest book
# writes into.
with_home() {
  local h
  h="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime" "$h/Documents"
  chmod 700 "$h/runtime"
  env HOME="$h" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" XDG_CACHE_HOME="$h/cache" \
    XDG_RUNTIME_DIR="$h/runtime" XDG_DOCUMENTS_DIR="$h/Documents" "$@"
  rm -rf "$h"
}

program() {
  case "$1" in
    gtk) echo "env GDK_GL=disable $build/bin/startup_gtk_floor" ;;
    sample) echo "$build/bin/drovana -k sample -s file://$root/examples/sample/bootstrap.json" ;;
  esac
}

results="$work/results"
: >"$results"
for i in $(seq 1 "$runs"); do
  for side in gtk sample; do
    read -r -a prog <<<"$(program "$side")"
    if out="$(with_home /usr/bin/python3 "$here/sample_loop_use.py" "$seconds" "$warmup" "$idle" "$backups" -- \
                "${prog[@]}" 2>"$work/err")"; then
      echo "$side $out" >>"$results"; echo "  run $i $side: $out" >&2
    else
      echo "  run $i $side: failed" >&2; tail -n 3 "$work/err" >&2
    fi
  done
done

python3 - "$results" "$seconds" "$warmup" "$idle" "$backups" <<'PY'
import os, statistics, sys
path, seconds, warmup, idle, backups = sys.argv[1:]
rows = {}
for line in open(path):
    side, *fields = line.split()
    rows.setdefault(side, []).append({k: int(v) for k, v in (f.split("=", 1) for f in fields)})

def per_k(r, a, b):
    return (r[b] - r[a]) / 1024 / max(r["actions"], 1) * 1000

load = open("/proc/loadavg").read().split()[:3]
print(f"\n{len(os.sched_getaffinity(0))} cores here, load average {' '.join(load)} at the end of the runs")
print(f"{seconds} s of the loop per run (back-ups answered: {backups}); growth counted after the first {warmup} s;"
      f" then {idle} s quiet")
print(f"{'side':<36}{'runs':>5}{'actions':>9}{'RSS MB/1000':>13}{'kept MB/1000':>14}{'anon kept MB/1000':>19}"
      f"{'fds then':>10}{'fds end':>9}{'RSS MB end':>12}{'given back MB':>15}")
label = {"gtk": "minimal GTK 3 program, same input", "sample": "drovana, examples/sample/ (file://)"}
med = {}
anon = {}
for side in ("gtk", "sample"):
    r = rows.get(side, [])
    if not r:
        print(f"{label[side]:<36}{0:>5}   (no successful run)")
        continue
    m = lambda f: statistics.median(f(x) for x in r)
    med[side] = m(lambda x: per_k(x, "rss0_kb", "rss1_kb"))
    anon[side] = m(lambda x: per_k(x, "anon_quiet0_kb", "anon_idle_kb"))
    print(f"{label[side]:<36}{len(r):>5}{m(lambda x: x['actions']):>9.0f}{med[side]:>13.2f}"
          f"{m(lambda x: per_k(x, 'rss0_kb', 'rss_idle_kb')):>14.2f}{anon[side]:>19.2f}{m(lambda x: x['fds0']):>10.0f}"
          f"{m(lambda x: x['fds1']):>9.0f}{m(lambda x: x['rss1_kb'] / 1024):>12.1f}"
          f"{m(lambda x: (x['rss1_kb'] - x['rss_idle_kb']) / 1024):>15.1f}")
print()
if "sample" in med:
    print(f"  drovana's growth per 1,000 actions: {med['sample']:.2f} MB (aim: at most 0.5 MB)")
    print(f"  drovana's anonymous memory kept after the quiet spell per 1,000 actions: {anon['sample']:.2f} MB"
          f" (aim: at most 0.25 MB)")
if "sample" in med and "gtk" in med:
    print(f"  beside the GTK program's: {med['sample'] - med['gtk']:+.2f} MB per 1,000 actions"
          f" ({anon['sample'] - anon['gtk']:+.2f} MB anonymous kept)")
PY
