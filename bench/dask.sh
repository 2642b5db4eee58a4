#!/usr/bin/env bash
# rbfilter.dask against one process: ten copies (hard links) of the 1M-row benchmark
# database (rbmake generate, mixed shape, tables of 50,000), and in alternating rounds, each
# measurement a process of its own (bench/dask_measure.py): the reduction (SCORE's sum and
# the row count per year of BORN) over read_pandas of each database in a loop, with the
# default jobs and with jobs=1, and through rbfilter.dask.read on a LocalCluster of WORKERS
# worker processes and of one; rbfilter.dask.to_parquet on WORKERS workers against
# `rbdump batch -f parquet --jobs WORKERS` over the same databases, when this build's rbdump
# has batch (else it says so and leaves that out). Outputs go to fresh folders made before
# the timing and are deleted between rounds. Prints the medians, the paired ratios (the
# median of each round's own), the cluster's overhead per partition (the one-worker
# cluster's time less the one-job loop's, over the partitions), the cluster's start, and
# the peak memory of each process (client and every worker).
#
# Usage: bench/dask.sh
# Environment: ROUNDS (default 5), WORKERS (default 4), COPIES (default 10), RECORDS
#              (default 1000000), BUILD (default <repo>/build), WORK (a folder to keep the
#              databases in; default a temporary one, removed after).
set -euo pipefail

rounds=${ROUNDS:-5}
workers=${WORKERS:-4}
copies=${COPIES:-10}
records=${RECORDS:-1000000}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build}
rbdump=$build/bin/rbdump
python=/usr/bin/python3
measure=$root/bench/dask_measure.py
export PYTHONPATH=$build/python${PYTHONPATH:+:$PYTHONPATH}

die() { echo "dask.sh: $*" >&2; exit 1; }

for tool in "$rbdump" "$build/bin/rbmake"; do
  [[ -x $tool ]] || die "$tool not found: build first (cmake --preset default && cmake --build --preset default)"
done
"$python" -c "import distributed, rbfilter.dask" 2> /dev/null ||
  die "rbfilter.dask or distributed cannot be imported: build first (scripts/bootstrap.sh" \
      "installs Dask)"
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: apt-get install time"

if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-dask.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# ---- the databases -------------------------------------------------------------------------

if [[ ! -f $work/db00/BENCH2.RBF ]]; then
  "$build/bin/rbmake" generate --shape mixed --records "$records" --table-size 50000 \
    "$work/db00" >&2
fi
databases=()
for ((i = 0; i < copies; i++)); do
  copy=$work/$(printf 'db%02d' "$i")
  if ((i > 0)); then
    mkdir -p "$copy"
    ln -f "$work/db00/BENCH1.RBF" "$work/db00/BENCH2.RBF" "$copy/"
  fi
  databases+=("$copy")
done

# An rbdump without batch answers 'batch --help' with its own help (exit 0), not batch's.
batch=yes
if ! "$rbdump" batch --help 2>&1 | grep -q 'Usage:.* batch'; then
  batch=
  echo "dask.sh: '$rbdump batch --help' shows no batch usage: this rbdump has no batch" \
       "command, so to_parquet is not compared with 'rbdump batch -f parquet'" >&2
fi

# ---- the rounds: one JSON line per measurement, in $work/figures.jsonl ----------------------

figures=$work/figures.jsonl
: > "$figures"
record() {  # NAME ROUND JSON
  printf '{"name": "%s", "round": %d, "figures": %s}\n' "$1" "$2" "$3" >> "$figures"
}
measure() {  # NAME ROUND MEASUREMENT ARGUMENT...: one run of dask_measure.py, recorded
  local name=$1 round=$2 result
  shift 2
  result=$("$python" "$measure" "$@") || die "$name failed in round $round"
  record "$name" "$round" "$result"
}
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds ..." >&2
  measure loop_default_jobs "$round" loop 0 "${databases[@]}"
  measure loop_one_job "$round" loop 1 "${databases[@]}"
  measure dask_workers "$round" dask "$workers" "${databases[@]}"
  measure dask_one_worker "$round" dask 1 "${databases[@]}"
  out=$work/out_dask
  rm -rf "$out"
  mkdir "$out"
  measure to_parquet "$round" parquet "$workers" "$out" "${databases[@]}"
  rm -rf "$out"
  if [[ -n $batch ]]; then
    out=$work/out_batch
    rm -rf "$out"
    mkdir "$out"
    /usr/bin/time -f '%e %M' -o "$work/batch.time" "$rbdump" --quiet batch "${databases[@]}" \
      -f parquet -o "$out/" --jobs "$workers" > /dev/null 2> "$work/batch.err" ||
      die "rbdump batch failed: $(cat "$work/batch.err")"
    read -r seconds kib < "$work/batch.time"
    record rbdump_batch "$round" "{\"seconds\": $seconds, \"client_peak_mib\": $((kib / 1024))}"
    rm -rf "$out"
  fi
done

# ---- the summary -----------------------------------------------------------------------------

"$python" - "$figures" "$workers" "$copies" <<'EOF'
import collections, json, statistics, sys

figures, workers, copies = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
runs = collections.defaultdict(list)
for line in open(figures, encoding="utf-8"):
    entry = json.loads(line)
    runs[entry["name"]].append(entry["figures"])

def median(name, key="seconds"):
    return statistics.median(run[key] for run in runs[name])

def paired(name, base):
    return statistics.median(a["seconds"] / b["seconds"] for a, b in zip(runs[name], runs[base]))

results = {(run["rows"], round(run["score"], 3)) for name in ("loop_default_jobs", "loop_one_job",
           "dask_workers", "dask_one_worker") for run in runs[name]}
assert len(results) == 1, f"the reductions differ: {results}"
rows = results.pop()[0]
partitions = runs["dask_workers"][0]["partitions"]
print(f"{copies} databases, {partitions} partitions, {rows} rows with a year; "
      f"{len(runs['loop_one_job'])} rounds, medians\n")
print("| run | seconds | / loop, default jobs (paired) | client peak MiB | worker peak MiB |")
print("|---|---|---|---|---|")
for name, label in [("loop_default_jobs", "read_pandas loop, default jobs"),
                    ("loop_one_job", "read_pandas loop, jobs=1"),
                    ("dask_workers", f"rbfilter.dask.read, {workers} workers"),
                    ("dask_one_worker", "rbfilter.dask.read, 1 worker")]:
    peaks = [max(run["worker_peak_mib"]) for run in runs[name] if "worker_peak_mib" in run]
    worker = f"{statistics.median(peaks):.0f} (largest of each run)" if peaks else "-"
    print(f"| {label} | {median(name):.2f} | {paired(name, 'loop_default_jobs'):.2f} | "
          f"{median(name, 'client_peak_mib'):.0f} | {worker} |")
print(f"\nspeed-up of {workers} workers: {1 / paired('dask_workers', 'loop_default_jobs'):.2f}x "
      f"the default-jobs loop, {1 / paired('dask_workers', 'loop_one_job'):.2f}x the one-job loop")
overhead = statistics.median(d["seconds"] - l["seconds"]
                             for d, l in zip(runs["dask_one_worker"], runs["loop_one_job"]))
print(f"cluster overhead per partition: {1000 * overhead / partitions:.1f} ms "
      f"(one worker against the one-job loop); cluster start: "
      f"{median('dask_workers', 'startup_seconds'):.2f} s with {workers} workers, "
      f"{median('dask_one_worker', 'startup_seconds'):.2f} s with 1")
for name in ("dask_workers", "to_parquet"):
    each = ("/".join(f"{peak:.0f}" for peak in run["worker_peak_mib"]) for run in runs[name])
    print(f"worker peaks, {name}, by round: {'; '.join(each)} MiB")
print(f"\nto_parquet on {workers} workers: {median('to_parquet'):.2f} s, "
      f"{runs['to_parquet'][0]['files']} files, client peak "
      f"{median('to_parquet', 'client_peak_mib'):.0f} MiB")
if runs["rbdump_batch"]:
    print(f"rbdump batch -f parquet --jobs {workers}: {median('rbdump_batch'):.2f} s, peak "
          f"{median('rbdump_batch', 'client_peak_mib'):.0f} MiB; to_parquet / batch "
          f"(paired): {paired('to_parquet', 'rbdump_batch'):.2f}")
else:
    print("rbdump batch: not in this build, not compared")
EOF
