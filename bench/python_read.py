#!/usr/bin/env python3
"""Times reading the benchmark's peer rows into pandas, each reader in a fresh process:
rbfilter.read_pandas on the rows as an RBase database (tables of 50,000) with its default
jobs (one per CPU) and with jobs=1, pandas.read_csv of the canonical CSV with its
defaults, and pandas.read_stata of the same rows written with DataFrame.to_stata. Prints
medians, the ratios to read_csv, and each reader's peak memory against the memory of the
DataFrames it made, as a Markdown table.

    bench/python_read.py [N] [--rounds R] [--work DIR] [--peer-rows PATH] [--build DIR]

N defaults to 1,000,000; the files are kept in DIR (default <build>/bench-data) and made
only when missing. The package and tools come from <build> (default <repo>/build).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"

# One measurement, run as its own process: imports first, then the read alone is timed;
# memory is the peak resident size the read added to the process after its imports.
MEASURE = r"""
import json, resource, sys, time
import pandas as pd
import rbfilter
reader, path = sys.argv[1], sys.argv[2]
def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
before = peak_mib()
start = time.perf_counter()
if reader == "rbfilter":
    frames = list(rbfilter.read_pandas(path).values())
elif reader == "rbfilter, jobs=1":
    frames = list(rbfilter.read_pandas(path, jobs=1).values())
elif reader == "read_csv":
    frames = [pd.read_csv(path)]
else:
    frames = [pd.read_stata(path)]
seconds = time.perf_counter() - start
frame_mib = sum(f.memory_usage(deep=True).sum() for f in frames) / 2**20
print(json.dumps({"seconds": seconds, "peak_mib": peak_mib() - before,
                  "frame_mib": frame_mib, "rows": sum(len(f) for f in frames)}))
"""

WRITE_STATA = r"""
import sys
import pandas as pd
frame = pd.read_csv(sys.argv[1], keep_default_na=False, na_values={"price": [""],
    "amount": [""], "cost": [""], "day": [""], "at": [""]})
frame["day"] = pd.to_datetime(frame["day"])
frame.to_stata(sys.argv[2], write_index=False, version=118, convert_dates={"day": "td"},
               convert_strl=["memo"])
"""


def find_peer_rows(given):
    candidates = [given] if given else [
        os.path.join(ROOT, "..", "shared", "bench", "peer_rows.py"),
        os.path.join(ROOT, "..", "..", "shared", "bench", "peer_rows.py")]
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            return os.path.abspath(candidate)
    sys.exit("python_read.py: peer_rows.py not found; give --peer-rows PATH")


def make_files(rows, work, build, peer_rows):
    os.makedirs(work, exist_ok=True)
    csv = os.path.join(work, f"table_{rows}.csv")
    database = os.path.join(work, f"rbase_{rows}")
    stata = os.path.join(work, f"table_{rows}.dta")
    if not os.path.exists(os.path.join(work, f"table_{rows}.manifest.json")):
        subprocess.run([PYTHON, peer_rows, str(rows), "--out", work, "--formats", "csv"],
                       check=True)
    if not os.path.exists(os.path.join(database, "PEER2.RBF")):
        subprocess.run([os.path.join(build, "bin", "peer_csv_to_rbase"), csv, database],
                       check=True)
    if not os.path.exists(stata):
        subprocess.run([PYTHON, "-c", WRITE_STATA, csv, stata], check=True)
    return {"rbfilter": database, "rbfilter, jobs=1": database, "read_csv": csv,
            "read_stata": stata}


def measure(reader, path, build):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    done = subprocess.run([PYTHON, "-c", MEASURE, reader, path], env=env, check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout.splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rows", nargs="?", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work")
    parser.add_argument("--peer-rows")
    args = parser.parse_args()
    work = args.work or os.path.join(args.build, "bench-data")
    files = make_files(args.rows, work, args.build, find_peer_rows(args.peer_rows))
    results = {reader: [] for reader in files}
    for _ in range(args.rounds):  # alternating rounds, so that drifts hit every reader
        for reader, path in files.items():
            results[reader].append(measure(reader, path, args.build))
    csv_seconds = statistics.median(r["seconds"] for r in results["read_csv"])
    print(f"{args.rows:,} rows, median of {args.rounds} fresh processes each, "
          f"{os.cpu_count()} CPUs\n")
    print("| reader | seconds | / read_csv | peak MiB added | DataFrame MiB | peak / DataFrame |")
    print("|---|---|---|---|---|---|")
    for reader, runs in results.items():
        seconds = statistics.median(r["seconds"] for r in runs)
        peak = statistics.median(r["peak_mib"] for r in runs)
        frame = runs[0]["frame_mib"]
        assert all(r["rows"] == args.rows for r in runs), reader
        print(f"| {reader} | {seconds:.2f} | {seconds / csv_seconds:.2f} | {peak:.0f} | "
              f"{frame:.0f} | {peak / frame:.2f} |")


if __name__ == "__main__":
    main()
