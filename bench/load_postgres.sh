#!/usr/bin/env bash
# rbdump load against the way people load today, on one throwaway PostgreSQL 15 server in one
# run: writes a mixed-shape database of N records (tables of 50,000) with rbmake, then in
# alternating rounds times
#   load      rbdump load DB URI --schema bench_load --names keep --if-exists replace (binary
#             COPY), and
#   csv+copy  rbdump export --format csv -o DIR/ plus, per table, psql -c "\copy ... csv
#             header" into tables made beforehand (rbdump schema --sql postgres), truncated
#             before each round (untimed), as many \copy at once as load uses connections
#             (one per CPU, at most one per table), the export and the \copy runs timed
#             together;
# and prints medians and the ratio load / (csv+copy) with its target (met or missed), the
# median of each round's own ratio beside it, and the \copy runs alone as well.
# Then the server's side of the two COPY formats: one loaded table written by the server to
# a file in binary and in text format, read back with COPY FROM into an empty copy of the
# table, in alternating rounds: what the choice of binary COPY rests on.
#
# Usage: bench/load_postgres.sh [N]      (default 1000000)
# Environment: ROUNDS (default 3), BIN (default <repo>/build/bin), PGBIN (default
#              pg_config --bindir, else /usr/lib/postgresql/15/bin).
set -euo pipefail

records=${1:-1000000}
rounds=${ROUNDS:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
pgbin=${PGBIN:-$(pg_config --bindir 2> /dev/null || echo /usr/lib/postgresql/15/bin)}
[[ -x $pgbin/initdb ]] || pgbin=/usr/lib/postgresql/15/bin

die() { echo "load_postgres.sh: $*" >&2; exit 1; }
[[ $records =~ ^[1-9][0-9]*$ ]] || die "N must be a positive whole number, not '$records'"
for tool in "$bin/rbmake" "$bin/rbdump" "$pgbin/initdb" "$pgbin/pg_ctl" "$pgbin/psql"; do
  [[ -x $tool ]] || die "$tool not found (build first; scripts/bootstrap.sh installs PostgreSQL)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-load.XXXXXX")
as_server=()
if [[ $(id -u) == 0 ]]; then
  chown postgres "$work"
  as_server=(runuser -u postgres --)
fi
stop() {
  "${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

# ---- the server and the database ----------------------------------------------------------
"${as_server[@]}" "$pgbin/initdb" -D "$work/data" -U bench --auth=trust --encoding=UTF8 \
  --locale=C.UTF-8 > /dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-k $work -c listen_addresses='' -p 5432 -c fsync=off -c max_wal_size=4GB" start > /dev/null
uri="postgresql://bench@/postgres?host=$work&port=5432"
psql() { "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -d "$uri" "$@"; }

"$bin/rbmake" generate --shape mixed --records "$records" --table-size 50000 "$work/db" > /dev/null
db=$(ls "$work"/db/*2.RBF)
mapfile -t tables < <("$bin/rbdump" tables "$db")

# Names kept as stored on both sides, so that the tables are named as `rbdump tables` lists them.
"$bin/rbdump" schema --sql postgres --schema bench_csv --names keep "$db" | psql > /dev/null

# ---- the rounds ---------------------------------------------------------------------------
connections=$(( $(nproc) < ${#tables[@]} ? $(nproc) : ${#tables[@]} ))  # as load's --jobs
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
declare -A times=([load]="" [csvcopy]="" [copyonly]="")
for ((round = 1; round <= rounds; ++round)); do
  start=$(now)
  "$bin/rbdump" -q load "$db" "$uri" --schema bench_load --names keep --if-exists replace
  times[load]+="$(elapsed "$start" "$(now)") "

  psql -c "TRUNCATE $(printf 'bench_csv."%s",' "${tables[@]}" | sed 's/,$//')"
  rm -rf "$work/csv"
  start=$(now)
  "$bin/rbdump" -q export --format csv -o "$work/csv/" "$db"
  copy_start=$(now)
  printf '%s\n' "${tables[@]}" | xargs -P "$connections" -I{} "$pgbin/psql" -X -q \
    -v ON_ERROR_STOP=1 -d "$uri" -c "\\copy bench_csv.\"{}\" FROM '$work/csv/{}.csv' csv header"
  end=$(now)
  times[csvcopy]+="$(elapsed "$start" "$end") "
  times[copyonly]+="$(elapsed "$copy_start" "$end") "
done

loaded=$(psql -At -c "SELECT sum((xpath('/row/c/text()', query_to_xml(format('SELECT count(*) \
AS c FROM bench_load.%I', table_name), false, true, '')))[1]::text::bigint) FROM \
information_schema.tables WHERE table_schema = 'bench_load'")
[[ $loaded == "$records" ]] || die "bench_load holds $loaded rows, not $records"

# ---- the server's side of binary and text COPY ----------------------------------------------
sample=${tables[0]}
psql -c "CREATE TABLE bench_csv.formats (LIKE bench_load.\"$sample\");
  COPY bench_load.\"$sample\" TO '$work/sample.bin' (FORMAT binary);
  COPY bench_load.\"$sample\" TO '$work/sample.txt' (FORMAT text)"
declare -A server=([binary]="" [text]="")
for ((round = 1; round <= rounds * 3; ++round)); do
  for format in binary text; do
    file=$work/sample.bin
    [[ $format == text ]] && file=$work/sample.txt
    psql -c "TRUNCATE bench_csv.formats"
    start=$(now)
    psql -c "COPY bench_csv.formats FROM '$file' (FORMAT $format)"
    server[$format]+="$(elapsed "$start" "$(now)") "
  done
done

# ---- the report ---------------------------------------------------------------------------
median() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
load=$(median "${times[load]}")
csvcopy=$(median "${times[csvcopy]}")
copyonly=$(median "${times[copyonly]}")
echo "$records mixed records in ${#tables[@]} tables; $rounds alternating rounds, medians;" \
  "$(nproc) CPUs, PostgreSQL $("$pgbin/postgres" --version | awk '{ print $3 }')"
printf '%-52s %10s\n' command "median s" \
  "rbdump load (binary COPY)" "$load" \
  "rbdump export csv + psql \\copy csv header, together" "$csvcopy" \
  "  of which the psql \\copy runs" "$copyonly"
# The median of the rounds' own ratios: the two commands of a round ran close together.
paired=$(paste -d' ' <(tr ' ' '\n' <<< "${times[load]}" | grep .) \
  <(tr ' ' '\n' <<< "${times[csvcopy]}" | grep .) | awk '{ print $1 / $2 }' | sort -g |
  awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "load and the \\copy runs on $connections connections at once"
printf '%-52s %10s\n' "ratio load / (export csv + \\copy)" "$(ratio "$load" "$csvcopy")" \
  "  paired (median of the rounds' ratios)" "$paired" \
  "  target <= 0.8 (on the paired ratio)" \
  "$(awk -v r="$paired" 'BEGIN { print (r <= 0.8) ? "met" : "missed" }')" \
  "ratio load / (\\copy alone)" "$(ratio "$load" "$copyonly")"
binary=$(median "${server[binary]}")
text=$(median "${server[text]}")
echo "server side, COPY FROM a file of table $sample, $((rounds * 3)) rounds, medians:"
printf '%-52s %10s\n' "COPY FROM (FORMAT binary)" "$binary" "COPY FROM (FORMAT text)" "$text" \
  "ratio binary / text" "$(ratio "$binary" "$text")"
