#!/usr/bin/env bash
# The monitor process against the simulated logger on 127.0.0.44:
#   start-up  exec to the first drawn view. The first block-1 request goes out
#             one second after the start-up timer has begun the first view, so
#             (first request - 1000 ms) is when that drawing began; the drawing
#             itself is measured by quorvan-bench-startup / quorvan-bench-views.
#   memory    resident set (VmRSS) and its peak (VmHWM) after a whole minute
#             cycle: block 1, the 30 data blocks and the second-28 redraw.
# Usage: bench/monitor_footprint.sh [BIN_DIR]   (default build/release/bin)
set -euo pipefail
bin="$(cd "${1:-build/release/bin}" && pwd)"
address=127.0.0.44
work="$(mktemp -d)"
sim_pid="" monitor_pid=""
cleanup() {
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

now_ms() { date +%s%3N; }

"$bin/quorvan-sim" --listen "$address" --verbose --duration 120 > "$work/sim.log" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/sim.log" ] && break; sleep 0.1; done

printf '%s\r\n' "$address" > "$work/RozaruVarudaz.dat"
start=$(now_ms)
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$bin/quorvan-monitor" 2> "$work/monitor.err") &
monitor_pid=$!

# The first request of the monitor.
first=""
for _ in $(seq 500); do
  if grep -q 'block 1:' "$work/sim.log"; then first=$(now_ms); break; fi
  sleep 0.01
done
[ -n "$first" ] || { echo "the monitor sent no request" >&2; exit 1; }
echo "start-up to the first view begun: $((first - start - 1000)) ms (exec to first request: $((first - start)) ms)"

# A whole minute cycle: block 1 was answered at once, so the second-28 redraw
# is about 29 s after start-up.
sleep 32
grep -E '^(VmRSS|VmHWM)' "/proc/$monitor_pid/status" | sed 's/^/monitor /'
echo "requests answered: $(grep -c 'bytes' "$work/sim.log")"
