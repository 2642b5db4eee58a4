"""rbfilter.dask on a real distributed cluster of two worker processes: read() is the
concatenation of read_pandas of each database with its source, its dtypes known from the
catalogs before a record is read; the collections it refuses; damage warned of on the client
(or raised with strict); to_parquet's files read back by the Node.js readers as the package
reads the tables; the example of docs/python.md runs; import rbfilter needs no Dask."""
import ast
import json
import os
import re
import shutil
import subprocess
import sys

import distributed
import pandas as pd
import pytest

import rbfilter
import rbfilter.dask
from conftest import EXAMPLES, one_table, write_database
from test_parquet import READERS, physical, read_back
from test_values import ALL_TYPE_ROWS, ALL_TYPES

ROWS = [cells for cells, _ in ALL_TYPE_ROWS]
KINDS = {"I": "int", "R": "float", "F": "double", "T": "text", "N": "text", "D": "date",
         "H": "time", "C": "decimal"}
DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")
DATASET = os.path.join(os.path.dirname(READERS), "dataset.mjs")
STUB = os.path.join(os.path.dirname(rbfilter.dask.__file__), "dask.pyi")


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    """One cluster for the module: two worker processes that find the built package as the
    tests do, through PYTHONPATH."""
    environment = {"PYTHONPATH": os.environ.get("PYTHONPATH", ""),
                   "PYTHONDONTWRITEBYTECODE": "1"}
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=2,
                                  dashboard_address=":0", env=environment,
                                  local_directory=str(tmp_path_factory.mktemp("workers"))
                                  ) as cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def collection(tmp_path_factory):
    """Three databases of one table ALLTYPES of every type (the third empty) and, in the
    first, every row twice so that the partitions differ in length."""
    root = tmp_path_factory.mktemp("collection")
    return [write_database(root / "a", one_table("ALLTYPES", ALL_TYPES, ROWS + ROWS)),
            write_database(root / "b", one_table("ALLTYPES", ALL_TYPES, ROWS[::-1])),
            write_database(root / "c", one_table("ALLTYPES", ALL_TYPES, []))]


def concatenated(paths, table, columns=None, **options):
    """pd.concat of read_pandas of each database, with the source column read() adds."""
    sources = pd.CategoricalDtype(paths)
    frames = []
    for path in paths:
        frame = rbfilter.read_pandas(path, table, columns, **options)
        frame["source"] = pd.Series([path] * len(frame), dtype=sources)
        frames.append(frame)
    return pd.concat(frames)


@pytest.mark.parametrize("columns", [None, ["C", "i", "D", "T"], ["N"]])
def test_read_is_every_databases_frame_with_its_source(client, collection, columns):
    frame = rbfilter.dask.read(collection, columns=columns)
    assert frame.npartitions == 3
    got = frame.compute()
    expected = concatenated(collection, "ALLTYPES", columns)
    pd.testing.assert_frame_equal(got, expected)
    # The dtypes were known before any record was read, and they are the ones read.
    pd.testing.assert_series_equal(frame.dtypes, got.dtypes)
    assert list(got["source"].cat.categories) == collection


def test_the_dtypes_come_from_the_catalog_without_reading_a_record(client, make_db):
    # Read, the date past 9999-12-31 fails; the DataFrame's dtypes are known without it.
    columns = [{"name": "ID", "type": "integer"}, {"name": "ON", "type": "date"}]
    path = make_db(one_table("EVENTS", columns, [[1, 5373485]]))
    frame = rbfilter.dask.read(path)
    assert [str(t) for t in frame.dtypes] == ["Int32", "object", "category"]
    with pytest.raises(rbfilter.Error, match="column ON"):
        frame.compute()
    # A computation that takes ID only has the workers read ID only.
    assert frame["ID"].compute().tolist() == [1]
    assert frame[["source", "ID"]].compute()["source"].tolist() == [path]
    # With dates="raw" the options reach the catalog and the workers alike.
    raw = rbfilter.dask.read(path, dates="raw")
    assert [str(t) for t in raw.dtypes] == ["Int32", "Int32", "category"]
    assert raw.compute()["ON"].tolist() == [5373485]


def test_a_reduction_runs_on_the_workers(client, collection):
    frame = rbfilter.dask.read(collection, columns=["I", "F"])
    counts = frame.groupby("source")["I"].count().compute()
    # I is null in one row of five.
    assert counts.to_dict() == {collection[0]: 8, collection[1]: 4, collection[2]: 0}


def test_a_database_named_twice_is_read_once(client, collection, tmp_path):
    folder = os.path.dirname(collection[1])
    # Its folder, its data file and a glob matching both of its files.
    frame = rbfilter.dask.read([folder, collection[1], os.path.join(folder, "T?.RBF")])
    assert frame.npartitions == 1
    assert len(frame.compute()) == len(ROWS)


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    """Databases that read() refuses without table= or with one."""
    root = tmp_path_factory.mktemp("mixed")
    number = [{"name": "N", "type": "integer"}]
    text = [{"name": "N", "type": "text", "length": 4}]

    def make(name, tables):
        return write_database(root / name, {"name": "t", "tables": [
            {"name": table, "columns": columns, "records": []} for table, columns in tables]})

    return {"one": make("one", [("A", number)]),
            "other_name": make("other_name", [("B", number)]),
            "two": make("two", [("A", number), ("B", number)]),
            "text": make("text", [("A", text)]),
            "renamed": make("renamed", [("A", [{"name": "M", "type": "integer"}])]),
            "no_a": make("no_a", [("B", number)]),
            "source": make("source", [("A", [{"name": "source", "type": "integer"}])])}


# (databases, table=, the error, what its message holds)
REFUSALS = [
    (["one", "two"], None, rbfilter.Error, r"two/T2.RBF: holds more than one user table \(A, B\)"),
    (["one", "text", "renamed"], None, rbfilter.Error,
     r"text/T2.RBF: table A has the columns \(N text\), not those of table A of .*one/T2.RBF: "
     r"\(N integer\)"),
    (["one", "renamed"], "A", rbfilter.Error, r"renamed/T2.RBF: table A has the columns \(M"),
    (["one", "no_a", "two"], "a", rbfilter.UnknownTableError, r"no_a/T2.RBF: no table named 'a'"),
    (["source"], None, rbfilter.Error, r"has a column named source"),
]


@pytest.mark.parametrize("names, table, error, message", REFUSALS)
def test_collections_that_are_no_one_frame_are_refused(mixed, names, table, error, message):
    with pytest.raises(error, match=message):
        rbfilter.dask.read([mixed[name] for name in names], table)


def test_tables_of_other_names_and_one_shape_are_one_frame(client, mixed):
    frame = rbfilter.dask.read([mixed["one"], mixed["other_name"]])
    assert frame.npartitions == 2 and list(frame.columns) == ["N", "source"]


def test_a_missing_table_is_skipped_when_asked(client, mixed):
    paths = [mixed["one"], mixed["no_a"], mixed["two"]]
    frame = rbfilter.dask.read(paths, "A", missing="skip")
    assert frame.npartitions == 2
    assert list(frame.dtypes["source"].categories) == [mixed["one"], mixed["two"]]
    assert len(frame.compute()) == 0
    with pytest.raises(rbfilter.Error, match="no database holds the table Z"):
        rbfilter.dask.read(paths, "Z", missing="skip")


def test_several_tables_are_a_partition_each(client, mixed):
    paths = [mixed["one"], mixed["two"]]
    frame = rbfilter.dask.read(paths, ["A", "b"], missing="skip")
    assert frame.npartitions == 3   # one's A, two's A and B
    assert list(frame.dtypes["source"].categories) == paths
    assert len(frame.compute()) == 0
    with pytest.raises(rbfilter.UnknownTableError, match=r"one/T2.RBF: no table named 'b'"):
        rbfilter.dask.read(paths, ["A", "b"])


@pytest.mark.parametrize("arguments, error", [
    ({"missing": "ignore"}, ValueError),
    ({"columns": ["NOPE"]}, rbfilter.UnknownColumnError),
])
def test_bad_arguments_fail_on_the_client(mixed, arguments, error):
    with pytest.raises(error):
        rbfilter.dask.read(mixed["one"], **arguments)


def test_a_glob_that_matches_nothing_is_not_found(tmp_path):
    with pytest.raises(rbfilter.NotFoundError, match="no file or folder matches"):
        rbfilter.dask.read(str(tmp_path / "*" / "T2.RBF"))


@pytest.fixture(scope="module")
def with_damage(tmp_path_factory):
    """A sound database and one whose chain breaks after two of its four records."""
    root = tmp_path_factory.mktemp("damage")
    column = [{"name": "N", "type": "integer"}]
    return [write_database(root / "sound", one_table("LEDGER", column, [[10], [11]])),
            write_database(root / "broken", one_table(
                "LEDGER", column, [[1], {"cells": [2], "link": 999999}, [3], [4]]))]


# None: the cluster's workers; "threads": Dask's threaded scheduler in this process.
@pytest.mark.parametrize("scheduler", [None, "threads"])
def test_damage_on_a_worker_warns_on_the_client_and_keeps_the_rows(client, with_damage,
                                                                    scheduler):
    frame = rbfilter.dask.read(with_damage)
    with pytest.warns(rbfilter.IncompleteWarning) as caught:
        got = frame.compute(scheduler=scheduler)
    assert got["N"].tolist() == [10, 11, 1, 2]
    messages = [str(w.message) for w in caught if w.category is rbfilter.IncompleteWarning]
    assert len(messages) == 1, messages
    assert messages[0].startswith(with_damage[1])
    assert "table LEDGER" in messages[0] and "only 2 of its 4 records" in messages[0]
    # Also when the partition is no result the client asks for but a step towards one.
    with pytest.warns(rbfilter.IncompleteWarning, match="only 2 of its 4 records"):
        assert frame["N"].sum().compute(scheduler=scheduler) == 24


def test_strict_damage_raises_with_the_partition_read(client, with_damage):
    with pytest.raises(rbfilter.IncompleteError, match="only 2 of its 4 records") as raised:
        rbfilter.dask.read(with_damage, strict=True).compute()
    partial = raised.value.partial
    assert partial["N"].tolist() == [1, 2]
    assert partial["source"].tolist() == [with_damage[1]] * 2


@pytest.fixture(scope="module")
def written(client, collection, tmp_path_factory):
    """The collection, with a second table in a fourth database, written to Parquet."""
    root = tmp_path_factory.mktemp("parquet")
    fourth = write_database(root / "d", {"name": "t", "tables": [
        {"name": "ALLTYPES", "columns": ALL_TYPES, "records": ROWS[:2]},
        {"name": "PAIRS", "columns": ALL_TYPES[:2], "records": [[1, 0.5], [2, None]]}]})
    paths = collection + [fourth]
    out = root / "out"
    return paths, out, rbfilter.dask.to_parquet(paths, out)


def test_to_parquet_writes_a_file_per_database_and_table(written):
    paths, out, files = written
    assert files == [str(out / "ALLTYPES" / f"0000{i}-T2.parquet") for i in range(4)] + [
        str(out / "PAIRS" / "00003-T2.parquet")]
    assert sorted(os.listdir(out)) == ["ALLTYPES", "PAIRS"]


def physical_columns(path, table):
    """What the package reads of `table`, as the Parquet file must hold it (dates="raw")."""
    frame = rbfilter.read_pandas(path, table, dates="raw")
    return {name: [physical(KINDS[name], None if pd.isna(value) else value)
                   for value in frame[name]] for name in frame.columns}


def test_the_readers_read_each_file_as_the_package_reads_its_table(written):
    paths, _, files = written
    sources = paths + [paths[3]]
    types = set()
    for file, path in zip(files, sources):
        table = os.path.basename(os.path.dirname(file))
        kinds = {name: KINDS[name] for name in physical_columns(path, table)}
        got = read_back(file, kinds)
        expected = physical_columns(path, table)
        for reader in ("duckdb", "arrow", "hyparquet"):
            assert got[reader]["columns"] == expected, (file, reader)
        assert got["metadata"]["rbfilter.table"] == table
        if table == "ALLTYPES":
            types.add(tuple(got["types"]))
    # The files of one table share a schema.
    assert types == {("INTEGER", "FLOAT", "DOUBLE", "VARCHAR", "VARCHAR", "DATE", "TIME",
                      "DECIMAL(18,2)")}


def test_duckdb_reads_a_tables_folder_as_one_dataset(written):
    paths, out, _ = written
    done = subprocess.run(["node", DATASET, str(out / "ALLTYPES" / "*.parquet"),
                           json.dumps(KINDS)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    each = [physical_columns(path, "ALLTYPES") for path in paths]
    assert got["columns"] == {name: sum((columns[name] for columns in each), [])
                              for name in KINDS}


def test_to_parquet_refuses_tables_of_one_name_and_other_columns(client, mixed, tmp_path):
    with pytest.raises(rbfilter.Error, match=r"text/T2.RBF: table A has the columns"):
        rbfilter.dask.to_parquet([mixed["one"], mixed["text"]], tmp_path / "out")
    assert not (tmp_path / "out").exists()


def test_table_names_become_folder_names_that_stay_apart(client, make_db, tmp_path):
    number = [{"name": "N", "type": "integer"}]
    tables = [{"name": name, "columns": number, "records": [[1]]} for name in ("A/B", ".X")]
    path = make_db({"name": "t", "tables": tables})
    files = rbfilter.dask.to_parquet(path, tmp_path / "out")
    assert files == [str(tmp_path / "out" / folder / "00000-T2.parquet")
                     for folder in ("A_B", "_X")]
    clash = make_db({"name": "t", "tables": tables + [dict(tables[0], name="A_B")]})
    with pytest.raises(rbfilter.Error, match="the tables A/B and A_B would both be written in "
                                             "the folder A_B"):
        rbfilter.dask.to_parquet(clash, tmp_path / "clash")
    assert not (tmp_path / "clash").exists()


def test_to_parquet_warns_of_damage_or_raises_with_strict(client, with_damage, tmp_path):
    with pytest.warns(rbfilter.IncompleteWarning, match="only 2 of its 4 records"):
        files = rbfilter.dask.to_parquet(with_damage, tmp_path / "warned")
    assert read_back(files[1], {"N": "int"})["duckdb"]["columns"]["N"] == [1, 2]
    with pytest.raises(rbfilter.IncompleteError) as raised:
        rbfilter.dask.to_parquet(with_damage, tmp_path / "strict", strict=True)
    assert raised.value.partial == 2
    assert "table LEDGER" in str(raised.value)


def docs_example():
    """The Python block of docs/python.md's Dask section."""
    text = open(DOCS, encoding="utf-8").read()
    section = text.split("## Dask", 1)[1].split("\n## ", 1)[0]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_documented_example_runs(tmp_path):
    for year in ("2023", "2024"):
        shutil.copytree(os.path.join(EXAMPLES, "shop"), tmp_path / "archive" / year)
    script = tmp_path / "example.py"
    script.write_text(docs_example(), encoding="utf-8")
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    orders = rbfilter.read_pandas(os.path.join(EXAMPLES, "shop"), "ORDERS")
    lines = done.stdout.splitlines()
    assert lines[-1] == str(sorted(str(tmp_path / "out" / "ORDERS" / f"0000{i}-SHOP2.parquet")
                                   for i in range(2)))
    assert f"{len(orders) * 2} rows" in lines
    # The sources are the absolute paths of the data files the relative glob found.
    for year in ("2023", "2024"):
        source = tmp_path / "archive" / year / "SHOP2.RBF"
        assert [str(source), str(len(orders))] in [line.split() for line in lines]


def test_the_stubs_declare_what_the_module_exports():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    constants = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    assert functions | constants == set(rbfilter.dask.__all__)
    for name in functions:
        assert getattr(rbfilter.dask, name).__doc__, name


def test_import_rbfilter_needs_no_dask():
    done = subprocess.run([sys.executable, "-c", "import sys, rbfilter; "
                           "print(sorted(m for m in sys.modules if m.split('.')[0] in "
                           "('dask', 'distributed', 'rbfilter')))"],
                          capture_output=True, text=True, check=True)
    assert json.loads(done.stdout.replace("'", '"')) == [
        "rbfilter", "rbfilter._errors", "rbfilter._native", "rbfilter._native._rbfilter"]
