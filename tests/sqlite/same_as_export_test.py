"""Through Python's sqlite3, every table of the example databases and of the loaders'
fidelity database lent with rbase_attach equals the table `rbdump export -f sqlite` wrote:
the same tables under the same names, the same declared types, and row by row the same
rowid, typeof() and value of every column, values compared by their repr() (which tells
-0.0 from 0.0, as == does not)."""
import json
import os
import pathlib
import subprocess

import pytest

from conftest import helpers

SOURCE = pathlib.Path(os.environ["RBFILTER_SOURCE"])
EXAMPLES = pathlib.Path(os.environ["RBFILTER_EXAMPLES"])

# The loaders' texts that span the filter's 128-byte pieces, as tests/loaders writes them.
STORED_TEXTS = {
    "@JOIN10@": "x" * 120 + " " * 10 + "y",
    "@BLANKPIECE@": " " * 128 + "z",
    "@NOTEJOIN@": "n" * 125 + " " * 6 + "m" + "   ",
    "@NOTETAIL@": "t" * 128 + " " * 200,
}


def substituted(value):
    if isinstance(value, str):
        return STORED_TEXTS.get(value, value)
    if isinstance(value, list):
        return [substituted(item) for item in value]
    if isinstance(value, dict):
        return {key: substituted(item) for key, item in value.items()}
    return value


def example_databases():
    found = []
    for description in sorted((SOURCE / "examples").glob("*.json")):
        content = json.loads(description.read_text(encoding="utf-8"))
        data = EXAMPLES / description.stem / (content["name"].upper() + "2.RBF")
        found.append(pytest.param(str(data), content.get("settings", {}).get("encoding", "CP437"),
                                  id=description.stem))
    return found


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def exact(rows):
    return [tuple(repr(value) for value in row) for row in rows]


def check_same_as_export(lent, tmp_path, data, encoding):
    exported = tmp_path / "export.sqlite"
    done = subprocess.run([helpers.RBDUMP, "--quiet", "--encoding", encoding, "export", data,
                           "-f", "sqlite", "-o", str(exported)], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr  # 1: a damaged table, exported as read
    lent.execute("SELECT rbase_attach(?, '', ?, 'on_damage=keep')", (data, "encoding=" + encoding))
    lent.execute("ATTACH ? AS x", (str(exported),))
    tables = [row[0] for row in lent.execute(
        "SELECT name FROM x.sqlite_master WHERE type = 'table' ORDER BY rowid")]
    assert tables
    assert [row[0] for row in lent.execute(
        "SELECT name FROM temp.sqlite_master ORDER BY rowid")] == tables
    for table in tables:
        declared = lent.execute(f"SELECT name, type FROM pragma_table_info({quoted(table)}, 'x')")
        declared = declared.fetchall()
        assert lent.execute(f"SELECT name, type FROM pragma_table_info({quoted(table)}, 'temp')"
                            ).fetchall() == declared, table
        columns = ", ".join(f"typeof({quoted(c)}), {quoted(c)}" for c, _ in declared)
        query = f"SELECT rowid, {columns} FROM {{}}.{quoted(table)} ORDER BY rowid"
        exported_rows = exact(lent.execute(query.format("x")))
        assert exact(lent.execute(query.format("temp"))) == exported_rows, table
    return tables


@pytest.mark.parametrize("data, encoding", example_databases())
def test_examples_lent_equal_their_export(lent, tmp_path, data, encoding):
    check_same_as_export(lent, tmp_path, data, encoding)


def test_fidelity_data_lent_equals_its_export(lent, tmp_path):
    description = json.loads((SOURCE / "tests" / "loaders" / "fidelity.json").read_text("utf-8"))
    data = helpers.write_database(tmp_path / "db", substituted(description))
    tables = check_same_as_export(lent, tmp_path, data, "CP437")
    # Every user table of the description, _sqlite_t renamed as the export renames it.
    assert sorted(tables) == sorted("_" + t["name"] if t["name"].startswith("sqlite_")
                                    else t["name"] for t in description["tables"])
    assert lent.execute("SELECT count(*) FROM TEXTS").fetchone() == (6,)
    assert lent.execute("SELECT LONGTXT FROM TEXTS WHERE ID = 1").fetchone() == (
        STORED_TEXTS["@JOIN10@"],)
