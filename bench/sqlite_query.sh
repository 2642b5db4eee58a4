#!/usr/bin/env bash
# SQL on the benchmark database in place, against SQLite's own storage, in one run: writes N
# peer rows (peer_rows.py) as an RBase database of tables of 50,000 (bench/peer_csv_to_rbase,
# eight columns), exports it once with rbdump export -f sqlite, then times in alternating
# rounds, each a whole sqlite3 process:
#   lent      .load the extension, rbase_attach, and per table
#             SELECT count(*), sum(length(NAME)) FROM T   (one column of eight converted)
#   native    the same queries on the exported file (SQLite's own storage)
#   route     what a user does today: rbdump export -f sqlite into a fresh file, then the
#             queries on it (both timed)
#   lent_all  through the extension, a query that uses all eight columns
# and prints medians, best of rounds, and the ratios the targets name (median of each round's
# own ratio, "paired"): lent / native <= 2, lent / route <= 0.3, lent / lent_all <= 0.5.
#
# Usage: bench/sqlite_query.sh [N]      (default 1000000)
# Environment: ROUNDS (default 5), BIN (default <repo>/build/bin), PEER_ROWS (peer_rows.py;
#              default shared/bench/peer_rows.py beside the repository).
set -euo pipefail

records=${1:-1000000}
rounds=${ROUNDS:-5}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
extension=$bin/../lib/rbfilter_sqlite

die() { echo "sqlite_query.sh: $*" >&2; exit 1; }
[[ $records =~ ^[1-9][0-9]*$ ]] || die "N must be a positive whole number, not '$records'"
for tool in "$bin/rbdump" "$bin/peer_csv_to_rbase" "$extension.so"; do
  [[ -e $tool ]] || die "$tool not found: build first (cmake --preset default && cmake --build --preset default)"
done
command -v sqlite3 > /dev/null || die "sqlite3 not found (scripts/bootstrap.sh installs it)"
source "$root/bench/peer_rows_path.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-sqlite-query.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "writing $records peer rows into $work ..." >&2
python3 "$peer_rows" "$records" --out "$work/peer" --formats csv > /dev/null
"$bin/peer_csv_to_rbase" "$work/peer/table_$records.csv" "$work/db" > /dev/null
db=$work/db/PEER2.RBF
"$bin/rbdump" -q export "$db" -f sqlite -o "$work/export.sqlite"
mapfile -t tables < <("$bin/rbdump" tables "$db")

one_column() {
  for t in "${tables[@]}"; do echo "SELECT count(*), sum(length(NAME)) FROM \"$t\";"; done
}
all_columns() {
  for t in "${tables[@]}"; do
    echo "SELECT count(*), sum(length(NAME)), sum(ID), sum(PRICE), sum(AMOUNT), max(DAY)," \
         "max(AT), sum(length(COST)), sum(length(MEMO)) FROM \"$t\";"
  done
}
lent_script() {  # lent_script QUERIES
  printf '.load %s\nSELECT rbase_attach(%s) > 0;\n' "$extension" "'$db'"
  "$1"
}
lent_script one_column > "$work/lent.sql"
lent_script all_columns > "$work/lent_all.sql"
one_column > "$work/native.sql"

# Both sides must answer the same before anything is timed.
diff <(sqlite3 < "$work/lent.sql" | tail -n +2) <(sqlite3 "$work/export.sqlite" < "$work/native.sql") > /dev/null ||
  die "the lent tables and the exported file answer differently"
rows=$(sqlite3 < "$work/lent.sql" | tail -n +2 | awk -F'|' '{ n += $1 } END { print n }')
[[ $rows == "$records" ]] || die "the lent tables hold $rows rows, not $records"

run_lent() { sqlite3 < "$work/lent.sql" > /dev/null; }
run_native() { sqlite3 "$work/export.sqlite" < "$work/native.sql" > /dev/null; }
run_route() {
  "$bin/rbdump" -q export "$db" -f sqlite -o "$work/route.sqlite"
  sqlite3 "$work/route.sqlite" < "$work/native.sql" > /dev/null
}
run_lent_all() { sqlite3 < "$work/lent_all.sql" > /dev/null; }

names=(lent native route lent_all)
declare -A label=(
  [lent]="extension, one column of eight"
  [native]="exported file (SQLite's storage)"
  [route]="export -f sqlite, then query"
  [lent_all]="extension, all eight columns"
)
declare -A times=()
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..." >&2
  for name in "${names[@]}"; do
    rm -f "$work/route.sqlite"
    start=$EPOCHREALTIME
    "run_$name"
    times[$name]+="$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }') "
  done
done

in_order() { tr ' ' '\n' <<< "$1" | grep .; }
sorted() { in_order "$1" | sort -g; }
median_of() { awk '{ v[NR] = $1 } END { printf "%.4f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
paired() {  # paired A B: the median of the rounds' own ratios A / B
  paste -d' ' <(in_order "${times[$1]}") <(in_order "${times[$2]}") |
    awk '{ print $1 / $2 }' | sort -g | median_of
}

echo
echo "rbfilter SQL in place: $records rows in ${#tables[@]} tables; $rounds alternating rounds;" \
  "$(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
printf '%-36s %10s %10s\n' "sqlite3 process" "median s" "best s"
for name in "${names[@]}"; do
  printf '%-36s %10s %10s\n' "${label[$name]}" "$(sorted "${times[$name]}" | median_of)" \
    "$(sorted "${times[$name]}" | head -1)"
done
echo
printf '%-36s %9s %8s %8s\n' ratio paired target result
row() {  # row LABEL A B TARGET
  local p
  p=$(paired "$2" "$3")
  printf '%-36s %9s %8s %8s\n' "$1" "$p" "$4" "$(awk -v r="$p" -v t="$4" 'BEGIN { print (r <= t) ? "met" : "missed" }')"
}
row "extension / exported file" lent native 2
row "extension / export then query" lent route 0.3
row "one column / all eight" lent lent_all 0.5
