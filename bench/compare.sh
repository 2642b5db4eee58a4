#!/usr/bin/env bash
# Whole-process comparison on one machine, in one run: writes a mixed-shape database of N
# records (tables of 50,000) with rbmake, converts it once to SQLite with rbdump, then times
# in alternating rounds cat of the data file (the limit), rbdump count, rbdump export csv,
# sqlite3 -csv of the same rows (the peer) and rbdump export jsonl, and prints medians and
# the ratios the targets name, plus rbdump's peak RSS for 10,000 and for N records.
#
# Usage: bench/compare.sh [N]      (default 1000000)
# Environment: ROUNDS (default 5), BIN (default <repo>/build/bin, the README's build),
#              WORK (a folder to keep the files in; default a temporary one, removed after).
set -euo pipefail

records=${1:-1000000}
rounds=${ROUNDS:-5}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
rbmake=$bin/rbmake
rbdump=$bin/rbdump
table_size=50000
small_records=10000

die() { echo "compare.sh: $*" >&2; exit 1; }

[[ $records =~ ^[1-9][0-9]*$ ]] || die "N must be a positive whole number, not '$records'"
for tool in "$rbmake" "$rbdump"; do
  [[ -x $tool ]] || die "$tool not found: build first (cmake --preset default && cmake --build --preset default)"
done
for tool in sqlite3 /usr/bin/time; do
  command -v "$tool" > /dev/null || die "$tool not found (scripts/bootstrap.sh installs it)"
done

if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-compare.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# ---- the databases ------------------------------------------------------------------------

generate() {  # generate RECORDS FOLDER
  "$rbmake" generate --shape mixed --records "$1" --table-size "$table_size" --seed 1 \
    --name BENCH "$2" > /dev/null
}

echo "writing $records mixed records (tables of $table_size) into $work ..." >&2
generate "$records" "$work/db"
generate "$small_records" "$work/small"
db=$work/db/BENCH2.RBF
small=$work/small/BENCH2.RBF
sqlite_copy=$work/bench.sqlite
rm -f "$sqlite_copy"
"$rbdump" -q export "$db" --format sqlite -o "$sqlite_copy"
mapfile -t tables < <("$rbdump" tables "$db")

# The same rows on both sides: rbdump's count and the SQLite copy's.
rbdump_rows=$("$rbdump" -q count "$db" | awk '{ n += $NF } END { print n }')
select_counts=""
for t in "${tables[@]}"; do select_counts+="SELECT count(*) FROM \"$t\";"; done
sqlite_rows=$(sqlite3 "$sqlite_copy" "$select_counts" | awk '{ n += $1 } END { print n }')
[[ $rbdump_rows == "$records" && $sqlite_rows == "$records" ]] ||
  die "row counts differ: asked $records, rbdump counts $rbdump_rows, SQLite holds $sqlite_rows"

# ---- the commands timed ------------------------------------------------------------------
# rbdump writes several tables of CSV or JSONL only into files (one a table), so its exports
# go into a folder of the work folder, emptied outside the timing: writing them costs rbdump
# what sqlite3, writing to /dev/null, does not pay. sqlite3 gets all tables in one process.

select_all=""
for t in "${tables[@]}"; do select_all+="SELECT * FROM \"$t\";"; done
out=$work/out

export_all() { "$rbdump" -q export "$db" --format "$1" -o "$out/"; }  # export_all FORMAT

run_cat() { cat "$db" > /dev/null; }
run_count() { "$rbdump" -q count "$db" > /dev/null; }
run_csv() { export_all csv; }
run_sqlite() { sqlite3 -csv "$sqlite_copy" "$select_all" > /dev/null; }
run_jsonl() { export_all jsonl; }

names=(cat count csv sqlite jsonl)
declare -A label=(
  [cat]="cat data file"
  [count]="rbdump count"
  [csv]="rbdump export --format csv -o DIR/"
  [sqlite]="sqlite3 -csv > /dev/null"
  [jsonl]="rbdump export --format jsonl -o DIR/"
)
declare -A times=()

seconds_since() {  # seconds_since START (an EPOCHREALTIME value)
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'
}

for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..." >&2
  for name in "${names[@]}"; do
    rm -rf "$out"
    start=$EPOCHREALTIME
    "run_$name"
    times[$name]+="$(seconds_since "$start") "
  done
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med=()
for name in "${names[@]}"; do med[$name]=$(median "${times[$name]}"); done

# ---- peak RSS of rbdump export csv, one process for all tables ---------------------------

peak_rss_kb() {  # peak_rss_kb DATAFILE
  rm -rf "$out"
  /usr/bin/time -f %M -o "$work/rss" "$rbdump" -q export "$1" --format csv -o "$out/" > /dev/null
  cat "$work/rss"
}
rss_small=$(peak_rss_kb "$small")
rss_large=$(peak_rss_kb "$db")

# ---- the table ---------------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "missed" }'; }

data_bytes=$(stat -c %s "$db")
echo
echo "rbfilter compare: $records mixed records in ${#tables[@]} tables, data file $data_bytes bytes;"
echo "$rounds alternating rounds, medians; $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo
printf '%-38s %12s %14s %10s\n' command "median s" "records/s" "MB/s"
for name in "${names[@]}"; do
  printf '%-38s %12.4f %14.0f %10.1f\n' "${label[$name]}" "${med[$name]}" \
    "$(awk -v n="$records" -v s="${med[$name]}" 'BEGIN { print n / s }')" \
    "$(awk -v b="$data_bytes" -v s="${med[$name]}" 'BEGIN { print b / s / 1e6 }')"
done

csv_ratio=$(ratio "${med[csv]}" "${med[sqlite]}")
count_ratio=$(ratio "${med[count]}" "${med[cat]}")
jsonl_ratio=$(ratio "${med[jsonl]}" "${med[sqlite]}")
rss_gap_mb=$(awk -v a="$rss_small" -v b="$rss_large" 'BEGIN { d = b - a; if (d < 0) d = -d; printf "%.1f", d / 1024 }')
echo
printf '%-44s %10s %10s %8s\n' ratio value target result
printf '%-44s %10s %10s %8s\n' "csv export / sqlite3 -csv" "$csv_ratio" "<= 0.100" "$(verdict "$csv_ratio" 0.1)"
printf '%-44s %10s %10s %8s\n' "rbdump count / cat" "$count_ratio" "<= 2.000" "$(verdict "$count_ratio" 2)"
printf '%-44s %10s %10s %8s\n' "jsonl export / sqlite3 -csv" "$jsonl_ratio" "-" "-"
echo
printf '%-44s %10s\n' "peak RSS, rbdump export csv, $small_records records" "$((rss_small / 1024)) MB"
printf '%-44s %10s\n' "peak RSS, rbdump export csv, $records records" "$((rss_large / 1024)) MB"
printf '%-44s %10s %10s %8s\n' "RSS difference" "$rss_gap_mb MB" "<= 4 MB" "$(verdict "$rss_gap_mb" 4)"
