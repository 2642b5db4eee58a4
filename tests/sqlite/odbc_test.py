"""ODBC through the extension, for real: `rbdump odbc` writes the SQLite files and the DSNs of
the shop example (examples/shop.json) and of the euro one in code page 850 with raw dates
(examples/settings_euro.json) into a temporary ODBCINI, and unixODBC's isql and pyodbc run
the same suite of queries through Debian's SQLite3 driver. The expected rows come from the
descriptions: a note stored as null reads as the empty text (the filter has no null note),
currency is text with two decimals, a date ISO text (or its Julian day number, 2451545 being
2000-01-01), reals their shortest decimal."""
import os
import subprocess

import pyodbc
import pytest

from conftest import connect, helpers

SHOP = os.path.join(os.environ["RBFILTER_EXAMPLES"], "shop", "SHOP2.RBF")
EURO = os.path.join(os.environ["RBFILTER_EXAMPLES"], "settings_euro", "EURO2.RBF")
# DSN -> the database and the options rbdump odbc writes into its tables.
DSNS = {"rbshop": [SHOP], "rbeuro": [EURO, "--encoding", "CP850", "--dates", "raw"]}

CUSTOMERS = [
    (1, "Müller", "Zürich", "2000-01-01", "1234.56", "Pays on time."),
    (2, "Café Olé", "Málaga", "1999-12-31", "-75.10",
     "Ask for Señora Núñez; she prefers letters."),
    (3, "Smith & Sons", None, None, "0.00", ""),
    (4, "Ångström", None, "2024-02-29", "-0.05", ""),
]
PRODUCTS = [("A-100", 1.5, 0.918, "19.99", 120), ("B-200", 0.25, 7.874, "1299.00", 0),
            ("C-300", None, None, None, -3)]
ORDERS = [
    (1001, 1, "A-100", "2024-03-01", "09:15:00", "59.97", "Gift wrap, café-au-lait ribbon."),
    (1002, 2, "B-200", "2024-03-02", "17:45:30", "-1299.00", "Refund"),
    (1003, 3, "C-300", "2024-03-03", None, None, ""),
]

# (what it shows, DSN, query on one line, the rows it gives)
SUITE = [
    ("every type", "rbshop", "SELECT * FROM CUSTOMER ORDER BY CUSTID", CUSTOMERS),
    ("reals and doubles", "rbshop", "SELECT * FROM PRODUCT", PRODUCTS),
    ("times and notes", "rbshop", "SELECT * FROM ORDERS ORDER BY ORDERID", ORDERS),
    ("join, group by, count, sum, aliases", "rbshop",
     "SELECT c.NAME AS who, count(*) AS orders, sum(o.TOTAL) AS spent FROM CUSTOMER AS c "
     "JOIN ORDERS AS o ON o.CUSTID = c.CUSTID GROUP BY c.CUSTID ORDER BY c.CUSTID",
     [("Müller", 1, 59.97), ("Café Olé", 1, -1299.0), ("Smith & Sons", 1, None)]),
    ("left join, having", "rbshop",
     "SELECT c.CUSTID, count(o.ORDERID) AS n FROM CUSTOMER c LEFT JOIN ORDERS o "
     "ON o.CUSTID = c.CUSTID GROUP BY c.CUSTID HAVING count(o.ORDERID) = 0", [(4, 0)]),
    ("subquery in where", "rbshop",
     "SELECT NAME FROM CUSTOMER WHERE CUSTID IN "
     "(SELECT CUSTID FROM ORDERS WHERE CAST(TOTAL AS REAL) > 0)", [("Müller",)]),
    ("scalar subquery", "rbshop",
     "SELECT o.ORDERID, (SELECT p.STOCK FROM PRODUCT p WHERE p.SKU = o.SKU) AS stock "
     "FROM ORDERS o ORDER BY o.ORDERID DESC", [(1003, -3), (1002, 0), (1001, 120)]),
    ("order by, limit, offset", "rbshop",
     "SELECT SKU FROM PRODUCT ORDER BY STOCK DESC LIMIT 2 OFFSET 1", [("B-200",), ("C-300",)]),
    ("aggregates", "rbshop",
     "SELECT count(*), count(WEIGHT), sum(STOCK), max(DENSITY), min(JOINED) FROM PRODUCT, "
     "(SELECT JOINED FROM CUSTOMER WHERE CUSTID = 2)", [(3, 2, 117, 7.874, "1999-12-31")]),
    ("code page 850, raw dates", "rbeuro",
     'SELECT NAVN, "BY", SIDEN, SALDO FROM KUNDEN ORDER BY SIDEN',
     [("Søren Ødegård", "København", 2452835, "-0.50"),
      ("Åse Brønn", "Tromsø", 2455228, "999.95")]),
]


@pytest.fixture(scope="module")
def odbcini(tmp_path_factory):
    folder = tmp_path_factory.mktemp("odbc")
    lines = ""
    for dsn, arguments in DSNS.items():
        out = str(folder / (dsn + ".db"))
        done = subprocess.run([helpers.RBDUMP, "odbc", *arguments, "-o", out, "--dsn", dsn],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert done.stdout.splitlines()[:1] == ["[%s]" % dsn]
        lines += done.stdout
    ini = folder / "odbc.ini"
    ini.write_text(lines, encoding="utf-8")
    os.environ["ODBCINI"] = str(ini)
    yield str(ini)
    del os.environ["ODBCINI"]


@pytest.mark.parametrize("what, dsn, query, rows", SUITE, ids=[case[0] for case in SUITE])
def test_pyodbc_runs_the_suite(odbcini, what, dsn, query, rows):
    with pyodbc.connect("DSN=" + dsn) as connection:
        assert [tuple(row) for row in connection.execute(query).fetchall()] == rows


def isql_text(value):
    """A value as isql prints it with -d: NULL and the empty text alike as nothing."""
    return "" if value is None else str(value)


@pytest.mark.parametrize("dsn", DSNS)
def test_isql_runs_the_suite(odbcini, dsn):
    cases = [case for case in SUITE if case[1] == dsn]
    script = "".join(query + "\n" for _, _, query, _ in cases)
    done = subprocess.run(["isql", "-b", "-d|", dsn], input=script, capture_output=True,
                          text=True, env=dict(os.environ, ODBCINI=odbcini))
    assert done.returncode == 0 and "ERROR" not in done.stdout + done.stderr, done.stdout
    expected = ["|".join(isql_text(value) for value in row) for *_, rows in cases for row in rows]
    assert done.stdout.splitlines() == expected


def test_writes_are_refused_through_odbc(odbcini):
    with pyodbc.connect("DSN=rbshop") as connection:
        with pytest.raises(pyodbc.Error, match="PRODUCT is read-only"):
            connection.execute("INSERT INTO PRODUCT (SKU) VALUES ('D-400')")


@pytest.mark.parametrize("arguments, code, message", [
    (["odbc", "/nonexistent/SHOP2.RBF"], 3, "no such file or folder"),
    (["odbc", SHOP, "--dates", "picture"], 2, "--dates takes iso or raw"),
    (["odbc", SHOP, "--extension", "/nonexistent/rbfilter_sqlite.so"], 7,
     "cannot load the SQLite extension"),
    (["odbc", SHOP, "--encoding", "NO-SUCH-PAGE"], 2, "NO-SUCH-PAGE"),
], ids=["missing database", "picture dates", "missing extension", "unknown encoding"])
def test_odbc_refusals_leave_no_file(tmp_path, arguments, code, message):
    out = tmp_path / "out.db"
    done = subprocess.run([helpers.RBDUMP, *arguments, "-o", str(out)], capture_output=True,
                          text=True)
    assert (done.returncode, done.stdout) == (code, "")
    assert message in done.stderr
    assert list(tmp_path.iterdir()) == []


def test_odbc_file_names_tables_as_the_export(tmp_path):
    """Names as the SQLite export gives them (sqlite_ prefixed with _); a table without
    columns, which SQLite cannot hold, left out with a note; the database by its absolute
    path, so the file works from any folder."""
    data = helpers.write_database(tmp_path / "db", {"name": "names", "tables": [
        {"name": "sqlite_x", "columns": [{"name": "N", "type": "integer"}], "records": [[1]]},
        {"name": "BARE", "columns": [], "records": []},
        {"name": "PLAIN", "columns": [{"name": "T", "type": "text", "length": 4}],
         "records": [["ab"]]}]})
    out = tmp_path / "names.db"
    done = subprocess.run([helpers.RBDUMP, "odbc", os.path.relpath(data, tmp_path), "-o",
                           "names.db"], capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "table BARE has no columns and is not lent" in done.stderr
    assert "Database=%s\n" % out in done.stdout
    with connect(str(out)) as connection:
        assert connection.execute(
            "SELECT name FROM sqlite_master ORDER BY rowid").fetchall() == [("_sqlite_x",),
                                                                           ("PLAIN",)]
        assert connection.execute("SELECT N FROM _sqlite_x").fetchall() == [(1,)]
        assert connection.execute("SELECT T FROM PLAIN").fetchall() == [("ab",)]
