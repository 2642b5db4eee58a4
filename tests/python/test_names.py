"""Tables and columns are found by name as rbdump finds tables: ignoring the case of the
ASCII letters A to Z and of nothing else, so Ää and äÄ (bytes 8E 84 and 84 8E in code page
437) are two names, however Python's own str.lower() would fold them."""
import pathlib

import pytest

import rbfilter

INTEGER = {"type": "integer"}

# Three tables: two whose names differ only in the case of letters beyond ASCII, and one to
# find ignoring ASCII case. Each holds a value of its own; the first has columns that pair
# up the same way.
DESCRIPTION = {"name": "names", "settings": {"encoding": "CP437"}, "tables": [
    {"name": "Ää", "columns": [dict(INTEGER, name=n) for n in ("ID", "Öx", "öX", "É")],
     "records": [[1, 10, 20, 30]]},
    {"name": "äÄ", "columns": [dict(INTEGER, name="ID")], "records": [[2]]},
    {"name": "Ab", "columns": [dict(INTEGER, name="ID")], "records": [[3]]},
]}


@pytest.fixture
def names_db(make_db):
    path = make_db(DESCRIPTION)
    schema = pathlib.Path(path).with_name("NAMES1.RBF").read_bytes()
    for stored in (b"\x8e\x84", b"\x84\x8e", b"\x99x", b"\x94X"):   # Ää äÄ Öx öX
        assert stored in schema
    return path


# (name asked for, the table it finds, that table's one ID)
FOUND_TABLES = [("Ää", "Ää", 1), ("äÄ", "äÄ", 2), ("Ab", "Ab", 3), ("aB", "Ab", 3),
                ("AB", "Ab", 3)]


@pytest.mark.parametrize("asked, found, value", FOUND_TABLES)
def test_a_table_name_matches_ignoring_ascii_case_only(names_db, asked, found, value):
    with rbfilter.open(names_db) as db:
        assert db.table(asked).name == found
        assert db.to_records(asked)[0][0] == value
    assert rbfilter.read_pandas(names_db, asked)["ID"].tolist() == [value]


@pytest.mark.parametrize("asked", ["ää", "ÄÄ"])
def test_a_name_folded_beyond_ascii_finds_no_table(names_db, asked):
    with rbfilter.open(names_db) as db:
        with pytest.raises(rbfilter.UnknownTableError, match="its tables are: Ää, äÄ, Ab$"):
            db.table(asked)


# (columns asked for, the columns the DataFrame gets, its one row)
CHOSEN_COLUMNS = [
    (["öX"], ["öX"], [20]),
    (["Öx"], ["Öx"], [10]),
    (["öx"], ["öX"], [20]),
    (["ÖX"], ["Öx"], [10]),
    (["id", "öX", "Öx"], ["ID", "öX", "Öx"], [1, 20, 10]),
]


@pytest.mark.parametrize("asked, names, row", CHOSEN_COLUMNS)
def test_a_column_name_matches_as_a_table_name_does(names_db, asked, names, row):
    frame = rbfilter.read_pandas(names_db, "Ää", columns=asked)
    assert list(frame.columns) == names
    assert frame.iloc[0].tolist() == row


def test_a_column_name_folded_beyond_ascii_finds_no_column(names_db):
    with pytest.raises(rbfilter.UnknownColumnError,
                       match="'Ää' has no column named 'é'; its columns are: ID, Öx, öX, É$"):
        rbfilter.read_pandas(names_db, "Ää", columns=["é"])
