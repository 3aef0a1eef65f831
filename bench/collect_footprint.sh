#!/usr/bin/env bash
# Resident memory of the running service with 48 inverters: quorvan-sim on
# 127.0.0.112, a mosquitto broker on 127.0.0.113 (free port), quorvan-collect
# archiving into SQLite and publishing with discovery. VmRSS and its peak
# VmHWM after the first whole minute cycle (block 1, 30 data blocks, second 28).
# Messages to the owner are on: the service runs its notifier (delivery thread,
# libcurl) towards a mail server (aiosmtpd) on 127.0.0.207, which --notify-test
# checks first.
# Usage: bench/collect_footprint.sh [BIN_DIR]   (default build/release/bin)
set -euo pipefail
bin="$(cd "${1:-build/release/bin}" && pwd)"
sim_address=127.0.0.112
broker_address=127.0.0.113
work="$(mktemp -d)"
mail_address=127.0.0.207
sim_pid="" broker_pid="" collect_pid="" mail_pid=""
cleanup() {
  for pid in "$collect_pid" "$sim_pid" "$broker_pid" "$mail_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(python3 -c "import socket; s=socket.socket(); s.bind(('$broker_address', 0)); print(s.getsockname()[1])")
printf 'listener %s %s\nallow_anonymous true\npersistence false\nuser %s\n' "$port" "$broker_address" "$(id -un)" \
  > "$work/mosquitto.conf"
/usr/sbin/mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
broker_pid=$!
"$bin/quorvan-sim" --listen "$sim_address" --counters 48 --rated-kwp 250 --clock "2024-06-21 12:00" \
  --duration 120 > "$work/sim.log" 2>&1 &
sim_pid=$!
mail_port=$(python3 -c "import socket; s=socket.socket(); s.bind(('$mail_address', 0)); print(s.getsockname()[1])")
/usr/bin/python3 -m aiosmtpd -n -l "$mail_address:$mail_port" > "$work/mail.log" 2>&1 &
mail_pid=$!
sleep 1
notify=(--notify-smtp "smtp://$mail_address:$mail_port" --notify-from bench@example.org --notify-to owner@example.org)
"$bin/quorvan-collect" --no-archive "${notify[@]}" --notify-test > /dev/null

(cd "$work" && exec "$bin/quorvan-collect" --logger "$sim_address" --plant bench --mqtt "$broker_address:$port" \
  "${notify[@]}" --verbose > "$work/collect.log" 2>&1) &
collect_pid=$!
for _ in $(seq 450); do
  grep -q '^cycle 1:' "$work/collect.log" && break
  sleep 0.1
done
grep -q '^cycle 1:' "$work/collect.log" || { echo "no minute cycle ended" >&2; cat "$work/collect.log" >&2; exit 1; }
sleep 2  # the archive written, the states published
head -1 "$work/collect.log"
grep -E '^(VmRSS|VmHWM)' "/proc/$collect_pid/status" | sed 's/^/quorvan-collect /'
