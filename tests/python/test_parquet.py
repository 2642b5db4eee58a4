"""Database.to_parquet: the files it writes are read back by DuckDB, the Rust reader (through
Arrow) and hyparquet (tests/parquet/readers/dump.mjs), and each reader's physical values
equal what the package itself reads from the same table; the types follow the options; the
package's warnings, errors and strict mode hold for the export as for reading."""
import datetime
import errno
import json
import math
import os
import struct
import subprocess
import warnings

import pytest

import rbfilter
from conftest import one_table

READERS = os.environ.get("PARQUET_READERS", "")
UNIX_EPOCH_JULIAN_DAY = 2440588

COLUMNS = [{"name": "I", "type": "integer"}, {"name": "R", "type": "real"},
           {"name": "D", "type": "double"}, {"name": "DAY", "type": "date"},
           {"name": "T", "type": "time"}, {"name": "C", "type": "currency"},
           {"name": "S", "type": "text", "length": 12}, {"name": "M", "type": "note"}]
RECORDS = [
    [-2147483648, -0.0, "nan", 0, "24:00:00", "-999999999999.99", "Zürich  ", "a\nb"],
    [2147483646, 0.1, -0.0, "9999-12-31", "00:00:00", "1234567890123.45", "", ""],
    [None, "inf", 5e-324, -2147483648, "12:34:56", "0.05", None, "x" * 300],
    [7, 1.401298464324817e-45, 1e308, "2024-02-29", None, None, "   ", "tail   "],
]
KINDS = {"I": "int", "R": "float", "D": "double", "DAY": "date", "T": "time", "C": "decimal",
         "S": "text", "M": "text"}


def read_back(path, kinds):
    done = subprocess.run(["node", READERS, str(path), json.dumps(kinds)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def float_hex(value, form):
    return "NaN" if math.isnan(value) else struct.pack(form, value).hex()


def physical(kind, value, decimals=2):
    """The value a Parquet file holds for a value the package reads with dates="raw"."""
    if value is None:
        return None
    if kind == "float":
        return float_hex(value, ">f")
    if kind == "double":
        return float_hex(value, ">d")
    if kind == "date":
        days = value - UNIX_EPOCH_JULIAN_DAY
        return days if abs(days) < 2**31 - 1 else None
    if kind == "time":
        if isinstance(value, datetime.timedelta):
            return int(value.total_seconds() * 1000)
        return ((value.hour * 60 + value.minute) * 60 + value.second) * 1000
    if kind == "decimal":
        return str(int(value.scaleb(decimals)))
    return value


def expected_columns(path):
    """What the package reads of table T, as a Parquet file must hold it. The rows are read
    with dates="raw" (dates="date" refuses years past 9999), which reads every other column
    the same."""
    with rbfilter.open(path, dates="raw") as raw, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        rows = raw.to_records("T")
    return {name: [physical(kind, row[index]) for row in rows]
            for index, (name, kind) in enumerate(KINDS.items())}


@pytest.fixture
def database(make_db):
    return make_db(one_table("T", COLUMNS, RECORDS))


@pytest.mark.parametrize("compression", ["zstd", "snappy", "none"])
def test_every_reader_reads_what_the_package_reads(database, tmp_path, compression):
    path = tmp_path / "t.parquet"
    with rbfilter.open(database) as db, pytest.warns(rbfilter.IncompleteWarning) as caught:
        assert db.to_parquet("t", path, compression=compression) == 4
    expected = expected_columns(database)
    got = read_back(path, KINDS)
    for reader in ("duckdb", "arrow", "hyparquet"):
        assert got[reader]["names"] == list(KINDS), reader
        assert got[reader]["columns"] == expected, reader
    assert got["types"] == ["INTEGER", "FLOAT", "DOUBLE", "DATE", "TIME", "DECIMAL(18,2)",
                            "VARCHAR", "VARCHAR"]
    assert got["metadata"] == {"rbfilter.source": "T2.RBF", "rbfilter.table": "T",
                               "rbfilter.catalog_records": "4"}
    messages = [str(warning.message) for warning in caught]
    assert len(messages) == 2, messages
    assert any(m.endswith("T.C: 1 currency amount of 15 or 16 digits keeps only its first 14; "
                          "the lost digits read as 0") for m in messages), messages
    assert any(m.endswith("T.DAY: 1 date lies outside Parquet's DATE range (5877642-06-25 BC "
                          "to 5881580-07-10); written as null") for m in messages), messages


def test_options_choose_the_types_and_columns(database, tmp_path):
    path = tmp_path / "t.parquet"
    with rbfilter.open(database, dates="raw", currency_decimals=4) as db, \
            warnings.catch_warnings():
        warnings.simplefilter("ignore")
        db.to_parquet("T", path, columns=["C", "DAY", "I"])
    got = read_back(path, {"C": "decimal", "DAY": "int", "I": "int"})
    assert got["types"] == ["DECIMAL(18,4)", "INTEGER", "INTEGER"]
    assert got["duckdb"]["columns"]["DAY"] == [0, 5373484, -2147483648, 2460370]
    assert got["duckdb"]["columns"]["C"] == ["-99999999999999", "123456789012340", "5", None]


def test_strict_raises_after_the_file_is_written(make_db, tmp_path):
    broken = make_db(one_table("B", [{"name": "N", "type": "integer"}],
                               [{"cells": [10], "link": 1000000}, [11]]))
    path = tmp_path / "b.parquet"
    with rbfilter.open(broken, strict=True) as db, pytest.raises(rbfilter.IncompleteError) as raised:
        db.to_parquet("B", path)
    assert raised.value.partial == 1
    got = read_back(path, {"N": "int"})
    assert got["arrow"]["columns"]["N"] == [10]
    assert "only 1 of its 2 records could be exported" in got["metadata"]["rbfilter.damage"]


def test_bad_arguments_fail_before_anything_is_written(database, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    path = out / "t.parquet"
    with rbfilter.open(database) as db:
        for arguments, error in [({"compression": "gzip"}, ValueError),
                                 ({"columns": []}, ValueError),
                                 ({"columns": ["I", "I"]}, ValueError),
                                 ({"columns": ["NOPE"]}, rbfilter.UnknownColumnError)]:
            with pytest.raises(error):
                db.to_parquet("T", path, **arguments)
    assert os.listdir(out) == []


def test_a_file_that_cannot_be_written_is_a_write_error(database, tmp_path):
    path = tmp_path / "missing" / "t.parquet"
    with rbfilter.open(database) as db, pytest.raises(rbfilter.WriteError) as raised:
        db.to_parquet("T", path)
    assert isinstance(raised.value, OSError)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == str(path)
    assert str(path) in str(raised.value)
    assert os.listdir(tmp_path) == ["db0"]
