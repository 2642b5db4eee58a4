"""Columns chosen with read_pandas(columns=...) and to_pandas(columns=...): the DataFrame is
the whole one's columns as named, for every type, with nulls, long texts and several
batches; the columns not chosen are not converted; unknown names fail before any row."""
import warnings

import pandas as pd
import pytest

import rbfilter
from conftest import one_table
from test_values import ALL_TYPE_ROWS, ALL_TYPES

# 2,500 rows (batches of 1,024 split them) of every type, nulls every fifth row, and notes
# and texts of several 128-byte pieces.
LONG_NOTE = "n" * 200 + " " * 10 + "m" * 150
MANY_ROWS = [cells[:4] + [LONG_NOTE + str(i) if cells[4] else cells[4]] + cells[5:]
             for i in range(500) for cells, _ in ALL_TYPE_ROWS]

# (columns asked for, the columns the DataFrame holds)
CHOICES = [([column["name"]], [column["name"]]) for column in ALL_TYPES] + [
    (["c", "h", "d", "n", "t", "f", "r", "i"], ["C", "H", "D", "N", "T", "F", "R", "I"]),
    (["N", "I"], ["N", "I"]),
    (["T", "t", "I"], ["T", "T", "I"]),  # a name twice gives the column twice, as pandas does
    ([], []),
]


@pytest.fixture(scope="module")
def many_rows(tmp_path_factory):
    from conftest import write_database
    return write_database(tmp_path_factory.mktemp("many"),
                          one_table("ALLTYPES", ALL_TYPES, MANY_ROWS))


@pytest.mark.parametrize("asked, names", CHOICES)
def test_chosen_columns_are_the_whole_frames_columns(many_rows, asked, names):
    whole = rbfilter.read_pandas(many_rows, "ALLTYPES")
    assert len(whole) == len(MANY_ROWS)
    expected = whole[names]
    pd.testing.assert_frame_equal(rbfilter.read_pandas(many_rows, "ALLTYPES", columns=asked),
                                  expected)
    with rbfilter.open(many_rows) as db:
        pd.testing.assert_frame_equal(db.to_pandas("alltypes", columns=asked), expected)
    frames = rbfilter.read_pandas(many_rows, columns=asked)
    pd.testing.assert_frame_equal(frames["ALLTYPES"], expected)


def test_the_columns_not_chosen_are_not_converted(make_db):
    # A date past 9999-12-31 is an error once converted; left out, it is never read as one.
    path = make_db(one_table("EVENTS", [{"name": "ID", "type": "integer"},
                                        {"name": "ON", "type": "date"}],
                             [[1, "2000-01-01"], [2, 5373485]]))
    with pytest.raises(rbfilter.Error, match="column ON"):
        rbfilter.read_pandas(path, "EVENTS")
    frame = rbfilter.read_pandas(path, "EVENTS", columns=["id"])
    assert frame["ID"].tolist() == [1, 2]


def test_an_unknown_column_fails_before_any_table_is_read(make_db):
    # FIRST would fail once read (its date is out of range); SECOND lacks the column asked
    # for, which is found out first.
    path = make_db({"name": "two", "tables": [
        {"name": "FIRST", "columns": [{"name": "ID", "type": "integer"},
                                      {"name": "ON", "type": "date"}],
         "records": [[1, 5373485]]},
        {"name": "SECOND", "columns": [{"name": "X", "type": "integer"}], "records": [[2]]},
    ]})
    with pytest.raises(rbfilter.UnknownColumnError,
                       match="the table 'SECOND' has no column named 'ON'; its columns are: X$"):
        rbfilter.read_pandas(path, columns=["ON"])
    with rbfilter.open(path) as db:
        with pytest.raises(rbfilter.UnknownColumnError, match="'FIRST' has no column named 'X'"):
            db.to_pandas("FIRST", columns=["X"])


def test_a_wide_tables_warning_stays_when_columns_are_chosen(make_db):
    columns = [{"name": f"C{i}", "type": "integer"} for i in range(1, 251)]
    path = make_db(one_table("WIDE", columns, [list(range(1, 251))]))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = rbfilter.read_pandas(path, "WIDE", columns=["C200", "C1"])
    assert frame.iloc[0].tolist() == [200, 1]
    assert [str(w.message) for w in caught] == [
        f"{path}: table WIDE: warning: the catalog declares 250 columns and only the first "
        "200 can be read: columns 201 to 250 were not read"]
