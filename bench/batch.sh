#!/usr/bin/env bash
# rbdump batch against the shell's way, in one run: writes the 1,000,000-record mixed
# database (rbmake generate, tables of 50,000), links it into COPIES folders (hard links,
# default 40), then times in alternating rounds `rbdump batch -f csv --jobs $(nproc)` over
# the folder and `xargs -P $(nproc)` running `rbdump export --jobs 1` over the same
# databases into the same layout. Outputs are deleted between commands, outside the timing.
# Prints the median and best of each and the median of the rounds' own ratios (batch over
# xargs), with the target (at most 1.05).
#
# Usage: bench/batch.sh            Environment: ROUNDS (default 5), COPIES (default 40),
#                                  BIN (default <repo>/build/bin), WORK (keep the files there)
set -euo pipefail

rounds=${ROUNDS:-5}
copies=${COPIES:-40}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
rbdump=$bin/rbdump
jobs=$(nproc)

die() { echo "batch.sh: $*" >&2; exit 1; }
for tool in "$rbdump" "$bin/rbmake"; do
  [[ -x $tool ]] || die "$tool not found: build first (cmake --preset default && cmake --build --preset default)"
done

# The outputs of one command take about 130 MB per copy: WORK can put them on another disk.
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-batch.XXXXXX")}
[[ -n ${WORK:-} ]] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

echo "writing the database and $copies links to it in $work ..." >&2
rm -rf "$work/db" "$work/src"
"$bin/rbmake" generate --shape mixed --records 1000000 --table-size 50000 "$work/db" > /dev/null
for ((i = 1; i <= copies; ++i)); do
  mkdir -p "$work/src/c$i"
  ln "$work"/db/* "$work/src/c$i/"
done
data_name=$(cd "$work/db" && ls | grep '2\.' | head -n 1)
name=${data_name%?????}  # the database's name, as batch names its folders

run_batch() { "$rbdump" -q batch "$work/src" -f csv --jobs "$jobs" -o "$work/out/" > /dev/null; }
run_xargs() {
  for ((i = 1; i <= copies; ++i)); do
    printf '%s\n%s\n' "$work/src/c$i/$data_name" "$work/out/src/c$i/$name/"
  done | xargs -d '\n' -n 2 -P "$jobs" sh -c '"$0" -q export "$1" --jobs 1 -o "$2"' "$rbdump"
}

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'; }
declare -A times=()
ratios=""
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..." >&2
  declare -A this=()
  for run in batch xargs; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    start=$EPOCHREALTIME
    "run_$run"
    this[$run]=$(seconds_since "$start")
    times[$run]+="${this[$run]} "
  done
  ratios+="$(awk -v a="${this[batch]}" -v b="${this[xargs]}" 'BEGIN { printf "%.4f", a / b }') "
done
files=$(find "$work/out" -name '*.csv' | wc -l)
rm -rf "$work/out"

values() { tr ' ' '\n' <<< "$1" | grep . | sort -g; }
median() { values "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { values "$1" | head -n 1; }

echo "$copies copies of 1,000,000 records, $jobs jobs, $rounds rounds; the last round wrote $files CSV files"
printf '%-52s %10s %10s\n' command "median s" "best s"
printf '%-52s %10s %10s\n' "rbdump batch -f csv --jobs $jobs" "$(median "${times[batch]}")" "$(best "${times[batch]}")"
printf '%-52s %10s %10s\n' "xargs -P $jobs rbdump export --jobs 1" "$(median "${times[xargs]}")" "$(best "${times[xargs]}")"
paired=$(median "$ratios")
verdict=$(awk -v r="$paired" 'BEGIN { print (r <= 1.05) ? "met" : "missed" }')
echo "batch / xargs: paired median $paired (rounds: $ratios), target <= 1.05: $verdict"
