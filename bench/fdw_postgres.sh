#!/usr/bin/env bash
# rbase_fdw against PostgreSQL's own heap and against rbdump load, on one throwaway
# PostgreSQL 15 server in one run. The server is a copy of the installed one's bin, lib and
# share folders with the build's wrapper installed into it (cmake --install --component
# rbase_fdw --prefix), as the tests make it. Writes a mixed-shape database of N records
# (tables of 50,000) with rbmake, loads it once with rbdump load (the heap tables), imports it
# with IMPORT FOREIGN SCHEMA, then in alternating rounds times
#   scan-fdw    SELECT count(*), sum(length(name)) over every foreign table,
#   scan-heap   the same over every table rbdump load made,
#   copy-fdw    CREATE TABLE ... AS SELECT * FROM each foreign table (dropped before, untimed),
#   load        rbdump load DB URI --if-exists replace (one job: load streams its tables in turn);
# and, when Debian's postgresql-15-ogr-fdw is installed (scripts/bootstrap.sh --bench), the
#   peer-scan   ogr_fdw: SELECT count(*), sum(length(name)) over the dBase file of N rows that
#               shared/bench/peer_rows.py writes, and peer-copy, CREATE TABLE AS of it;
#   ours-scan   the same over the database bench/peer_csv_to_rbase makes of the same rows (in
#               tables of 50,000), and ours-copy;
# and prints medians and the ratios fdw / heap, CREATE TABLE AS / load and ours / peer.
#
# Usage: bench/fdw_postgres.sh [N]      (default 1000000)
# Environment: ROUNDS (default 3), BUILD (default <repo>/build), PGCONFIG (default pg_config),
#              PEER_ROWS (peer_rows.py; default shared/bench/peer_rows.py beside the repository).
set -euo pipefail

records=${1:-1000000}
rounds=${ROUNDS:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build}
bin=$build/bin
pgconfig=${PGCONFIG:-pg_config}

die() { echo "fdw_postgres.sh: $*" >&2; exit 1; }
[[ $records =~ ^[1-9][0-9]*$ ]] || die "N must be a positive whole number, not '$records'"
for tool in "$bin/rbmake" "$bin/rbdump" "$build/postgres_fdw/rbase_fdw.so"; do
  [[ -e $tool ]] || die "$tool not found (build the default preset first)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-fdw.XXXXXX")
chmod 755 "$work"
as_server=()
if [[ $(id -u) == 0 ]]; then
  mkdir "$work/cluster" && chown postgres "$work/cluster"
  as_server=(runuser -u postgres --)
else
  mkdir "$work/cluster"
fi
stop() {
  "${as_server[@]}" "$work/tree/$bin_below/pg_ctl" -D "$work/cluster/data" -m immediate -w stop \
    > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

# ---- the server tree: the folders below the root that bin, lib and share have in common ----
pg_bin=$("$pgconfig" --bindir) pg_lib=$("$pgconfig" --pkglibdir) pg_share=$("$pgconfig" --sharedir)
pg_root=$pg_bin
while [[ $pg_lib/ != "$pg_root"/* || $pg_share/ != "$pg_root"/* ]]; do pg_root=$(dirname "$pg_root"); done
bin_below=${pg_bin#"$pg_root"/}
for dir in "$pg_bin" "$pg_lib" "$pg_share"; do
  mkdir -p "$(dirname "$work/tree/${dir#"$pg_root"/}")"
  cp -a "$dir" "$work/tree/${dir#"$pg_root"/}"
done
cmake --install "$build" --component rbase_fdw --prefix "$work/tree" > /dev/null
pgbin=$work/tree/$bin_below

"${as_server[@]}" "$pgbin/initdb" -D "$work/cluster/data" -U bench --auth=trust --encoding=UTF8 \
  --locale=C.UTF-8 > /dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$work/cluster/data" -l "$work/cluster/server.log" -w \
  -o "-k $work/cluster -c listen_addresses='' -p 5432 -c fsync=off -c max_wal_size=4GB" start \
  > /dev/null
uri="postgresql://bench@/postgres?host=$work/cluster&port=5432"
psql() { "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -d "$uri" "$@"; }

"$bin/rbmake" generate --shape mixed --records "$records" --table-size 50000 "$work/db" > /dev/null
chmod -R a+rX "$work/db"
db=$(ls "$work"/db/*2.RBF)
"$bin/rbdump" -q load "$db" "$uri" --schema heap
psql -c "CREATE EXTENSION rbase_fdw" -c "CREATE SERVER legacy FOREIGN DATA WRAPPER rbase_fdw" \
     -c "CREATE SCHEMA fdw" \
     -c "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO fdw OPTIONS (database '$db')"
mapfile -t tables < <(psql -A -t -c "SELECT foreign_table_name FROM information_schema.foreign_tables
                                     WHERE foreign_table_schema = 'fdw' ORDER BY 1")

# The peer's rows, when ogr_fdw is there: its dBase file, and our database of the same rows.
peer=false
if [[ -f $work/tree/${pg_share#"$pg_root"/}/extension/ogr_fdw.control ]]; then
  peer=true
  peer_rows=${PEER_ROWS:-}
  for candidate in "$root/../shared/bench/peer_rows.py" "$root/../../shared/bench/peer_rows.py"; do
    [[ -z $peer_rows && -f $candidate ]] && peer_rows=$candidate
  done
  [[ -f $peer_rows ]] || die "peer_rows.py not found: give its path in PEER_ROWS"
  python3 "$peer_rows" "$records" --out "$work/peer" --formats csv,dbf > /dev/null
  "$bin/peer_csv_to_rbase" "$work/peer/table_$records.csv" "$work/peerdb" > /dev/null
  chmod -R a+rX "$work/peer" "$work/peerdb"
  psql -c "CREATE EXTENSION ogr_fdw" -c "CREATE SCHEMA peer" -c "CREATE SCHEMA ours" \
       -c "CREATE SERVER dbase FOREIGN DATA WRAPPER ogr_fdw OPTIONS
             (datasource '$work/peer/table_$records.dbf', format 'ESRI Shapefile')" \
       -c "IMPORT FOREIGN SCHEMA ogr_all FROM SERVER dbase INTO peer" \
       -c "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO ours
             OPTIONS (database '$work/peerdb/PEER2.RBF')"
  mapfile -t peer_tables < <(psql -A -t -c "SELECT foreign_table_name FROM information_schema.foreign_tables
                                            WHERE foreign_table_schema = 'peer'")
  mapfile -t our_tables < <(psql -A -t -c "SELECT foreign_table_name FROM information_schema.foreign_tables
                                           WHERE foreign_table_schema = 'ours'")
  [[ $(psql -A -t -c "SELECT count(*) FROM peer.\"${peer_tables[0]}\"") == "$records" ]] ||
    die "ogr_fdw does not read $records rows from the dBase file"
fi

# One statement per table of a list, as one psql script.
each() { local format=$1 t; shift; for t in "$@"; do printf "$format\n" "$t" "$t"; done; }
scan() { each "SELECT count(*), sum(length(name)) FROM $1.\"%s\";" "${@:2}" | psql > /dev/null; }
copy() {
  psql -c "DROP SCHEMA IF EXISTS copy CASCADE" -c "CREATE SCHEMA copy" 2> /dev/null
  local start; start=$(now)
  each "CREATE TABLE copy.\"%s\" AS SELECT * FROM $1.\"%s\";" "${@:2}" | psql
  elapsed "$start" "$(now)"
}

# ---- the rounds ---------------------------------------------------------------------------
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
declare -A times=([scanfdw]="" [scanheap]="" [copyfdw]="" [load]="" [peerscan]="" [oursscan]=""
                  [peercopy]="" [ourscopy]="")
for ((round = 1; round <= rounds; ++round)); do
  start=$(now); scan fdw "${tables[@]}"; times[scanfdw]+="$(elapsed "$start" "$(now)") "
  start=$(now); scan heap "${tables[@]}"; times[scanheap]+="$(elapsed "$start" "$(now)") "
  times[copyfdw]+="$(copy fdw "${tables[@]}") "
  start=$(now)
  "$bin/rbdump" -q load "$db" "$uri" --schema loaded --if-exists replace
  times[load]+="$(elapsed "$start" "$(now)") "
  if $peer; then
    start=$(now); scan peer "${peer_tables[@]}"; times[peerscan]+="$(elapsed "$start" "$(now)") "
    start=$(now); scan ours "${our_tables[@]}"; times[oursscan]+="$(elapsed "$start" "$(now)") "
    times[peercopy]+="$(copy peer "${peer_tables[@]}") "
    times[ourscopy]+="$(copy ours "${our_tables[@]}") "
  fi
done

median() { tr ' ' '\n' <<< "$1" | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "records: $records in ${#tables[@]} tables; rounds: $rounds (medians, seconds)"
keys=(scanfdw scanheap copyfdw load)
$peer && keys+=(peerscan oursscan peercopy ourscopy)
for key in "${keys[@]}"; do
  printf "  %-9s %s   (%s)\n" "$key" "$(median "${times[$key]}")" "${times[$key]% }"
done
echo "  scan fdw / heap:          $(ratio "$(median "${times[scanfdw]}")" "$(median "${times[scanheap]}")")"
echo "  CREATE TABLE AS / load:   $(ratio "$(median "${times[copyfdw]}")" "$(median "${times[load]}")")"
if $peer; then
  echo "  scan ours / ogr_fdw:      $(ratio "$(median "${times[oursscan]}")" "$(median "${times[peerscan]}")")"
  echo "  copy ours / ogr_fdw:      $(ratio "$(median "${times[ourscopy]}")" "$(median "${times[peercopy]}")")"
else
  echo "  (no ogr_fdw: scripts/bootstrap.sh --bench installs it for the peer comparison)"
fi
