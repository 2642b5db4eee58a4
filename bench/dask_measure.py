#!/usr/bin/env python3
"""One measurement of bench/dask.sh, run as a process of its own so that its peak memory is
its own; prints one JSON line. The reduction is the sum of SCORE and the count of rows per
year of BORN over every table of every database (the mixed shape's columns); `loop` runs it
over read_pandas of each database in turn in this process, `dask` over rbfilter.dask.read
on a LocalCluster of worker processes (one thread each), `parquet` runs
rbfilter.dask.to_parquet there. The cluster's start, with the workers' import of the
package, is timed apart from the work.

    dask_measure.py loop JOBS DB...          (JOBS: read_pandas' jobs, 0 for one per CPU)
    dask_measure.py dask WORKERS DB...
    dask_measure.py parquet WORKERS OUT DB...
"""
import importlib
import json
import operator
import resource
import sys
import tempfile
import time

import pandas as pd

import rbfilter

COLUMNS = ["BORN", "SCORE"]


def per_year(frame):
    """SCORE's sum and the row count per year of BORN, of one table's rows."""
    years = frame["BORN"].map(operator.attrgetter("year"), na_action="ignore")
    grouped = frame["SCORE"].groupby(years.astype("Int32").rename("YEAR"))
    return pd.DataFrame({"score": grouped.sum(), "rows": grouped.size()})


# per_year's result without rows: Dask cannot find it out by calling per_year on its sample
# frame, whose object columns (BORN's dates) it fills with strings.
PER_YEAR = pd.DataFrame({"score": pd.Series(dtype="Float64"), "rows": pd.Series(dtype="int64")},
                        index=pd.Index([], dtype="Int32", name="YEAR"))


def combined(partials):
    """The per-year figures of every table from those of each, as the client gets them."""
    return partials.reset_index().groupby("YEAR").sum()


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def summary(result, seconds, **more):
    return dict(seconds=seconds, rows=int(result["rows"].sum()),
                score=float(result["score"].sum()), years=len(result),
                client_peak_mib=peak_mib(), **more)


def loop(jobs, paths):
    start = time.perf_counter()
    partials = []
    for path in paths:
        frames = rbfilter.read_pandas(path, columns=COLUMNS, jobs=jobs)
        partials.extend(per_year(frame) for frame in frames.values())
    result = combined(pd.concat(partials))
    return summary(result, time.perf_counter() - start)


def on_a_cluster(workers, work):
    """Starts the cluster, runs `work(client)` and gives its figures with the cluster's."""
    import distributed

    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as scratch, \
            distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                     dashboard_address=":0", local_directory=scratch) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(workers)
        # Every worker imports the package before the timing, as a cluster in use has.
        client.run(importlib.import_module, "rbfilter.dask")
        started = time.perf_counter() - start
        figures = work(client)
        peaks = client.run(peak_mib)
    figures.update(startup_seconds=started, worker_peak_mib=sorted(peaks.values()))
    return figures


def reduction(paths):
    def work(client):
        import rbfilter.dask
        with rbfilter.open(paths[0]) as db:
            tables = [table.name for table in db.tables]
        start = time.perf_counter()
        frame = rbfilter.dask.read(paths, tables, columns=COLUMNS)
        result = combined(frame.map_partitions(per_year, meta=PER_YEAR)).compute()
        return summary(result, time.perf_counter() - start, partitions=frame.npartitions)
    return work


def parquet(out, paths):
    def work(client):
        import rbfilter.dask
        start = time.perf_counter()
        files = rbfilter.dask.to_parquet(paths, out)
        return dict(seconds=time.perf_counter() - start, files=len(files),
                    client_peak_mib=peak_mib())
    return work


def main(arm, *arguments):
    if arm == "loop":
        return loop(int(arguments[0]), list(arguments[1:]))
    if arm == "dask":
        return on_a_cluster(int(arguments[0]), reduction(list(arguments[1:])))
    if arm == "parquet":
        return on_a_cluster(int(arguments[0]), parquet(arguments[1], list(arguments[2:])))
    raise SystemExit(f"dask_measure.py: unknown measurement {arm!r}")


if __name__ == "__main__":
    print(json.dumps(main(*sys.argv[1:])))
