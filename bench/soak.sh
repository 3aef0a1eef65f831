#!/usr/bin/env bash
# Soak: the monitor (and the service quorvan-collect, where it is built) against
# quorvan-sim with every fault kind switched on, for a number of minutes.
#
#   bench/soak.sh [MINUTES] [BUILD_DIR]        (default 20 minutes, build/release)
#
# The simulators serve fixed blocks 2..21 from a snapshot, so what arrives can
# be checked against it:
# - every 20 seconds quorvan-render polls a faulty simulator with the monitor's own
#   exchange (resends included) and draws pages 1..7, whose traces must equal
#   those drawn from the snapshot itself (those pages read blocks 2..21 only);
#   a poll in which some block got no good reply at all (a dropped answer, or
#   bad replies past the resends) is counted as incomplete, not compared;
# - where the monitor (or the service) keeps an archive, its days, months,
#   samples and inverters must equal the archive of a fault-free run over the
#   same snapshot, read with quorvan-archive.
# Reports resident memory at start and end and the block sequences completed.
# Loopback only: 127.0.0.81..85. No display needed (Qt's offscreen platform).
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-20}
build=${2:-build/release}
bin=$(realpath "$build/bin")
snapshot=$(realpath fuzz/snapshot-corpus/sim-12-counters-june)
work=$(mktemp -d /tmp/quorvan-soak.XXXXXX)
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
faults=(--drop 0.05 --corrupt 0.05 --truncate 0.05 --wrong-block 0.05 --delay 30)
# The renderer's polls see every fault kind less often, so that more of them
# get all 20 blocks (a dropped or wrong-block answer leaves its block out).
render_faults=(--drop 0.02 --corrupt 0.02 --truncate 0.02 --wrong-block 0.02 --delay 30)
seconds=$((minutes * 60))
pids=()
failed=0

for program in quorvan-monitor quorvan-sim quorvan-render; do
  [ -x "$bin/$program" ] || { echo "soak: $bin/$program is missing; build first" >&2; exit 1; }
done
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A program that reads its own command line answers --version at once; an
# older monitor would open its window instead.
understands() { timeout 5 "$@" --version >/dev/null 2>&1; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo "-"; }
start_sim() {  # ADDRESS LOG [options...]
  local address=$1 log=$2
  shift 2
  "$bin/quorvan-sim" --listen "$address" --snapshot "$snapshot" --seed 5 --verbose "$@" >"$log" 2>&1 &
  pids+=($!)
}
# Block sequences that ran to block 31 after a block-1 answer, from a
# simulator's request log.
sequences() { awk '/ block 1: 9 bytes/ {s = 1} / block 31: / {if (s) {n++; s = 0}} END {print n + 0}' "$1"; }
# Whether every block 2..21 got a good reply to its last request in the log
# lines after line $2 ("ADDRESS block B: 205 bytes [after D ms]").
all_blocks_good() {
  tail -n +"$(($2 + 1))" "$1" | awk '$2 == "block" {b = $3 + 0; good[b] = ($4 == "205" && $0 !~ /\(/)}
    END {for (b = 2; b <= 21; b++) if (!good[b]) exit 1}'
}
# The program's archive argument, if it keeps one.
archive_args() {  # PROGRAM FILE
  if understands "$bin/$1"; then echo "--archive $2"; fi
}

echo "soak: $minutes minutes in $work"
start_sim 127.0.0.81 "$work/sim-monitor.log" "${faults[@]}"
start_sim 127.0.0.83 "$work/sim-render.log" "${render_faults[@]}"
mkdir -p "$work/monitor"
printf '127.0.0.81\r\n' >"$work/monitor/RozaruVarudaz.dat"
monitor_archive=$(archive_args quorvan-monitor "$work/monitor.sqlite")
(cd "$work/monitor" && exec "$bin/quorvan-monitor" $monitor_archive >"$work/monitor.log" 2>&1) &
monitor=$!
pids+=($monitor)
collect=""
if [ -x "$bin/quorvan-collect" ]; then
  start_sim 127.0.0.82 "$work/sim-collect.log" "${faults[@]}"
  mkdir -p "$work/collect"
  (cd "$work/collect" && exec "$bin/quorvan-collect" --logger 127.0.0.82 --archive "$work/collect.sqlite" \
      >"$work/collect.log" 2>&1) &
  collect=$!
  pids+=($collect)
fi

# The pages as the snapshot itself draws them.
for view in 1 2 3 4 5 6 7; do
  "$bin/quorvan-render" --snapshot "$snapshot" --view "$view" --out "$work/ref.png" \
    --trace "$work/ref-$view.jsonl" || { echo "soak: reference page $view failed" >&2; exit 1; }
done

sleep 10
monitor_rss_start=$(rss_kb "$monitor")
collect_rss_start=$([ -n "$collect" ] && rss_kb "$collect")
polls=0 incomplete=0 mismatches=0
deadline=$((SECONDS + seconds - 10))
while [ $SECONDS -lt $deadline ]; do
  kill -0 "$monitor" 2>/dev/null || { echo "soak: the monitor ended early" >&2; failed=1; break; }
  if [ -n "$collect" ] && ! kill -0 "$collect" 2>/dev/null; then
    echo "soak: quorvan-collect ended early" >&2; failed=1; break
  fi
  before=$(wc -l <"$work/sim-render.log")
  if ! "$bin/quorvan-render" --logger 127.0.0.83 --all --out-dir "$work/polled" \
       --trace "$work/polled.jsonl" >/dev/null 2>"$work/render.err"; then
    echo "soak: poll failed: $(head -1 "$work/render.err")"
    failed=1
  elif ! all_blocks_good "$work/sim-render.log" "$before"; then
    incomplete=$((incomplete + 1))
  else
    polls=$((polls + 1))
    # Split the all-views trace at each page's bitmap load, pages 1..7 first.
    awk -v dir="$work" '/"op":"load"/ {n++} n >= 1 && n <= 7 {print > (dir "/got-" n ".jsonl")}' "$work/polled.jsonl"
    for view in 1 2 3 4 5 6 7; do
      cmp -s "$work/ref-$view.jsonl" "$work/got-$view.jsonl" || {
        mismatches=$((mismatches + 1)); cp "$work/got-$view.jsonl" "$work/mismatch-$polls-$view.jsonl"; }
    done
    rm -f "$work"/got-*.jsonl
  fi
  sleep 20
done
monitor_rss_end=$(rss_kb "$monitor")
collect_rss_end=$([ -n "$collect" ] && rss_kb "$collect")

echo "monitor: resident memory ${monitor_rss_start} kB at start, ${monitor_rss_end} kB at the end;" \
     "$(sequences "$work/sim-monitor.log") block sequences completed"
if [ -n "$collect" ]; then
  echo "collect: resident memory ${collect_rss_start} kB at start, ${collect_rss_end} kB at the end;" \
       "$(sequences "$work/sim-collect.log") block sequences completed"
fi
echo "faults served to the monitor: $(grep -c 'bytes (' "$work/sim-monitor.log") bad replies," \
     "$(grep -c 'no answer (fault)' "$work/sim-monitor.log") dropped"
echo "renderer polls under faults: $polls complete ($incomplete with a block lost to faults, not compared)," \
     "pages differing from the snapshot: $mismatches"
[ "$polls" -gt 0 ] && [ "$mismatches" -eq 0 ] || failed=1

# Archives: what the programs stored against a fault-free run of the same snapshot.
if [ -n "$monitor_archive" ] || [ -n "$collect" ]; then
  if [ ! -x "$bin/quorvan-archive" ]; then
    echo "soak: quorvan-archive is not built; archives not compared" >&2
    failed=1
  else
    kill "$monitor" ${collect:+"$collect"} 2>/dev/null
    wait "$monitor" ${collect:+"$collect"} 2>/dev/null
    start_sim 127.0.0.84 "$work/sim-reference.log"
    mkdir -p "$work/reference"
    printf '127.0.0.84\r\n' >"$work/reference/RozaruVarudaz.dat"
    if [ -n "$monitor_archive" ]; then
      (cd "$work/reference" && exec "$bin/quorvan-monitor" --archive "$work/reference.sqlite") &
    else
      (cd "$work/reference" && exec "$bin/quorvan-collect" --logger 127.0.0.84 --archive "$work/reference.sqlite") &
    fi
    reference=$!
    pids+=($reference)
    # Two whole sequences: within three minutes.
    for _ in $(seq 180); do
      [ "$(sequences "$work/sim-reference.log")" -ge 2 ] && break
      sleep 1
    done
    sleep 5
    kill "$reference"
    wait "$reference" 2>/dev/null
    # The snapshot's logger date: block 2 words 13..15 (day, month, year - 1900),
    # 32-bit little-endian slots from byte 4000.
    read -r day month year < <(od -An -t u4 -j $((4000 + 4 * 13)) -N 12 --endian=little "$snapshot")
    date=$(printf '%04d-%02d-%02d' $((1900 + year)) "$month" "$day")
    for name in monitor collect; do
      db="$work/$name.sqlite"
      [ -f "$db" ] || continue
      for record in days months "samples --date $date" "inverters --date $date"; do
        "$bin/quorvan-archive" --archive "$db" $record >"$work/$name-got.csv" 2>&1
        "$bin/quorvan-archive" --archive "$work/reference.sqlite" $record >"$work/$name-want.csv" 2>&1
        if cmp -s "$work/$name-got.csv" "$work/$name-want.csv" && [ -s "$work/$name-want.csv" ]; then
          echo "$name archive, $record: $(($(wc -l <"$work/$name-want.csv") - 1)) rows equal the fault-free run"
        else
          echo "$name archive, $record: differs from the fault-free run (see $work)"
          failed=1
        fi
      done
    done
  fi
else
  echo "no archive kept by the programs built here; the renderer's polls checked what arrives"
fi
[ $failed -eq 0 ] && echo "soak: passed" || echo "soak: FAILED (files in $work)"
exit $failed
