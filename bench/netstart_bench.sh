#!/usr/bin/env bash
# Network start benchmark: the two samples (examples/sample/ and
# examples/tools/) started from a server across a slow link, beside a GTK 3 +
# libsoup 3 program that loads the same files (bench/netstart_gtk_peer.c,
# built as netstart_gtk_peer: one SoupSession with keep-alive, asynchronous
# loads in the order the files name each other, a warm start revalidating
# what it holds at once, in parallel), in one run under one Xvfb and one
# session bus, the sides taking turns:
#
#   the link     scripts/delay_forwarder.py between the program and a
#                loopback server of the sample's folder, at round trips of
#                0, 50 and 150 ms (each direction half of it, a new
#                connection one more round trip)
#   http, https  the server: HTTP/1.1 (python's, keep-alive), or for the
#                sample also HTTPS with TLS 1.3 and HTTP/2 (nghttpd) under a
#                certificate authority made for the run, which both sides
#                trust by a file (SSL_CERT_FILE, and the peer's
#                NETSTART_PEER_CA)
#   the proxy    the row "tools-proxy": the tools sample at a server name
#                that only a proxy resolves (squid, no cache, a hosts file of
#                the bench's own; scripts/install-bench-deps.sh installs it),
#                the forwarder's link between the program and the proxy;
#                each side is told the proxy (the runtime by http_proxy, the
#                peer by its PROXY argument). Left out when squid is not
#                installed.
#   cold, warm   each start with an empty cache, then a start from the cache
#                that start left (the server unchanged)
#   first paint  the time from process start to the form's header colour
#                (#2457a6, the tools sample's #1f4e79) in a window, taken by
#                bench/startup_poll.cpp
#   requests,    what the forwarder's log counts for the start (over
#   connections  https, the requests come from nghttpd's log: the forwarder
#                sees only ciphertext)
#   round trips  (first paint at the round trip - first paint at 0 ms) /
#                the round trip, from the medians
#   pings        a start with forms/main.vfdl answered 5 s late (at 0 ms):
#                the window manager's pings (bench/netstart_ping.cpp) sent
#                every 100 ms to the program's windows from its first
#                window on, 50 of them, and those answered within 100 ms
#
# Runs go round-robin over the sides, N per side; the table shows medians
# and ratios inside this run.
#
#   bash scripts/install-bench-deps.sh      # libsoup's headers, once
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target startup_poll netstart_gtk_peer netstart_ping drovana BFrameworkLib drovanaWinRTLib
#   bash bench/netstart_bench.sh --build build-release [-n 3] [--rtts 0,50,150] [--late S] [--schemes http,https]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=3
rtts="0,50,150"
late=5
schemes="http,https"
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    --rtts) rtts="$2"; shift 2 ;;
    --late) late="$2"; shift 2 ;;
    --schemes) schemes="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bash bench/netstart_bench.sh [-n RUNS] [--rtts LIST] [--late S] [--schemes LIST] [--build DIR]" >&2
       exit 64 ;;
  esac
done
if [[ ",$schemes," == *",https,"* ]] && ! command -v nghttpd >/dev/null; then
  echo "netstart_bench: nghttpd is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
for f in bin/startup_poll bin/netstart_gtk_peer bin/netstart_ping bin/drovana bin/libBFrameworkLib.so \
         bin/libdrovanaWinRTLib.so; do
  if [ ! -e "$build/$f" ]; then echo "netstart_bench: $build/$f is missing (see the head of this script)" >&2; exit 1; fi
done

if [ -z "${NETSTART_BENCH_XVFB:-}" ]; then
  export NETSTART_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" -n "$runs" --rtts "$rtts" --late "$late" --schemes "$schemes" --build "$build"
fi

work="$(mktemp -d -t netstart-bench.XXXXXX)"
server_pid=""
tools_server_pid=""
squid_pid=""
tls_pid=""
forwarder_pid=""
cleanup() {
  if [ -n "$forwarder_pid" ]; then kill "$forwarder_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$tools_server_pid" ]; then kill "$tools_server_pid" 2>/dev/null || true; fi
  if [ -n "$squid_pid" ]; then kill "$squid_pid" 2>/dev/null || true; wait "$squid_pid" 2>/dev/null || true; fi
  if [ -n "$tls_pid" ]; then kill "$tls_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A sample's folder over HTTP/1.1 (keep-alive, Last-Modified and 304s).
serve() {
  exec python3 -u -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()
' "$1"
}
serve "$root/examples/sample" >"$work/server.port" 2>"$work/server.log" &
server_pid=$!
serve "$root/examples/tools" >"$work/tools-server.port" 2>"$work/tools-server.log" &
tools_server_pid=$!
# The port a started helper printed as its first line, once it did (a
# loaded machine may take seconds to start python).
first_line() {
  local line=""
  for _ in $(seq 1 600); do
    line="$(head -n 1 "$1" 2>/dev/null || true)"
    [ -n "$line" ] && break
    sleep 0.05
  done
  echo "$line"
}
port="$(first_line "$work/server.port")"
tools_port="$(first_line "$work/tools-server.port")"
if [ -z "$port" ] || [ -z "$tools_port" ]; then echo "netstart_bench: the HTTP server did not start" >&2; exit 1; fi

# The sample's folder over TLS 1.3 and HTTP/2, under a certificate
# authority of this run, for localhost.
tls_port=""
if [[ ",$schemes," == *",https,"* ]]; then
  (
    cd "$work"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
      -subj /CN=NetstartBenchCA -days 2
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
      -subj /CN=localhost
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
      -extfile server.ext
  ) >"$work/openssl.log" 2>&1 || { echo "netstart_bench: openssl failed (see $work/openssl.log)" >&2; exit 1; }
  tls_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  nghttpd -v -a 127.0.0.1 -d "$root/examples/sample" "$tls_port" "$work/server.key" "$work/server.pem" \
    >"$work/tls.log" 2>&1 &
  tls_pid=$!
  for _ in $(seq 1 600); do
    if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$tls_port" \
      2>/dev/null; then break; fi
    sleep 0.05
  done
fi

# The company proxy: squid without a cache, which alone knows the tools
# server's name.
proxy_name="tools.netstart.test"
apps="sample tools"
if command -v squid >/dev/null 2>&1; then
  mkdir -p "$work/squid"
  echo "127.0.0.1 $proxy_name" >"$work/squid/hosts"
  squid_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat >"$work/squid/squid.conf" <<CONF
http_port 127.0.0.1:$squid_port
hosts_file $work/squid/hosts
acl bench src 127.0.0.1
http_access allow bench
http_access deny all
cache deny all
cache_mem 0 MB
access_log none
cache_log $work/squid/cache.log
pid_filename $work/squid/squid.pid
coredump_dir $work/squid
shutdown_lifetime 0 seconds
pinger_enable off
CONF
  # Started as root, squid works as its own user, which must reach its files.
  if [ "$(id -u)" = 0 ]; then
    echo "cache_effective_user proxy" >>"$work/squid/squid.conf"
    chmod 755 "$work"
    chown -R proxy "$work/squid"
  fi
  squid -N -f "$work/squid/squid.conf" 2>>"$work/squid.err" &
  squid_pid=$!
  for _ in $(seq 1 200); do
    if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' \
      "$squid_port" 2>/dev/null; then break; fi
    sleep 0.05
  done
  apps="$apps tools-proxy"
else
  echo "netstart_bench: squid is not installed: no proxy row (scripts/install-bench-deps.sh)" >&2
fi

# Starts the forwarder at the round trip (ms) to the upstream port, with
# extra arguments; sets fport and forwarder_pid; its log goes to $1.
start_forwarder() {
  local log="$1" rtt="$2" upstream="$3"
  shift 3
  : >"$log"
  : >"$work/forwarder.port"
  python3 -u "$root/scripts/delay_forwarder.py" --upstream "127.0.0.1:$upstream" \
    --rtt "$(python3 -c "print($rtt / 1000)")" --log "$log" "$@" >"$work/forwarder.port" 2>>"$work/forwarder.err" &
  forwarder_pid=$!
  fport="$(first_line "$work/forwarder.port")"
  if [ -z "$fport" ]; then echo "netstart_bench: the forwarder did not start" >&2; exit 1; fi
}
stop_forwarder() {
  kill "$forwarder_pid" 2>/dev/null || true
  wait "$forwarder_pid" 2>/dev/null || true
  forwarder_pid=""
}
count_events() {
  python3 -c '
import json, sys
events = [json.loads(l)["event"] for l in open(sys.argv[1]) if l.strip()]
print(events.count("request"), events.count("connect"))
' "$1"
}

fresh_home() {
  local h
  h="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime"
  chmod 700 "$h/runtime"
  echo "$h"
}
# The command line of a side's start of an app over a scheme, for a home
# and the forwarder's port.
side_command() {
  local side="$1" app="$2" scheme="$3" h="$4" base="http://127.0.0.1:$fport/"
  local envs=(env -u no_proxy -u NO_PROXY "HOME=$h" "XDG_CONFIG_HOME=$h/config" "XDG_DATA_HOME=$h/data"
              "XDG_CACHE_HOME=$h/cache" "XDG_RUNTIME_DIR=$h/runtime" GDK_GL=disable)
  if [ "$scheme" = https ]; then
    base="https://localhost:$fport/"
    envs+=("SSL_CERT_FILE=$work/ca.pem" "NETSTART_PEER_CA=$work/ca.pem")
  fi
  case "$side:$app" in
    drovana:sample) echo "${envs[*]} $build/bin/drovana -k sample -s ${base}bootstrap.json" ;;
    drovana:tools) echo "${envs[*]} $build/bin/drovana -k tools -s ${base}bootstrap.json" ;;
    drovana:tools-proxy)
      echo "${envs[*]} http_proxy=http://127.0.0.1:$fport $build/bin/drovana -k tools" \
        "-s http://$proxy_name:$tools_port/bootstrap.json" ;;
    gtk:sample) echo "${envs[*]} $build/bin/netstart_gtk_peer $base $h/cache/peer" ;;
    gtk:tools) echo "${envs[*]} $build/bin/netstart_gtk_peer $base $h/cache/peer 1f4e79" ;;
    gtk:tools-proxy)
      echo "${envs[*]} $build/bin/netstart_gtk_peer http://$proxy_name:$tools_port/ $h/cache/peer 1f4e79" \
        "http://127.0.0.1:$fport" ;;
  esac
}
# Where an app's forwarder leads over a scheme, and the colour its form's
# header shows.
upstream_of() {
  case "$1:$2" in
    sample:http) echo "$port" ;;
    sample:https) echo "$tls_port" ;;
    tools:http) echo "$tools_port" ;;
    tools-proxy:http) echo "$squid_port" ;;
  esac
}
colour_of() { if [ "$1" = sample ]; then echo 2457a6; else echo 1f4e79; fi; }
# What the HTTP/2 server logged so far, in lines; and the requests it took
# after that line.
tls_lines() { wc -l <"$work/tls.log"; }
tls_requests_since() { tail -n "+$(($1 + 1))" "$work/tls.log" | grep -c ':path: ' || true; }

results="$work/results.tsv"
: >"$results"
IFS=',' read -r -a rtt_list <<<"$rtts"
IFS=',' read -r -a scheme_list <<<"$schemes"
for run in $(seq 1 "$runs"); do
  for app in $apps; do
    for scheme in "${scheme_list[@]}"; do
      # Only the sample has a server over HTTPS.
      if [ "$scheme" = https ] && [ "$app" != sample ]; then continue; fi
      for rtt in "${rtt_list[@]}"; do
        for side in drovana gtk; do
          h="$(fresh_home)"
          for temp in cold warm; do
            # The warm start goes to the address the cold one used: the cache
            # knows its files by their whole address, the port included.
            upstream="$(upstream_of "$app" "$scheme")"
            if [ "$temp" = warm ]; then start_forwarder "$work/link.log" "$rtt" "$upstream" --port "$fport"
            else start_forwarder "$work/link.log" "$rtt" "$upstream"; fi
            if [ "$scheme" = https ]; then before="$(tls_lines)"; fi
            # shellcheck disable=SC2046
            line="$("$build/bin/startup_poll" --color "$(colour_of "$app")" --timeout 60 -- \
              $(side_command "$side" "$app" "$scheme" "$h") || true)"
            stop_forwarder
            ms="$(sed -n 's/.*ms=\([0-9.]*\).*/\1/p' <<<"$line")"
            read -r requests connections < <(count_events "$work/link.log")
            if [ "$scheme" = https ]; then requests="$(tls_requests_since "$before")"; fi
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$side" "$app" "$scheme" "$temp" "$rtt" "$run" \
              "${ms:--1}" "$requests" "$connections" >>"$results"
          done
          rm -rf "$h"
        done
      done
    done
  done
  # One file late: the pings answered while the start waits for it.
  for side in drovana gtk; do
    h="$(fresh_home)"
    start_forwarder "$work/late.log" 0 "$port" --late "forms/main.vfdl=$late"
    # shellcheck disable=SC2046
    $(side_command "$side" sample http "$h") >"$work/late.out" 2>&1 &
    pid=$!
    pings="$("$build/bin/netstart_ping" --pid "$pid" --count 50 --interval 100 --bound 100 || true)"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    stop_forwarder
    sent="$(sed -n 's/.*pings=\([0-9]*\).*/\1/p' <<<"$pings")"
    answered="$(sed -n 's/.*answered=\([0-9]*\).*/\1/p' <<<"$pings")"
    printf '%s\tsample\thttp\tlate\t0\t%s\t-1\t%s\t%s\n' "$side" "$run" "${sent:-0}" "${answered:-0}" >>"$results"
    rm -rf "$h"
  done
done

python3 - "$results" <<'PY'
import statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
def med(values):
    values = [v for v in values if v >= 0]
    return statistics.median(values) if values else float("nan")
starts = {}
late = {}
groups = []
for side, app, scheme, temp, rtt, run, ms, a, b in rows:
    if temp == "late":
        late.setdefault(side, []).append((int(a), int(b)))
    else:
        if (app, scheme) not in groups:
            groups.append((app, scheme))
        starts.setdefault((side, app, scheme, temp, int(rtt)), []).append((float(ms), int(a), int(b)))
rtts = sorted({k[4] for k in starts})
print("app         scheme start  rtt ms | first paint ms: runtime / gtk+soup (ratio) | round trips: runtime / gtk "
      "| requests | connections")
for app, scheme in groups:
    for temp in ("cold", "warm"):
        for rtt in rtts:
            cells = {}
            for side in ("drovana", "gtk"):
                got = starts.get((side, app, scheme, temp, rtt), [])
                base = starts.get((side, app, scheme, temp, rtts[0]), [])
                paint = med([g[0] for g in got])
                trips = (paint - med([g[0] for g in base])) / rtt if rtt else 0.0
                cells[side] = (paint, trips, med([g[1] for g in got]), med([g[2] for g in got]))
            d, g = cells["drovana"], cells["gtk"]
            print(f"{app:11} {scheme:6} {temp:5} {rtt:5}  | {d[0]:8.0f} / {g[0]:8.0f} ({d[0] / g[0]:.2f}) | "
                  f"{d[1]:5.1f} / {g[1]:5.1f} | {d[2]:.0f} / {g[2]:.0f} | {d[3]:.0f} / {g[3]:.0f}")
for side in ("drovana", "gtk"):
    got = late.get(side, [])
    print(f"pings answered within 100 ms while forms/main.vfdl is late, {side}: "
          f"{med([a[1] for a in got]):.0f} of {med([a[0] for a in got]):.0f} (median of {len(got)} runs)")
PY
