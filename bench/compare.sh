#!/usr/bin/env bash
# Whole-process comparison with the peer, in one run: writes N peer rows (peer_rows.py) as a
# dBase III file with its memo file and as CSV, turns the CSV into an RBase database of
# tables of 50,000 (bench/peer_csv_to_rbase), checks both sides hold N rows, then times in
# alternating rounds: the peer (pgdbf, dBase to a PostgreSQL script), rbdump's CSV export
# with the default jobs, with --jobs 2 and with --jobs 1, rbdump count, and cat of the data
# file; and every other format against CSV: TSV, JSON, JSON Lines and SQL at the default jobs
# into one file per table and (but TSV, which holds one table) into one output file, and
# with --jobs 1 into one file per table; SQLite into one file per table at the default jobs
# and with --jobs 1, and into one file, beside SQLite itself copying the same rows (the
# export's rows in one table of a SQLite file, copied by sqlite3 with INSERT INTO ... SELECT
# into a fresh file under the pragmas rbdump's SQLite writer sets; SQLite copies such a
# table's records as they are stored, without reading their values, so the same copy is
# also timed with a WHERE clause, which makes it read each row's values and build its record
# anew, as an insert of the rows does); Parquet (zstd) into one file per table at the default
# jobs and with --jobs 1, beside the route to Parquet through CSV (rbdump's CSV export, then
# DuckDB's COPY (SELECT * FROM read_csv(...)) TO of each file, bench/csv_to_parquet.mjs,
# timed whole). Every exporter writes into a fresh folder on the same file system, made
# before its timing (nothing is deleted while a command is timed); cat and count write
# nothing. Prints the median and the best of
# the rounds, the ratios the targets name (of the medians, of the bests, and the median of
# each round's own ratio) with met or missed, the Parquet files' size against the CSV's, and
# peak RSS.
#
# Usage: bench/compare.sh [N]      (default 1000000)
# Environment: ROUNDS (default 7), BIN (default <repo>/build/bin), PEER_ROWS (peer_rows.py;
#              default shared/bench/peer_rows.py beside the repository), WORK (a folder to
#              keep the files in; default a temporary one, removed after), BEFORE (an
#              rbdump built from an earlier tree, one thread; when given, its CSV export is
#              timed in the same rounds and --jobs 1 is compared with it), DB (the data file
#              of a database to time instead of the peer rows', such as one that rbmake
#              generate writes; N is then not used, and neither the peer nor SQLite's own
#              copy is timed), ONLY (the commands to time, by the names below, such as
#              "csv csv1 parquet parquet1 csv_duckdb"; default all).
set -euo pipefail

records=${1:-1000000}
rounds=${ROUNDS:-7}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
rbdump=$bin/rbdump
to_rbase=$bin/peer_csv_to_rbase

die() { echo "compare.sh: $*" >&2; exit 1; }

[[ $records =~ ^[1-9][0-9]*$ ]] || die "N must be a positive whole number, not '$records'"
for tool in "$rbdump" "$to_rbase"; do
  [[ -x $tool ]] || die "$tool not found: build first (cmake --preset default && cmake --build --preset default)"
done
[[ -n ${DB:-} ]] || command -v pgdbf > /dev/null ||
  die "the peer pgdbf is missing: apt-get install pgdbf (or scripts/bootstrap.sh --bench)"
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: apt-get install time"
command -v sqlite3 > /dev/null || die "sqlite3 not found: apt-get install sqlite3"
[[ -d $root/tests/parquet/readers/node_modules/@duckdb ]] ||
  die "DuckDB for Node.js is missing: run scripts/bootstrap.sh"
[[ -n ${DB:-} ]] || source "$root/bench/peer_rows_path.sh"

if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-compare.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# ---- the rows, on both sides --------------------------------------------------------------

if [[ -n ${DB:-} ]]; then
  db=$DB
  records=$("$rbdump" -q count "$db" | awk '{ n += $NF } END { print n }')
else
  echo "writing $records peer rows into $work ..." >&2
  python3 "$peer_rows" "$records" --out "$work/peer" --formats csv,dbf > /dev/null
  dbf=$work/peer/table_$records.dbf
  dbt=$work/peer/table_$records.dbt
  "$to_rbase" "$work/peer/table_$records.csv" "$work/db" > /dev/null
  db=$work/db/PEER2.RBF

  rbdump_rows=$("$rbdump" -q count "$db" | awk '{ n += $NF } END { print n }')
  peer_rows_out=$(pgdbf -m "$dbt" "$dbf" | awk '/^\\COPY/ { on = 1; next } /^\\\.$/ { on = 0 } on { n++ } END { print n }')
  [[ $rbdump_rows == "$records" && $peer_rows_out == "$records" ]] ||
    die "row counts differ: asked $records, rbdump counts $rbdump_rows, pgdbf writes $peer_rows_out"
fi

# ---- the commands timed -------------------------------------------------------------------
# Each exporter writes into $fresh, a new empty folder made before the command is timed.

run_peer() { pgdbf -m "$dbt" "$dbf" > "$fresh/peer.sql"; }
run_csv() { "$rbdump" -q export "$db" -o "$fresh/"; }
run_csv2() { "$rbdump" -q export "$db" --jobs 2 -o "$fresh/"; }
run_csv1() { "$rbdump" -q export "$db" --jobs 1 -o "$fresh/"; }
run_count() { "$rbdump" -q count "$db" > /dev/null; }
run_cat() { cat "$db" > /dev/null; }
run_before() { "$BEFORE" -q export "$db" -o "$fresh/"; }
# Per format: into one file per table at the default jobs (NAME), into one output file
# (NAME_one) and into one file per table with --jobs 1 (NAME1).
for format in tsv json jsonl sql sqlite; do
  eval "run_$format() { \"\$rbdump\" -q export \"\$db\" -f $format -o \"\$fresh/\"; }"
  eval "run_${format}1() { \"\$rbdump\" -q export \"\$db\" -f $format --jobs 1 -o \"\$fresh/\"; }"
  eval "run_${format}_one() { \"\$rbdump\" -q export \"\$db\" -f $format -o \"\$fresh/all.$format\"; }"
done
run_parquet() { "$rbdump" -q export "$db" -f parquet -o "$fresh/"; }
run_parquet1() { "$rbdump" -q export "$db" -f parquet --jobs 1 -o "$fresh/"; }
run_csv_duckdb() {
  "$rbdump" -q export "$db" -o "$fresh/"
  node "$root/bench/csv_to_parquet.mjs" "$fresh"/*.csv
}
# sqlite3's copy: as the records are (the transfer of INSERT INTO ... SELECT * FROM a table
# of the same columns), or row by row (any WHERE clause turns that transfer off).
sqlite_copy() {  # sqlite_copy [WHERE-CLAUSE]
  sqlite3 "$fresh/copy.db" "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;
    $rows_schema; ATTACH '$work/rows.db' AS source;
    INSERT INTO copy SELECT * FROM source.rows ${1:-}; COMMIT;" > /dev/null
}
run_sqlite_self() { sqlite_copy; }
run_sqlite_rows() { sqlite_copy "WHERE 1"; }

tables=$("$rbdump" tables "$db" | wc -l)
jobs=$(( $(nproc) < tables ? $(nproc) : tables ))
formats=(tsv json json_one jsonl jsonl_one sql sql_one sqlite sqlite1 sqlite_one sqlite_self
  sqlite_rows tsv1 json1 jsonl1 sql1 parquet parquet1 csv_duckdb)
names=(peer csv csv2 csv1 count cat "${formats[@]}")
if [[ -n ${BEFORE:-} ]]; then
  [[ -x $BEFORE ]] || die "BEFORE: $BEFORE is not an executable rbdump"
  names=(peer csv csv2 csv1 before count cat "${formats[@]}")  # each right after what it is compared with
fi
[[ -n ${ONLY:-} ]] && read -r -a names <<< "$ONLY"
[[ -n ${DB:-} ]] && read -r -a names <<< "$(tr ' ' '\n' <<< "${names[*]}" | grep -vx 'peer\|sqlite_self' | tr '\n' ' ')"
timed() { [[ " ${names[*]} " == *" $1 "* ]]; }

# SQLite's own copy starts from the export's rows in one table of a file of their own.
if timed sqlite_self; then
  "$rbdump" -q export "$db" -f sqlite --jobs 1 -o "$work/tables.db"
  mapfile -t sqlite_tables < <(sqlite3 "$work/tables.db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")
  first_schema=$(sqlite3 "$work/tables.db" "SELECT sql FROM sqlite_master WHERE name = '${sqlite_tables[0]}'")
  columns="(${first_schema#*(}"  # the tables all have the same columns
  rows_schema="CREATE TABLE copy $columns"
  union=""
  for table in "${sqlite_tables[@]}"; do
    union+="${union:+ UNION ALL }SELECT * FROM tables.\"$table\""
  done
  sqlite3 "$work/rows.db" "ATTACH '$work/tables.db' AS tables; CREATE TABLE rows $columns;
    INSERT INTO rows $union;" > /dev/null
  rm "$work/tables.db"
fi
declare -A label=(
  [peer]="pgdbf -m (the peer) > FILE"
  [csv]="rbdump export csv (default jobs)"
  [csv2]="rbdump export csv --jobs 2"
  [csv1]="rbdump export csv --jobs 1"
  [count]="rbdump count"
  [cat]="cat data file > /dev/null"
  [before]="BEFORE's export csv (one thread)"
  [sqlite_self]="sqlite3 INSERT INTO copy SELECT"
  [sqlite_rows]="sqlite3 the same, row by row"
  [parquet]="parquet, file per table"
  [parquet1]="parquet, file per table, --jobs 1"
  [csv_duckdb]="csv, then DuckDB COPY to parquet"
)
for format in tsv json jsonl sql sqlite; do
  label[$format]="$format, file per table"
  label[${format}_one]="$format, one file"
  label[${format}1]="$format, file per table, --jobs 1"
done
declare -A times=()

seconds_since() {  # seconds_since START (an EPOCHREALTIME value)
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'
}

for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..." >&2
  for name in "${names[@]}"; do
    fresh=$work/out-$name-$round
    mkdir "$fresh"
    start=$EPOCHREALTIME
    "run_$name"
    times[$name]+="$(seconds_since "$start") "
    rm -rf "$fresh"
  done
done

values() { tr ' ' '\n' <<< "$1" | grep . | sort -g; }
median() { values "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { values "$1" | head -1; }
declare -A med=() low=()
for name in "${names[@]}"; do
  med[$name]=$(median "${times[$name]}")
  low[$name]=$(best "${times[$name]}")
done

peak_rss_mb() {  # peak_rss_mb RBDUMP-ARGS...
  local fresh=$work/rss-out
  mkdir "$fresh"
  /usr/bin/time -f %M -o "$work/rss" "$rbdump" -q export "$db" "$@" -o "$fresh/" > /dev/null
  rm -rf "$fresh"
  awk '{ printf "%.1f", $1 / 1024 }' "$work/rss"
}

# ---- the table ----------------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "missed" }'; }

echo
if [[ -n ${DB:-} ]]; then
  echo "rbfilter compare: $db, $records records; data file $(stat -c %s "$db") bytes in $tables tables"
else
  echo "rbfilter compare: $records peer rows; RBase data file $(stat -c %s "$db") bytes in" \
    "$tables tables, dBase $(stat -c %s "$dbf") + $(stat -c %s "$dbt") bytes"
fi
echo "$rounds alternating rounds; $(nproc) CPUs (default jobs: $jobs, one per CPU, at most one per table)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo
printf '%-36s %10s %10s\n' command "median s" "best s"
for name in "${names[@]}"; do
  printf '%-36s %10.4f %10.4f\n' "${label[$name]}" "${med[$name]}" "${low[$name]}"
done

echo
# The median of the rounds' own ratios: the two commands of a round ran close together, so
# a slow spell of the machine slows both.
paired() {  # paired A B
  paste -d' ' <(tr ' ' '\n' <<< "${times[$1]}" | grep .) <(tr ' ' '\n' <<< "${times[$2]}" | grep .) |
    awk '{ print $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf '%-36s %9s %9s %9s %10s %8s\n' ratio median best paired target result
row() {  # row LABEL A B TARGET (the verdict is taken on the paired median, the best for count)
  timed "$2" && timed "$3" || return 0
  local m b p
  m=$(ratio "${med[$2]}" "${med[$3]}")
  b=$(ratio "${low[$2]}" "${low[$3]}")
  p=$(paired "$2" "$3")
  local judged=$p
  [[ $2 == count ]] && judged=$b
  printf '%-36s %9s %9s %9s %10s %8s\n' "$1" "$m" "$b" "$p" "${4:--}" \
    "$([[ -n ${4:-} ]] && verdict "$judged" "${4#<= }" || echo -)"
}
csv_target="<= 0.33"
(($(nproc) < 8)) && csv_target=""
row "csv default jobs / peer" csv peer "$csv_target"
row "csv --jobs 2 / peer" csv2 peer "<= 0.45"
row "csv --jobs 1 / peer" csv1 peer
row "count / cat (best)" count cat "<= 1.5"
[[ -n ${BEFORE:-} ]] && row "csv --jobs 1 / BEFORE" csv1 before "<= 0.80"
for format in tsv json jsonl sql; do
  row "$format / csv" "$format" csv "<= 1.5"
  [[ $format != tsv ]] && row "$format one file / csv" "${format}_one" csv "<= 1.5"
done
row "sqlite / csv" sqlite csv "<= 3"
row "sqlite / sqlite --jobs 1" sqlite sqlite1 "<= 1.0"
row "sqlite one file / sqlite3 copy" sqlite_one sqlite_self "<= 1.5"
row "sqlite one file / sqlite3 row copy" sqlite_one sqlite_rows
for format in tsv json jsonl sql; do
  row "$format --jobs 1 / csv --jobs 1" "${format}1" csv1 "<= 1.5"
done
row "parquet / csv" parquet csv "<= 1.3"
row "parquet --jobs 1 / csv --jobs 1" parquet1 csv1 "<= 1.5"
row "parquet / csv then DuckDB" parquet csv_duckdb "<= 0.333"

# The files' sizes: every table's CSV against its Parquet (zstd) file.
sizes=$work/sizes
mkdir "$sizes"
"$rbdump" -q export "$db" -o "$sizes/"
"$rbdump" -q export "$db" -f parquet -o "$sizes/"
csv_bytes=$(cat "$sizes"/*.csv | wc -c)
parquet_bytes=$(cat "$sizes"/*.parquet | wc -c)
rm -rf "$sizes"
echo
printf '%-36s %9s %9s %9s %10s %8s\n' size "CSV B" "Parquet B" ratio target result
size_ratio=$(ratio "$parquet_bytes" "$csv_bytes")
printf '%-36s %9s %9s %9s %10s %8s\n' "parquet (zstd) / csv" "$csv_bytes" "$parquet_bytes" \
  "$size_ratio" "<= 0.40" "$(verdict "$size_ratio" 0.40)"

echo
rss_row() {  # rss_row LABEL LIMIT-MB RBDUMP-ARGS...
  local label=$1 limit=$2 mb
  shift 2
  mb=$(peak_rss_mb "$@")
  printf '%-36s %10s %10s %8s\n' "$label" "$mb" "$limit" "$(verdict "$mb" "$limit")"
}
printf '%-36s %10s %10s %8s\n' "peak RSS, export csv" "MB" "limit MB" result
rss_row "default jobs ($jobs)" "$((64 + 16 * jobs))"
rss_row "--jobs 1" 80 --jobs 1
printf '%-36s %10s %10s %8s\n' "peak RSS, export parquet" "MB" "limit MB" result
rss_row "default jobs ($jobs)" "$((64 + 32 * jobs))" -f parquet
rss_row "--jobs 1" 96 -f parquet --jobs 1
