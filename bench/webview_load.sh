#!/usr/bin/env bash
# The web view of quorvan-collect under load: /view/1.png (served from memory
# after its first drawing in a block sequence) with wrk on loopback, the
# service against the simulated logger. Prints requests per second and the
# latency percentiles (median first). wrk is a Debian package; it is installed
# when missing.
# Usage: [WRK_THREADS=N] [LOGGER=answering|held|silent] [TARGET=/view/1.png]
#        bench/webview_load.sh [BIN_DIR] [SECONDS] [CONNECTIONS]
#        (defaults: 1 thread, answering, /view/1.png, build/release/bin, 10, 8).
#        On a 2-core machine one wrk thread leaves the service its core; two
#        threads fight it for the CPU and the tail latency then shows that
#        contention, not the service.
# LOGGER=held: a second poller takes block 1 of every data set first, so the
# service's block-1 requests go unanswered; LOGGER=silent: the logger never
# answers. Either way the service's exchange waits for its time-outs as
# events, and the web view should answer as fast as with a logger that answers
# (use TARGET=/api/state: no page is drawn without a sequence).
set -euo pipefail
bin="$(cd "${1:-build/release/bin}" && pwd)"
seconds="${2:-10}"
connections="${3:-8}"
sim_address=127.0.0.128
web_address=127.0.0.129
web_port=18129
url="http://$web_address:$web_port"
mode="${LOGGER:-answering}"
target="${TARGET:-/view/1.png}"
sim_flags=()
[ "$mode" = silent ] && sim_flags=(--silent)

if ! command -v wrk >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq wrk >/dev/null
fi

work="$(mktemp -d)"
sim_pid="" collect_pid="" rival_pid=""
cleanup() {
  [ -n "$rival_pid" ] && kill "$rival_pid" 2>/dev/null || true
  [ -n "$collect_pid" ] && kill "$collect_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$bin/quorvan-sim" --listen "$sim_address" --counters 30 --duration 300 "${sim_flags[@]}" > "$work/sim.log" 2>&1 &
sim_pid=$!
if [ "$mode" = held ]; then
  # Another poller of the same logger, started first: it takes block 1.
  mkdir "$work/rival"
  (cd "$work/rival" && exec "$bin/quorvan-collect" --logger "$sim_address" --no-archive --duration 290 \
     > "$work/rival.log" 2>&1) &
  rival_pid=$!
  sleep 2
fi
(cd "$work" && exec "$bin/quorvan-collect" --logger "$sim_address" --no-archive --http "$web_address:$web_port" \
   --duration 280 > "$work/collect.log" 2>&1) &
collect_pid=$!

if [ "$mode" != answering ]; then
  sleep 3
  echo "GET $target, logger $mode, $connections connections, ${WRK_THREADS:-1} threads, ${seconds} s:"
  wrk -t"${WRK_THREADS:-1}" -c"$connections" -d"${seconds}s" --latency "$url$target" | tee "$work/wrk.txt"
  p99=$(awk '/^ +99%/ {print $2}' "$work/wrk.txt")
  echo "result: logger $mode, $(awk '/^Requests\/sec/ {print $2}' "$work/wrk.txt") requests/s, 99th percentile $p99"
  exit 0
fi

# The first block sequence ends at second 28 of the service's first minute.
cycles=0
for _ in $(seq 120); do
  cycles=$(curl -s "$url/api/health" | sed -n 's/.*"cycles":\([0-9]*\).*/\1/p' || true)
  [ "${cycles:-0}" -ge 1 ] && break
  sleep 0.5
done
[ "${cycles:-0}" -ge 1 ] || { echo "the service ended no block sequence" >&2; cat "$work/collect.log" >&2; exit 1; }
curl -sf -o /dev/null "$url$target"  # drawn once; from here on served from memory

echo "GET $target, $connections connections, ${WRK_THREADS:-1} threads, ${seconds} s:"
wrk -t"${WRK_THREADS:-1}" -c"$connections" -d"${seconds}s" --latency "$url$target" | tee "$work/wrk.txt"
rps=$(awk '/^Requests\/sec/ {print $2}' "$work/wrk.txt")
median=$(awk '/^ +50%/ {print $2}' "$work/wrk.txt")
echo "result: $rps requests/s, median latency $median"
