#!/usr/bin/env bash
# A week in an hour: the whole unattended set-up against the simulator, with
# every fault, ending in a report.
#
#   bench/unattended.sh [MINUTES] [BUILD_DIR]        (default 60 minutes, build/release)
#
# The simulated logger's clock runs 168 times as fast (a week an hour), with
# lost, corrupt, truncated, wrong-block and late replies, one inverter failing
# and recovering, degradation, and an archive filled with the 45 days before.
# Against it: quorvan-collect with an SQLite archive, MQTT (its own mosquitto),
# the web view, the relay and both message channels (a plain SMTP receiver and
# a push receiver, bench/unattended_helpers.py), and two monitors (offscreen)
# reading through the relay. At random: the broker, the SMTP receiver and the
# push receiver stopped and started, the relay flooded (bounded in count and
# time), the logger silent for a short while (no problem may rise) or past the
# three minutes (the logger problem must rise and clear), the service killed
# with -9 and started again. Then every fault ends, the messages get up to six
# minutes to drain, and the report compares what was made with what arrived.
#
# Loopback only, one address each: logger 127.0.0.246, service (relay, web
# view) .247, broker .248, SMTP .249, push .250, flood sender .251. The
# monitors send from the system's loopback address (they bind no address of
# their own). Everything started is stopped on exit. Exit status 0 when the
# report found no fault, 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
here=$(pwd)
minutes=${1:-60}
build=${2:-build/release}
bin=$(realpath "$build/bin")
helpers=$here/bench/unattended_helpers.py
work=$(mktemp -d /tmp/quorvan-unattended.XXXXXX)
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"

a_sim=127.0.0.246 a_svc=127.0.0.247 a_mqtt=127.0.0.248 a_smtp=127.0.0.249 a_push=127.0.0.250 a_flood=127.0.0.251
http_port=8080 mqtt_port=1883 smtp_port=2525 push_port=8090
plant=roof
speed=168                      # logger seconds per real second: a week an hour
clock0="2026-06-15 05:00"      # the logger's clock at the start (read as UTC)
cycle_s=28                     # one block sequence each 28 s while a new data set is always ready
faulted=3                      # the inverter that fails and recovers
sim_faults=(--drop 0.01 --corrupt 0.01 --truncate 0.01 --wrong-block 0.01 --delay 20)
plant_options=(--counters 12 --rated-kwp 10 --sensor 1 --seed 11 --degradation 1)
db=$work/collect.sqlite
RANDOM=$((minutes * 7919 + 17))    # the same faults at the same times for the same length
seconds=$((minutes * 60))

for program in quorvan-collect quorvan-sim quorvan-monitor quorvan-archive; do
  [ -x "$bin/$program" ] || { echo "unattended: $bin/$program is missing; build first" >&2; exit 1; }
done
for tool in mosquitto mosquitto_sub sqlite3 curl python3; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "unattended: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

# ---- processes, each by its id; cleanup stops them all
sim_pid="" svc_pid="" mqtt_pid="" smtp_pid="" push_pid="" sub_pid="" mon_pids=()
cleanup() {
  for pid in $sim_pid $svc_pid $mqtt_pid $smtp_pid $push_pid $sub_pid "${mon_pids[@]}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

t_start=$(date +%s)
now() { date +%s; }
elapsed() { echo $(($(now) - t_start)); }
event() { echo "$(now) $*" >>"$work/events.log"; echo "  +$(elapsed)s $*"; }
alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
stop() {  # PID: SIGTERM, then -9 after 20 s
  local pid=$1
  alive "$pid" || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 200); do alive "$pid" || break; sleep 0.1; done
  alive "$pid" && kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo "-"; }

epoch0=$(TZ=UTC date -d "$clock0" +%s)
sim_t0=""
logger_clock() {  # the logger's clock now, as a logger keeps it while nobody asks
  TZ=UTC date -d "@$((epoch0 + ($(now) - sim_t0) * speed))" '+%Y-%m-%d %H:%M'
}
sim_fault_on=1
start_sim() {
  local clock=$clock0 fault=()
  [ -n "$sim_t0" ] && clock=$(logger_clock) || sim_t0=$(now)
  [ $sim_fault_on -eq 1 ] && fault=(--inverter-fault $faulted)
  echo "== $(now) clock $clock" >>"$work/sim.log"
  "$bin/quorvan-sim" --listen $a_sim --clock "$clock" --speed $speed "${plant_options[@]}" "${sim_faults[@]}" \
    "${fault[@]}" --verbose >>"$work/sim.log" 2>&1 &
  sim_pid=$!
  event "logger up at $clock$([ $sim_fault_on -eq 1 ] && echo ", inverter $faulted failed")"
}
start_service() {
  (cd "$work/collect" && exec "$bin/quorvan-collect" --logger $a_sim --archive "$db" --plant $plant \
     --mqtt $a_mqtt:$mqtt_port --http $a_svc:$http_port --relay $a_svc \
     --notify-smtp smtp://$a_smtp:$smtp_port --notify-from anlage@example.org --notify-to owner@example.org \
     --notify-url http://$a_push:$push_port/$plant --notify-pause 0 --daily-report 21:00 --verbose \
     >>"$work/collect.log" 2>&1) &
  svc_pid=$!
  event "service up"
}
start_broker() {
  mosquitto -c "$work/mosquitto.conf" >>"$work/mosquitto.log" 2>&1 &
  mqtt_pid=$!
  event "broker up"
}
start_smtp() { python3 "$helpers" smtp $a_smtp $smtp_port "$work/smtp.jsonl" 2>>"$work/smtp.err" & smtp_pid=$!; event "SMTP up"; }
start_push() { python3 "$helpers" push $a_push $push_port "$work/push.jsonl" 2>>"$work/push.err" & push_pid=$!; event "push up"; }

# ---- set-up
echo "unattended: $minutes minutes in $work"
mkdir -p "$work/collect" "$work/monitor1" "$work/monitor2"
touch "$work/smtp.jsonl" "$work/push.jsonl" "$work/outgoing.log" "$work/health.log" "$work/floods.log"
fill_to=$(TZ=UTC date -d "${clock0% *} -1 day" +%Y-%m-%d)
fill_from=$(TZ=UTC date -d "${clock0% *} -45 days" +%Y-%m-%d)
"$bin/quorvan-sim" --fill-archive "$db" --plant $plant --from "$fill_from" --to "$fill_to" "${plant_options[@]}" \
  >"$work/fill.log" 2>&1 || { echo "unattended: filling the archive failed: $(head -1 "$work/fill.log")" >&2; exit 1; }
{
  echo "listener $mqtt_port $a_mqtt"
  echo "persistence false"
  echo "allow_anonymous true"
  echo "user $(id -un)"
} >"$work/mosquitto.conf"
start_broker
start_smtp
start_push
start_sim
sleep 1
start_service
for n in 1 2; do
  printf '%s\r\n' $a_svc >"$work/monitor$n/RozaruVarudaz.dat"
  # The relay's port is closed while the service restarts: the monitors go on by themselves.
  (cd "$work/monitor$n" && exec "$bin/quorvan-monitor" --archive "$work/monitor$n.sqlite" --resume-after 5 \
     >"$work/monitor$n.log" 2>&1) &
  mon_pids+=($!)
done
start_subscriber() {
  mosquitto_sub -h $a_mqtt -p $mqtt_port -t "quorvan/$plant/#" -v >>"$work/mqtt.log" 2>/dev/null &
  sub_pid=$!
}

# ---- the faults, at random, each kind in turn in a shuffled order
kinds=(broker smtp push flood kill short_silence long_silence)
bag=()
next_kind() {
  if [ ${#bag[@]} -eq 0 ]; then
    bag=("${kinds[@]}")
    for ((i = ${#bag[@]} - 1; i > 0; i--)); do
      j=$((RANDOM % (i + 1))); tmp=${bag[i]}; bag[i]=${bag[j]}; bag[j]=$tmp
    done
  fi
  kind=${bag[0]}
  bag=("${bag[@]:1}")
}
rand() { echo $(($1 + RANDOM % ($2 - $1 + 1))); }  # FROM TO
broker_back=0 smtp_back=0 push_back=0 sim_back=0 svc_back=0
long_silences=0 short_silences=0 kills=0 crashes=0 floods=0
rss_start="" svc_started=$t_start
deadline=$((t_start + seconds))
next_fault=$((t_start + 60))
last_poll=0 last_health=0

poll_outgoing() {
  sqlite3 -readonly -cmd ".timeout 3000" -separator $'\x1f' "$db" \
    "SELECT id, channel, created_ms, subject, replace(replace(body, char(13), ''), char(10), '\\n') FROM outgoing" \
    >>"$work/outgoing.log" 2>>"$work/outgoing.err"
}
poll_health() {
  echo "$(now) $(curl -s -m 5 http://$a_svc:$http_port/api/health)" >>"$work/health.log"
}
# Brings back what is due; a service that ended without being killed counts as a crash.
tend() {
  local t
  t=$(now)
  [ $broker_back -ne 0 ] && [ $t -ge $broker_back ] && { start_broker; broker_back=0; }
  [ $smtp_back -ne 0 ] && [ $t -ge $smtp_back ] && { start_smtp; smtp_back=0; }
  [ $push_back -ne 0 ] && [ $t -ge $push_back ] && { start_push; push_back=0; }
  [ $sim_back -ne 0 ] && [ $t -ge $sim_back ] && { start_sim; sim_back=0; }
  [ $svc_back -ne 0 ] && [ $t -ge $svc_back ] && { start_service; svc_back=0; }
  if [ $svc_back -eq 0 ] && ! alive "$svc_pid"; then
    wait "$svc_pid" 2>/dev/null
    event "service ended by itself (status $?); started again"
    crashes=$((crashes + 1))
    start_service
  fi
  # A subscriber that found no broker (or lost it) listens again.
  if [ $broker_back -eq 0 ] && ! alive "$sub_pid"; then start_subscriber; fi
  if [ -z "$rss_start" ] && [ $((t - svc_started)) -ge 30 ]; then rss_start=$(rss_kb "$svc_pid"); fi
  [ $((t - last_poll)) -ge 2 ] && { poll_outgoing; last_poll=$t; }
  [ $((t - last_health)) -ge 15 ] && { poll_health; last_health=$t; }
}

while [ "$(now)" -lt "$deadline" ]; do
  tend
  t=$(now)
  if [ "$t" -ge "$next_fault" ] && [ $((deadline - t)) -ge 60 ]; then
    next_kind
    case $kind in
      broker)
        [ $broker_back -eq 0 ] && { stop "$mqtt_pid"; broker_back=$((t + $(rand 20 90))); event "broker stopped until +$((broker_back - t_start))s"; } ;;
      smtp)
        [ $smtp_back -eq 0 ] && { stop "$smtp_pid"; smtp_back=$((t + $(rand 20 90))); event "SMTP stopped until +$((smtp_back - t_start))s"; } ;;
      push)
        [ $push_back -eq 0 ] && { stop "$push_pid"; push_back=$((t + $(rand 20 90))); event "push stopped until +$((push_back - t_start))s"; } ;;
      flood)
        count=$(rand 2000 20000)
        result=$(timeout 30 python3 "$helpers" flood $a_flood $a_svc "$count" 8)
        echo "$result" >>"$work/floods.log"
        floods=$((floods + 1))
        event "relay flooded: $result (requests sent, replies received)" ;;
      kill)
        if [ $svc_back -eq 0 ] && [ $sim_back -eq 0 ]; then
          kill -9 "$svc_pid"; wait "$svc_pid" 2>/dev/null
          kills=$((kills + 1)); svc_back=$((t + $(rand 2 10)))
          event "service killed (-9), back at +$((svc_back - t_start))s"
        fi ;;
      short_silence | long_silence)
        if [ $sim_back -eq 0 ] && [ $svc_back -eq 0 ]; then
          if [ $kind = long_silence ]; then
            [ $((deadline - t)) -ge 300 ] || continue
            d=$(rand 220 260); long_silences=$((long_silences + 1))
          else
            d=$(rand 30 90); short_silences=$((short_silences + 1))
          fi
          stop "$sim_pid"
          sim_fault_on=$((1 - sim_fault_on))   # it comes back with the inverter failed or repaired
          sim_back=$((t + d))
          event "logger silent for ${d}s ($kind)"
        fi ;;
    esac
    next_fault=$(($(now) + $(rand 20 45)))
  fi
  sleep 1
done

# ---- every fault ends; the messages get up to six minutes
event "faults end"
[ $broker_back -ne 0 ] && broker_back=1
[ $smtp_back -ne 0 ] && smtp_back=1
[ $push_back -ne 0 ] && push_back=1
[ $sim_back -ne 0 ] && sim_back=1
[ $svc_back -ne 0 ] && svc_back=1
tend
cycles_at_end=$(sqlite3 -readonly -cmd ".timeout 3000" "$db" "SELECT COUNT(*) FROM cycles" 2>/dev/null || echo 0)
drain_end=$(($(now) + 360))
while [ "$(now)" -lt "$drain_end" ]; do
  tend
  waiting=$(sqlite3 -readonly -cmd ".timeout 3000" "$db" "SELECT COUNT(*) FROM outgoing" 2>/dev/null || echo "?")
  [ "$waiting" = 0 ] && break
  sleep 2
done
# The relay serves a data set the service has completed: wait (at most three
# minutes) for the first sequence after the faults, then ask as a new viewer.
fresh_end=$(($(now) + 180))
while [ "$(now)" -lt "$fresh_end" ]; do
  tend
  cycles=$(sqlite3 -readonly -cmd ".timeout 3000" "$db" "SELECT COUNT(*) FROM cycles" 2>/dev/null || echo 0)
  [ "$cycles" -gt "$cycles_at_end" ] 2>/dev/null && break
  sleep 2
done
sleep 5
poll_outgoing
poll_health
# A viewer the relay has not seen before asks for block 2 ten times; with the
# logger answering it must be answered.
probe=$(timeout 30 python3 "$helpers" flood $a_flood $a_svc 10 2)
rss_end=$(rss_kb "$svc_pid")
stop "$svc_pid"
for pid in "${mon_pids[@]}"; do stop "$pid"; done
stop "$sim_pid"
event "stopped"
t_end=$(now)

# ---- report
failed=0
bad() { failed=1; echo "  FAULT: $*"; }
q() { sqlite3 -readonly -cmd ".timeout 3000" "$1" "$2" 2>&1; }
start_stamp=$(TZ=UTC date -d "$clock0" +%Y-%m-%dT%H:%M)
echo
echo "==== report: $minutes minutes with faults, then $((t_end - deadline)) s to drain; files in $work"

# Sequences: expected one each cycle_s while the logger answered and the service ran.
expected=$(awk -v cycle=$cycle_s -v end=$t_end '
  / logger up/ {sim = $1} / logger silent/ {if (sim) {s[++n] = sim; e[n] = $1}; sim = 0}
  / service up/ {svc = $1} / service killed/ {if (svc) {vs[++m] = svc; ve[m] = $1}; svc = 0}
  / stopped$/ {if (sim) {s[++n] = sim; e[n] = $1}; if (svc) {vs[++m] = svc; ve[m] = $1}; sim = svc = 0}
  END {
    for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) {
      a = s[i] > vs[j] ? s[i] : vs[j]; b = e[i] < ve[j] ? e[i] : ve[j]
      if (b > a) total += int((b - a) / cycle)
    }
    print total + 0
  }' "$work/events.log")
archived=$(q "$db" "SELECT COUNT(*) FROM cycles WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp'")
at_logger=$(awk '/ block 1: 9 bytes/ {s = 1} / block 31: / {if (s) {n++; s = 0}} /^== / {s = 0} END {print n + 0}' "$work/sim.log")
echo "sequences: $archived archived by the service, $at_logger run to block 31 at the logger, $expected expected" \
     "(one each ${cycle_s} s the logger answered and the service ran)"
[ "$archived" -ge $((expected * 9 / 10)) ] 2>/dev/null || bad "fewer than 90 % of the expected sequences archived"
# The logger's clock runs on across restarts, so a stamp tells the second of the run.
run_second() {  # STAMP -> seconds since the start of the run
  echo $(( ($(TZ=UTC date -d "${1/T/ }" +%s) - epoch0) / speed + sim_t0 - t_start ))
}
svc_last=$(q "$db" "SELECT MAX(stamp) FROM cycles WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp'")
for n in 1 2; do
  got=$(q "$work/monitor$n.sqlite" "SELECT COUNT(*) FROM cycles WHERE stamp >= '$start_stamp'")
  last=$(q "$work/monitor$n.sqlite" "SELECT MAX(stamp) FROM cycles WHERE stamp >= '$start_stamp'")
  echo "monitor $n through the relay: $got of the service's $archived sequences archived," \
       "the last at +$([ -n "$last" ] && run_second "$last" || echo "-")s (the service's last at" \
       "+$([ -n "$svc_last" ] && run_second "$svc_last" || echo "-")s)"
  [ "$got" -gt 0 ] 2>/dev/null || bad "monitor $n completed no sequence through the relay"
  # A monitor that stopped while the service went on: its last sequence more
  # than three of the service's cycles before the service's last.
  if [ -n "$last" ] && [ -n "$svc_last" ] && [ $(($(run_second "$svc_last") - $(run_second "$last"))) -gt $((3 * cycle_s + 10)) ]; then
    bad "monitor $n stopped reading through the relay while the service went on"
  fi
done

# Problems: the alerts record against the faults made.
echo "faults made: $long_silences long silences, $short_silences short ones, $kills kills (-9), $floods floods," \
     "$(grep -c 'broker stopped' "$work/events.log") broker, $(grep -c 'SMTP stopped' "$work/events.log") SMTP and" \
     "$(grep -c 'push stopped' "$work/events.log") push stops; the service ended by itself $crashes times"
[ $crashes -eq 0 ] || bad "the service ended by itself $crashes times (see collect.log)"
echo "problem changes in the alerts record (subject, raised = 1 / cleared = 0, count):"
q "$db" "SELECT '  ' || subject, problem, COUNT(*) FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp' GROUP BY subject, problem ORDER BY subject, problem"
logger_raised=$(q "$db" "SELECT COUNT(*) FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp' AND problem = 1 AND subject LIKE '%logger%'")
false_inverters=$(q "$db" "SELECT COUNT(*) FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp' AND problem = 1 AND subject LIKE '%inverter%' AND subject NOT LIKE '%$faulted'")
other_raised=$(q "$db" "SELECT COUNT(*) FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp' AND problem = 1 AND subject NOT LIKE '%logger%' AND subject NOT LIKE '%inverter%'")
echo "false problems: logger raised $logger_raised times for $long_silences silences past three minutes;" \
     "$false_inverters raised for inverters that never failed; $other_raised other problems raised"
[ "$logger_raised" = "$long_silences" ] || bad "the logger problem rose $logger_raised times for $long_silences long silences"
[ "$false_inverters" = 0 ] || bad "problems raised for inverters that never failed"
[ "$other_raised" = 0 ] || bad "other problems raised (the plant was never below expectation)"
open_end=$(q "$db" "SELECT COUNT(*) FROM reported_problems WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND reported = 1 AND problem NOT LIKE '%$faulted%'")
[ "$open_end" = 0 ] || bad "$open_end problems still reported open at the end"

# Messages: the alerts' changes and the outgoing table against what arrived.
changes=$(q "$db" "SELECT COUNT(*) FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = '$plant') AND stamp >= '$start_stamp'")
mail_problems=$(grep -vc '"subject": "Tagesbericht' "$work/smtp.jsonl")
mail_reports=$(grep -c '"subject": "Tagesbericht' "$work/smtp.jsonl")
push_all=$(wc -l <"$work/push.jsonl")
echo "messages: $changes problem changes in the alerts record (a message each per channel, no pause);" \
     "delivered: mail $mail_problems on problems and $mail_reports daily reports, push $push_all"
python3 "$helpers" report "$work/outgoing.log" "$work/smtp.jsonl" "$work/push.jsonl" || bad "messages lost, repeated or out of order"
[ "$mail_problems" -ge "$changes" ] || bad "fewer problem mails than problem changes"
[ "$push_all" -ge "$changes" ] || bad "fewer pushes than problem changes"
# What the service said about keeping its messages.
if grep -q "messages to the owner: the archive cannot keep them" "$work/collect.log"; then
  bad "messages were not stored in the archive (kept in memory only, lost by a kill):" \
      "$(grep -m1 'the archive cannot keep them' "$work/collect.log")"
fi
left=$(q "$db" "SELECT COUNT(*) FROM outgoing")
echo "still waiting in the outgoing table at the end: $left"
[ "$left" = 0 ] || bad "$left messages undelivered after the drain"

# The relay: the service's own figures, and what the floods got back.
echo "relay (last /api/health): $(tail -1 "$work/health.log" | grep -o '"relay":{[^}]*}' || echo 'no relay figures in /api/health')"
awk '{s += $1; r += $2} END {printf "floods: %d requests sent, %d replies received\n", s, r}' "$work/floods.log"
# Each flood lasts at most 8 s (and 2 s to drain): at 200 answers a second no more than 2000 replies.
awk '$2 > 2000 {exit 1}' "$work/floods.log" || bad "a flood got more than 200 replies a second: the relay reflects"
echo "relay at the end: ${probe:-? ?} (requests sent, replies received) for a viewer it had not seen"
[ "${probe#* }" -gt 0 ] 2>/dev/null || bad "the relay answered no viewer at the end"
echo "web view: $(grep -c '"cycles"' "$work/health.log") of $(wc -l <"$work/health.log") health requests answered" \
     "(unanswered at: $(awk -v t0="$t_start" '!/"cycles"/ {printf "+%ds ", $1 - t0}' "$work/health.log"))"
echo "MQTT: a subscriber received $(grep -c "^quorvan/$plant/state " "$work/mqtt.log") state messages" \
     "(published only from a sequence with every block), $(grep -c "^quorvan/$plant/health " "$work/mqtt.log") health" \
     "messages, data online $(grep -c "^quorvan/$plant/data online" "$work/mqtt.log") times"

echo "service resident memory: ${rss_start:-?} kB 30 s after the start, $rss_end kB at the end"
integrity=$(q "$db" "PRAGMA integrity_check")
echo "archive integrity: $integrity"
[ "$integrity" = ok ] || bad "archive integrity check: $integrity"
for n in 1 2; do
  i=$(q "$work/monitor$n.sqlite" "PRAGMA integrity_check")
  [ "$i" = ok ] || bad "monitor $n archive integrity: $i"
done
[ $failed -eq 0 ] && echo "unattended: passed" || echo "unattended: FAULTS found (files in $work)"
exit $failed
