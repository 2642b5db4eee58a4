"""Failures as Python exceptions with rbdump's messages; tables and columns asked for that
the database lacks as lookup errors naming what it has; damage as a warning (or with
strict=True an error that keeps what was read), and two iterations of one database."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import warnings

import numpy
import pytest

import rbfilter
from conftest import EXAMPLES, RBMAKE, one_table, rbdump

SHOP = os.path.join(EXAMPLES, "shop", "SHOP2.RBF")
DAMAGED = os.path.join(EXAMPLES, "damaged_chain", "DAMAGED2.RBF")


def rbdump_message(path):
    """The message rbdump gives when it cannot open `path`, without its program prefix."""
    code, _, err = rbdump("tables", path)
    assert code != 0
    line = err.strip().splitlines()[-1]
    assert line.startswith("rbdump: ")
    return line[len("rbdump: "):]


def test_a_missing_file_is_file_not_found(tmp_path):
    path = str(tmp_path / "NOPE2.RBF")
    with pytest.raises(FileNotFoundError) as raised:
        rbfilter.open(path)
    assert isinstance(raised.value, rbfilter.Error)
    assert str(raised.value) == rbdump_message(path)


def test_a_missing_schema_file_is_file_not_found_with_rbdumps_message(tmp_path):
    shutil.copy(SHOP, tmp_path / "SHOP2.RBF")
    path = str(tmp_path / "SHOP2.RBF")
    with pytest.raises(rbfilter.NotFoundError) as raised:
        rbfilter.open(path)
    assert isinstance(raised.value, FileNotFoundError)
    assert "SHOP1.RBF" in str(raised.value)
    assert str(raised.value) == rbdump_message(path)


@pytest.mark.parametrize("files, opened", [
    ({"notes.txt": b"hello"}, "notes.txt"),                              # not a database name
    ({}, "."),                                                           # a folder without one
    ({"JUNK1.RBF": b"\x00" * 1024, "JUNK2.RBF": b"\x00" * 64}, "JUNK2.RBF"),  # no table
])
def test_what_is_no_database_is_not_a_database_error(tmp_path, files, opened):
    for name, content in files.items():
        (tmp_path / name).write_bytes(content)
    path = str(tmp_path / opened)
    with pytest.raises(rbfilter.NotADatabaseError) as raised:
        rbfilter.open(path)
    assert isinstance(raised.value, rbfilter.Error)
    assert not isinstance(raised.value, FileNotFoundError)
    assert str(raised.value) == rbdump_message(path)


def test_an_unknown_table_is_an_error_naming_the_tables():
    with rbfilter.open(SHOP) as db:
        with pytest.raises(rbfilter.Error, match="CUSTOMER, PRODUCT, ORDERS"):
            db.table("NOPE")


SHOP_TABLES = "CUSTOMER, PRODUCT, ORDERS"


# (table asked for, the error, the standard class it also is, the message after the path)
MISSING_TABLES = [
    ("NOPE", rbfilter.UnknownTableError, KeyError,
     f"no table named 'NOPE'; its tables are: {SHOP_TABLES}"),
    (3, rbfilter.TablePositionError, IndexError,
     f"no table at position 3; its 3 tables, from position 0, are: {SHOP_TABLES}"),
    # Positions count from 0 only: -1 is no way to ask for the last table.
    (-1, rbfilter.TablePositionError, IndexError,
     f"no table at position -1; its 3 tables, from position 0, are: {SHOP_TABLES}"),
]


@pytest.mark.parametrize("asked, error, standard, message", MISSING_TABLES)
def test_a_table_the_database_lacks_is_a_lookup_error_naming_database_and_tables(
        asked, error, standard, message):
    with rbfilter.open(SHOP) as db:
        for call in (db.table, db.to_records, db.to_pandas,
                     lambda t: rbfilter.read_pandas(SHOP, t)):
            with pytest.raises(error) as raised:
                call(asked)
            assert isinstance(raised.value, rbfilter.Error)
            assert isinstance(raised.value, standard)
            # Unquoted, unlike a KeyError's own message.
            assert str(raised.value) == f"{db.path}: {message}"


@pytest.mark.parametrize("asked", [True, False, 1.0, b"ORDERS"])
def test_only_an_int_is_a_position(asked):
    with rbfilter.open(SHOP) as db:
        for call in (db.table, db.to_records, lambda t: rbfilter.read_pandas(SHOP, t)):
            with pytest.raises(TypeError, match="its position \\(int\\) or its name"):
                call(asked)
        # Any integer type is one: numpy's, as pandas code holds them.
        assert db.table(numpy.int64(2)).name == db.table(2).name == "ORDERS"


def test_a_table_of_another_database_is_refused(make_db):
    other = make_db(one_table("LEDGER", [{"name": "N", "type": "integer"}], [[1]]))
    with rbfilter.open(SHOP) as shop, rbfilter.open(SHOP) as again, \
            rbfilter.open(other) as ledger:
        for foreign, owner in [(ledger.tables[0], ledger), (again.tables[2], again)]:
            for call in (shop.table, shop.to_records, shop.to_pandas):
                with pytest.raises(rbfilter.Error) as raised:
                    call(foreign)
                assert str(raised.value) == (
                    f"{shop.path}: the table '{foreign.name}' is one of another Database "
                    f"({owner.path}); ask this one for its own: db.table('{foreign.name}')")
        assert shop.table(shop.tables[2]) is shop.tables[2]
        assert shop.to_records(again.table(2).name) == again.to_records(2)


def test_a_column_the_table_lacks_is_a_key_error_naming_database_table_and_columns():
    with pytest.raises(rbfilter.UnknownColumnError) as raised:
        rbfilter.read_pandas(SHOP, "orders", columns=["TOTAL", "NOPE"])
    assert isinstance(raised.value, rbfilter.Error) and isinstance(raised.value, KeyError)
    with rbfilter.open(SHOP) as db:
        assert str(raised.value) == (
            f"{db.path}: the table 'ORDERS' has no column named 'NOPE'; its columns are: "
            "ORDERID, CUSTID, SKU, DAY, AT, TOTAL, MEMO")
    with pytest.raises(rbfilter.UnknownColumnError, match="table 'CUSTOMER' has no column "
                       "named 'TOTAL'; its columns are: CUSTID, NAME, CITY, JOINED, BALANCE"):
        rbfilter.read_pandas(SHOP, columns=["TOTAL"])


def test_a_closed_database_is_refused():
    db = rbfilter.open(pathlib.Path(SHOP))
    assert db.to_records("PRODUCT")[0][0] == "A-100"
    db.close()
    with pytest.raises(rbfilter.Error, match="closed"):
        db.to_records("CUSTOMER")


def damaged_rows(make_db):
    """A table whose chain breaks after two of its four records: 1 and 2 are kept."""
    return make_db(one_table("LEDGER", [{"name": "N", "type": "integer"}],
                             [[1], {"cells": [2], "link": 999999}, [3], [4]]))


def read_each_way(db):
    return {"rows": lambda: [n for (n,) in db.rows("LEDGER")],
            "records": lambda: [n for (n,) in db.to_records("LEDGER")],
            "columns": lambda: db.to_columns("LEDGER")["N"],
            "pandas": lambda: db.to_pandas("LEDGER")["N"].tolist()}


@pytest.mark.parametrize("way", ["rows", "records", "columns", "pandas"])
def test_damage_warns_naming_the_table_and_keeps_the_rows(make_db, way):
    path = damaged_rows(make_db)
    with rbfilter.open(path) as db:
        with pytest.warns(rbfilter.IncompleteWarning) as caught:
            values = read_each_way(db)[way]()
    assert values == [1, 2]
    (warning,) = caught
    message = str(warning.message)
    assert "table LEDGER" in message and "only 2 of its 4 records" in message
    code, _, err = rbdump("export", "--format", "jsonl", path)
    assert code == 1 and message.replace("be read", "be exported") in err


@pytest.mark.parametrize("way", ["records", "columns", "pandas"])
def test_strict_damage_raises_with_what_was_read(make_db, way):
    path = damaged_rows(make_db)
    with rbfilter.open(path, strict=True) as db:
        with pytest.raises(rbfilter.IncompleteError) as raised:
            read_each_way(db)[way]()
    assert isinstance(raised.value, rbfilter.Error)
    assert "only 2 of its 4 records" in str(raised.value)
    partial = raised.value.partial
    kept = {"records": lambda: [n for (n,) in partial],
            "columns": lambda: partial["N"],
            "pandas": lambda: partial["N"].tolist()}[way]()
    assert kept == [1, 2]


def test_strict_rows_raise_after_giving_every_row_read(make_db):
    with rbfilter.open(damaged_rows(make_db), strict=True) as db:
        given = []
        with pytest.raises(rbfilter.IncompleteError) as raised:
            for (n,) in db.rows("LEDGER"):
                given.append(n)
    assert given == [1, 2] and raised.value.partial == 2


def test_read_pandas_strict_reads_every_table_before_raising():
    with pytest.raises(rbfilter.IncompleteError) as raised:
        rbfilter.read_pandas(DAMAGED, strict=True)
    frames = raised.value.partial
    assert list(frames) == ["LEDGER", "BROKEN"]
    assert frames["LEDGER"]["ENTRY"].tolist() == [1, 2, 3]
    assert frames["BROKEN"]["N"].tolist() == [10]


def test_a_whole_table_with_a_broken_last_link_gives_no_warning():
    # LEDGER's last link is FFFFFFFF, after all three of its records.
    with rbfilter.open(DAMAGED) as db:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            assert [e for e, _ in db.rows("LEDGER")] == [1, 2, 3]


def test_two_tables_iterate_at_once_from_one_database():
    with rbfilter.open(SHOP) as db:
        alone = {t: db.to_records(t) for t in ("CUSTOMER", "ORDERS")}
        streams = {"CUSTOMER": db.rows("CUSTOMER"), "ORDERS": db.rows("ORDERS")}
        woven = {"CUSTOMER": [], "ORDERS": []}
        while streams:
            # One row of each table in turn, until both have ended.
            for name, stream in list(streams.items()):
                row = next(stream, None)
                if row is None:
                    del streams[name]
                else:
                    woven[name].append(row)
        # The same table twice at once, too.
        first, second = db.rows("CUSTOMER"), db.rows("CUSTOMER")
        assert next(first) == next(second) == alone["CUSTOMER"][0]
        assert list(second) == alone["CUSTOMER"][1:]
    assert woven == alone
    assert len(alone["CUSTOMER"]) == 4 and len(alone["ORDERS"]) == 3


def test_currency_beyond_fourteen_digits_warns_as_rbdump_does(make_db):
    # Fifteen digits: the last one is not stored and reads as 0.
    path = make_db(one_table("M", [{"name": "C", "type": "currency"}],
                             [["1234567890123.45"], ["1.00"]]))
    with rbfilter.open(path) as db:
        with pytest.warns(rbfilter.IncompleteWarning, match="M.C: 1 currency amount of 15"):
            values = [str(c) for (c,) in db.rows("M")]
    assert values == ["1234567890123.40", "1.00"]
    with rbfilter.open(path, strict=True) as db:
        with pytest.raises(rbfilter.IncompleteError):
            db.to_pandas("M")
    code, out, err = rbdump("export", "--format", "jsonl", path)
    assert code == 1 and "M.C: 1 currency amount of 15" in err
    assert json.loads(out.splitlines()[0], parse_float=str)["C"] == values[0]


# Run in a child with reads of one file failing with EIO (tests/support/failing_reads.c):
# prints the exception's class, errno, file and message as JSON.
_READ_FAILING_SCRIPT = """
import json, sys
import rbfilter
try:
    with rbfilter.open(sys.argv[1]) as db:
        for table in db.tables:
            db.to_pandas(table)
    print(json.dumps(None))
except OSError as error:
    print(json.dumps([type(error).__name__, isinstance(error, rbfilter.Error), error.errno,
                      error.filename, str(error)]))
"""


@pytest.mark.parametrize("failing, served, names_table", [
    ("BENCH1.RBF", 0, False),
    ("BENCH2.RBF", 0, True),
    # In the second table: the catalog's reads and the first table take at most half the
    # file and three reader buffers of 1 MiB.
    ("BENCH2.RBF", "half + 4 MiB", True),
])
def test_a_failed_read_is_an_os_error_with_errno_and_filename(tmp_path, failing, served,
                                                              names_table):
    subprocess.run([RBMAKE, "generate", "--shape", "mixed", "--records", "60000",
                    "--table-size", "30000", str(tmp_path)], check=True, capture_output=True)
    data = str(tmp_path / "BENCH2.RBF")
    if served == "half + 4 MiB":
        served = os.path.getsize(data) // 2 + (4 << 20)
    env = dict(os.environ, LD_PRELOAD=os.environ["RBTEST_FAILING_READS"],
               RBTEST_FAIL_READS_OF=failing, RBTEST_FAIL_READS_AFTER=str(served))
    run = subprocess.run([sys.executable, "-c", _READ_FAILING_SCRIPT, data], env=env,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    kind, is_rbfilter_error, errno, filename, message = json.loads(run.stdout)
    assert (kind, is_rbfilter_error, errno) == ("ReadError", True, 5)
    assert filename == str(tmp_path / failing)
    assert message.endswith("a read failed: Input/output error")
    assert (": table T0000" in message) == names_table
    code, _, err = rbdump("count", data)
    assert code == 0, "the database itself is sound: " + err


def test_lost_digits_and_invalid_amounts_warn_per_column_with_counts_in_rbdumps_words(make_db):
    # Two columns of one table and a column of another: each kind in each column is a
    # warning of its own, the same line rbdump writes but for what was made of the nulls.
    # Group 3 at 0x8000 is no amount.
    invalid = {"hex": "0000000000000080"}
    path = make_db({"name": "t", "tables": [
        {"name": "A", "columns": [{"name": "X", "type": "currency"},
                                  {"name": "Y", "type": "currency"}],
         "records": [["12345678901234.56", "1.00"], ["1.00", "99999999999999.99"],
                     ["-1000000000000.02", invalid]]},
        {"name": "B", "columns": [{"name": "W", "type": "currency"}],
         "records": [["1234567890123.45"], [invalid], ["0.01"], ["-1234567890123.47"],
                     [invalid]]}]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frames = rbfilter.read_pandas(path)
    assert frames["A"]["Y"].isna().tolist() == [False, False, True]
    assert frames["B"]["W"].isna().tolist() == [False, True, False, False, True]
    said = [str(w.message) for w in caught if w.category is rbfilter.IncompleteWarning]
    assert [message.split(": ")[2:4] for message in said] == [
        ["A.X", "2 currency amounts of 15 or 16 digits keep only their first 14; the lost "
                "digits read as 0"],
        ["A.Y", "1 currency amount of 15 or 16 digits keeps only its first 14; the lost "
                "digits read as 0"],
        ["A.Y", "a currency value is not a valid amount; given as null"],
        ["B.W", "2 currency amounts of 15 or 16 digits keep only their first 14; the lost "
                "digits read as 0"],
        ["B.W", "2 currency values are not valid amounts; given as null"]]
    with rbfilter.open(path) as db, warnings.catch_warnings(record=True) as chosen:
        warnings.simplefilter("always")
        db.to_pandas("A", columns=["Y"])
    assert [str(w.message) for w in chosen] == said[1:3]
    code, _, err = rbdump("export", "--format", "jsonl", path)
    assert code == 1
    assert [message.replace("given as", "written as") for message in said] == [
        line[len("rbdump: "):] for line in err.splitlines() if "currency" in line]


def test_columns_past_the_first_200_warn_as_rbdump_does(make_db):
    # The filter delivers a table's first 200 columns; the 50 past them are a warning (with
    # strict=True an error), worded as rbdump's line but for the word of what was done.
    columns = [{"name": f"C{i}", "type": "integer"} for i in range(1, 251)]
    path = make_db(one_table("WIDE", columns, [list(range(1, 251))]))
    with rbfilter.open(path) as db:
        assert len(db.table("WIDE").columns) == 200
        with pytest.warns(rbfilter.IncompleteWarning) as caught:
            rows = db.to_records("WIDE")
    assert rows == [tuple(range(1, 201))]
    assert [str(w.message) for w in caught] == [
        f"{path}: table WIDE: warning: the catalog declares 250 columns and only the first "
        "200 can be read: columns 201 to 250 were not read"]
    with rbfilter.open(path, strict=True) as db:
        with pytest.raises(rbfilter.IncompleteError) as raised:
            db.to_pandas("WIDE")
    assert raised.value.partial.shape == (1, 200)
    code, _, err = rbdump("export", "--format", "jsonl", path)
    assert code == 1
    assert err.strip() == "rbdump: " + str(caught[0].message).replace("not read", "not exported")
