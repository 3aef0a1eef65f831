#!/bin/bash
# A fleet on one PostgreSQL, measured: starts its own server on loopback,
# fills one plant with the simulator (against SQLite too), copies it to
# PLANTS plants inside the database, and prints
#   - the fill time of the plant's YEARS against SQLite's, as a ratio,
#   - bytes per plant-year against SQLite's,
#   - `quorvan-archive fleet` over all plants,
#   - live ingestion: CONNECTIONS writers (default 8), one block sequence per
#     plant in turn, for SECONDS (default 60): sequences a second and p99.
# usage: bench/fleet_scale.sh PLANTS [YEARS]    (from the repository; build
# quorvan-sim, quorvan-archive and quorvan-bench-fleet-ingest first)
set -euo pipefail
PLANTS=${1:?usage: bench/fleet_scale.sh PLANTS [YEARS]}
YEARS=${2:-1}
BIN=${QUORVAN_BIN:-build/release/bin}
CONNECTIONS=${CONNECTIONS:-8}
SECONDS_LIVE=${SECONDS_LIVE:-60}
COUNTERS=${COUNTERS:-20}
ADDRESS=127.0.0.231   # this script's own loopback address
PG=/usr/lib/postgresql/15/bin
BIN=$(cd "$BIN" && pwd)

work=$(mktemp -d)
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown nobody "$work"
stop() {
  as_server "$PG/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

as_server "$PG/initdb" -D "$work/data" -A trust -U quorvan -E UTF8 --no-sync >/dev/null
port=$(python3 -c "import socket; s=socket.socket(); s.bind(('$ADDRESS', 0)); print(s.getsockname()[1])")
as_server "$PG/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
  -o "-c listen_addresses=$ADDRESS -p $port -k $work -c max_connections=$((CONNECTIONS + 20)) -c shared_buffers=512MB" \
  start >/dev/null
URL="postgresql://quorvan@$ADDRESS:$port/quorvan"
sql() { psql -X -q -t -A -v ON_ERROR_STOP=1 -h "$ADDRESS" -p "$port" -U quorvan quorvan "$@"; }

from=2024-01-01
to=$(date -d "$from + $YEARS years - 1 day" +%F)
now() { date +%s.%N; }
fill() { "$BIN/quorvan-sim" --fill-archive "$1" --from "$from" --to "$to" --counters "$COUNTERS" --plant plant; }

# Each fill the best of FILLS (default 3) on a fresh database: a shared machine's times scatter.
FILLS=${FILLS:-3}
best_of() {  # best_of RESET TARGET: the shortest fill time
  local best= s t0 t1
  for _ in $(seq "$FILLS"); do
    $1; t0=$(now); fill "$2"; t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best=$s; fi
  done
  echo "$best"
}
fresh_sqlite() { rm -f "$work"/plant.sqlite*; }
fresh_pg() { dropdb -h "$ADDRESS" -p "$port" -U quorvan --if-exists quorvan 2>/dev/null; createdb -h "$ADDRESS" -p "$port" -U quorvan quorvan; }
sqlite_s=$(best_of fresh_sqlite "$work/plant.sqlite")
sqlite3_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
sqlite_bytes=$(( $(sqlite3_size "$work/plant.sqlite") + $(sqlite3_size "$work/plant.sqlite-wal") ))

pg_s=$(best_of fresh_pg "$URL")
sql -c "VACUUM ANALYZE" >/dev/null
# The tables with their indexes and toast, without the empty database's own.
table_bytes="SELECT SUM(pg_total_relation_size(c.oid)) FROM pg_class c
             WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p')"
pg_bytes=$(sql -c "$table_bytes")

printf 'plant-year fill (%d inverters, %d year(s), best of '"$FILLS"'): SQLite %.1f s, PostgreSQL %.1f s, ratio %.2f (goal <= 2)\n' \
  "$COUNTERS" "$YEARS" "$sqlite_s" "$pg_s" "$(echo "$pg_s / $sqlite_s" | bc -l)"
printf 'bytes per plant-year: SQLite %.1f MB, PostgreSQL %.1f MB, ratio %.2f (goal <= 1.5)\n' \
  "$(echo "$sqlite_bytes / $YEARS / 1048576" | bc -l)" "$(echo "$pg_bytes / $YEARS / 1048576" | bc -l)" \
  "$(echo "$pg_bytes / $sqlite_bytes" | bc -l)"

# The other plants: copies of the first under new names, made by the server.
# What the fleet reads is copied whole (days, their sums, inverters, settings,
# alerts) with the cycles of every full hour; the minute rows, and the samples
# but the newest day's, stay with the first plant: the fleet reads them through
# their keys only, and 1,000 plant-years of them would not fit this machine's disk.
t0=$(now)
sql <<SQL
INSERT INTO plants (plant) SELECT 'plant-' || n FROM generate_series(2, $PLANTS) n ORDER BY n;
DO \$\$
DECLARE t text; cols text; src int; newest date; keep text;
BEGIN
  SELECT id INTO src FROM plants WHERE plant = 'plant';
  SELECT CAST(MAX(stamp) AS date) INTO newest FROM cycles WHERE plant_id = src;
  FOR t IN SELECT c.relname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
           WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p') AND NOT c.relispartition
             AND a.attname = 'plant_id' AND c.relname <> 'minutes' LOOP
    SELECT string_agg(CASE WHEN attname = 'plant_id' THEN 'p.id' ELSE 'x.' || quote_ident(attname) END,
                      ', ' ORDER BY attnum)
      INTO cols FROM pg_attribute WHERE attrelid = t::regclass AND attnum > 0 AND NOT attisdropped;
    keep := CASE t WHEN 'samples' THEN format(' AND x.day = %L', newest)
                   WHEN 'cycles' THEN ' AND (extract(minute FROM x.stamp) = 0 OR x.stamp = date_trunc(''day'', x.stamp) + interval ''23 hours 59 minutes'')'
                   ELSE '' END;
    EXECUTE format('INSERT INTO %I SELECT %s FROM %I x, plants p WHERE x.plant_id = %s AND p.id <> %s%s',
                   t, cols, t, src, src, keep);
  END LOOP;
END \$\$;
VACUUM ANALYZE;
-- The copy's gigabytes written out before the reads are timed, not while.
CHECKPOINT;
SQL
t1=$(now)
printf 'copied to %d plants in %.0f s (all but minute rows, samples of the newest day, cycles of each hour); database %.2f GB\n' \
  "$PLANTS" "$(echo "$t1 - $t0" | bc -l)" "$(echo "$(sql -c "$table_bytes") / 1073741824" | bc -l)"

best=
for run in 1 2 3; do
  t0=$(now)
  "$BIN/quorvan-archive" --archive "$URL" fleet >"$work/fleet.csv"
  t1=$(now)
  s=$(echo "$t1 - $t0" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best=$s; fi
done
printf 'fleet of %d plants (%d rows): best of 3 %.3f s (goal < 1 s for 1000 plants with two years)\n' \
  "$PLANTS" "$(($(wc -l <"$work/fleet.csv") - 1))" "$best"

"$BIN/quorvan-bench-fleet-ingest" "$URL" "$PLANTS" "$CONNECTIONS" "$SECONDS_LIVE"
echo "(goal: at least 200 sequences/s with p99 under 1000 ms)"
