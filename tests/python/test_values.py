"""Every column type and null, as Python values and as DataFrame columns, from databases
written by rbmake: the shortest decimal of 4-byte reals, exact currency, dates at and past
the ends of datetime.date, the stored time 24:00:00, and long texts across 128-byte pieces."""
import datetime
import decimal
import math

import pandas as pd
import pytest

import rbfilter
from conftest import one_table

D = decimal.Decimal

ALL_TYPES = [
    {"name": "I", "type": "integer"},
    {"name": "R", "type": "real"},
    {"name": "F", "type": "double"},
    {"name": "T", "type": "text", "length": 12},
    {"name": "N", "type": "note"},
    {"name": "D", "type": "date"},
    {"name": "H", "type": "time"},
    {"name": "C", "type": "currency"},
]

# (stored cells, the Python values they must read as)
ALL_TYPE_ROWS = [
    ([-2147483648, 0.1, 0.1, "Zürich", "a note", "2000-01-01", "12:30:05", "-1234.56"],
     (-2147483648, 0.1, 0.1, "Zürich", "a note", datetime.date(2000, 1, 1),
      datetime.time(12, 30, 5), D("-1234.56"))),
    ([2147483646, 1.5, -2.5, "q", "", "0001-01-01", "00:00:00", "0.05"],
     (2147483646, 1.5, -2.5, "q", "", datetime.date(1, 1, 1), datetime.time(0, 0, 0),
      D("0.05"))),
    ([0, 3.4028235e38, 1e308, "x", "é" * 5, "9999-12-31", "23:59:59", "12345678901.23"],
     (0, 3.4028235e38, 1e308, "x", "é" * 5, datetime.date(9999, 12, 31),
      datetime.time(23, 59, 59), D("12345678901.23"))),
    ([7, 1e-45, 5e-324, "a b", "x\ty", 2415080, "24:00:00", "0.00"],
     (7, 1e-45, 5e-324, "a b", "x\ty", datetime.date(1900, 3, 1), datetime.timedelta(days=1),
      D("0.00"))),
    # The filter gives a note written as null as an empty note, as rbdump shows it.
    ([None] * 8, (None, None, None, None, "", None, None, None)),
]


@pytest.fixture
def all_types(make_db):
    return make_db(one_table("ALLTYPES", ALL_TYPES, [cells for cells, _ in ALL_TYPE_ROWS]))


def test_rows_give_each_type_its_python_value(all_types):
    with rbfilter.open(all_types) as db:
        rows = list(db.rows("ALLTYPES"))
    assert rows == [expected for _, expected in ALL_TYPE_ROWS]
    for row, (_, expected) in zip(rows, ALL_TYPE_ROWS):
        assert [type(v) for v in row] == [type(v) for v in expected]
        # Decimals keep their scale, not only their value.
        assert str(row[7]) == str(expected[7])


def test_table_and_columns_are_described_as_rbdump_does(all_types):
    with rbfilter.open(all_types) as db:
        (table,) = db.tables
        assert table.name == "ALLTYPES"
        assert table.record_count == len(ALL_TYPE_ROWS)
        assert [(c.name, c.type) for c in table.columns] == [
            ("I", "integer"), ("R", "real"), ("F", "double"), ("T", "text"), ("N", "note"),
            ("D", "date"), ("H", "time"), ("C", "currency")]
        assert table.columns[3].width == 12


def test_records_and_columns_hold_the_same_values_as_rows(all_types):
    with rbfilter.open(all_types) as db:
        records = db.to_records("alltypes")
        columns = db.to_columns(0)
    expected = [row for _, row in ALL_TYPE_ROWS]
    assert records == expected
    assert list(columns) == ["I", "R", "F", "T", "N", "D", "H", "C"]
    assert list(zip(*columns.values())) == expected


def test_dataframe_has_one_fixed_dtype_per_column_type(all_types):
    frame = rbfilter.read_pandas(all_types, "ALLTYPES")
    assert [str(t) for t in frame.dtypes] == [
        "Int32", "Float64", "Float64", "string", "string", "object", "timedelta64[ns]",
        "object"]
    assert len(frame) == len(ALL_TYPE_ROWS)
    assert frame["I"].tolist()[:4] == [-2147483648, 2147483646, 0, 7]
    assert frame["R"].tolist()[:4] == [0.1, 1.5, 3.4028235e38, 1e-45]
    assert frame["F"].tolist()[:4] == [0.1, -2.5, 1e308, 5e-324]
    assert frame["T"].tolist()[:4] == ["Zürich", "q", "x", "a b"]
    assert frame["D"].tolist()[:4] == [datetime.date(2000, 1, 1), datetime.date(1, 1, 1),
                                       datetime.date(9999, 12, 31), datetime.date(1900, 3, 1)]
    assert frame["H"].tolist()[:4] == [pd.Timedelta(hours=12, minutes=30, seconds=5),
                                       pd.Timedelta(0), pd.Timedelta(hours=23, minutes=59,
                                                                     seconds=59),
                                       pd.Timedelta(days=1)]
    assert [str(v) for v in frame["C"].tolist()[:4]] == ["-1234.56", "0.05", "12345678901.23",
                                                         "0.00"]
    last = frame.iloc[4]
    for name in ["I", "R", "F", "T", "D", "C"]:
        assert last[name] is pd.NA, name
    assert last["N"] == ""
    assert last["H"] is pd.NaT


def test_columns_can_be_chosen(all_types):
    frame = rbfilter.read_pandas(all_types, "ALLTYPES", columns=["C", "I"])
    assert list(frame.columns) == ["C", "I"]
    frames = rbfilter.read_pandas(all_types)
    assert list(frames) == ["ALLTYPES"] and frames["ALLTYPES"].shape == (5, 8)


def test_real_is_the_shortest_decimal_of_its_four_bytes(make_db):
    # A float32 widened to a double would give 0.10000000149011612 and the like.
    stored = [0.1, 0.3, 1 / 3, 16777217.0, -7.0e-10, 123456.78]
    shortest = [0.1, 0.3, 0.33333334, 16777216.0, -7e-10, 123456.78]
    path = make_db(one_table("R", [{"name": "R", "type": "real"}], [[v] for v in stored]))
    with rbfilter.open(path) as db:
        assert [r for (r,) in db.rows("R")] == shortest
        assert db.to_pandas("R")["R"].tolist() == shortest


def test_non_finite_reals_and_doubles_stay_numbers(make_db):
    path = make_db(one_table("NF", [{"name": "R", "type": "real"},
                                    {"name": "F", "type": "double"}],
                             [["nan", "inf"], ["-inf", "nan"]]))
    with rbfilter.open(path) as db:
        rows = list(db.rows("NF"))
    assert math.isnan(rows[0][0]) and rows[0][1] == math.inf
    assert rows[1][0] == -math.inf and math.isnan(rows[1][1])


@pytest.mark.parametrize("decimals, amounts, expected", [
    (2, ["-1234.56", "0.01", "99999999999.99"], ["-1234.56", "0.01", "99999999999.99"]),
    (0, ["-1234", "0", "12345678901234"], ["-1234", "0", "12345678901234"]),
    (4, ["-1234.5678", "0.0001", "1.0000"], ["-1234.5678", "0.0001", "1.0000"]),
    (2, ["-0.05", "0.00", "-999999999999.99"], ["-0.05", "0.00", "-999999999999.99"]),
])
def test_currency_is_an_exact_decimal_with_the_chosen_scale(make_db, decimals, amounts, expected):
    path = make_db(one_table("M", [{"name": "C", "type": "currency"}], [[a] for a in amounts],
                             settings={"currencyDecimals": decimals}))
    with rbfilter.open(path, currency_decimals=decimals) as db:
        values = [c for (c,) in db.rows("M")]
        frame_values = db.to_pandas("M")["C"].tolist()
    assert [str(v) for v in values] == expected
    assert all(isinstance(v, D) for v in values + frame_values)
    # The scale is the option's for every amount, zero and whole ones too.
    assert all(v.as_tuple().exponent == -decimals for v in values + frame_values)
    assert frame_values == [D(e) for e in expected]


def test_currency_scale_follows_the_option_not_the_file(make_db):
    # The same stored units 123456 read with 2 and with 4 decimals.
    path = make_db(one_table("M", [{"name": "C", "type": "currency"}], [["1234.56"]]))
    assert [str(c) for (c,) in rbfilter.open(path).rows("M")] == ["1234.56"]
    assert [str(c) for (c,) in rbfilter.open(path, currency_decimals=4).rows("M")] == ["12.3456"]


OUT_OF_RANGE = [
    (1721425, "0000-12-31"),   # the day before 0001-01-01
    (5373485, "10000-01-01"),  # the day after 9999-12-31
    (0, "-4713-11-24"),        # day 0 of the Julian period
]


@pytest.mark.parametrize("day, shown", OUT_OF_RANGE)
def test_date_outside_years_1_to_9999_is_an_error_naming_table_record_and_value(
        make_db, day, shown):
    path = make_db(one_table("EVENTS", [{"name": "ID", "type": "integer"},
                                        {"name": "ON", "type": "date"}],
                             [[1, "2000-01-01"], [2, day]]))
    for read in (lambda db: list(db.rows("EVENTS")), lambda db: db.to_pandas("EVENTS")):
        with rbfilter.open(path) as db:
            with pytest.raises(rbfilter.Error) as raised:
                read(db)
        message = str(raised.value)
        assert "table EVENTS" in message and "record 2" in message and "column ON" in message
        assert shown in message and str(day) in message


@pytest.mark.parametrize("day, _", OUT_OF_RANGE)
def test_raw_dates_give_julian_day_numbers(make_db, day, _):
    path = make_db(one_table("EVENTS", [{"name": "ON", "type": "date"}],
                             [["2000-01-01"], [day], [None]]))
    with rbfilter.open(path, dates="raw") as db:
        assert list(db.rows("EVENTS")) == [(2451545,), (day,), (None,)]
        frame = db.to_pandas("EVENTS")
    assert str(frame["ON"].dtype) == "Int32"
    assert frame["ON"].tolist()[:2] == [2451545, day] and frame["ON"][2] is pd.NA


def test_options_are_checked(all_types):
    with pytest.raises(ValueError):
        rbfilter.open(all_types, dates="iso")
    with pytest.raises(ValueError):
        rbfilter.open(all_types, currency_decimals=19)
    with pytest.raises(rbfilter.Error, match="encoding"):
        rbfilter.open(all_types, encoding="no-such-code-page")


def test_negative_amounts_ending_in_0001_are_amounts(make_db):
    # Their lowest group is FF FF, as a null marker written there alone; the rest tells.
    cells = [["-600.01"], ["-8130340600.01"], [{"hex": "FFFF000000000000"}], [None]]
    path = make_db(one_table("MONEY", [{"name": "C", "type": "currency"}], cells))
    with rbfilter.open(path) as db:
        assert [row[0] for row in db.rows("MONEY")] == [D("-600.01"), D("-8130340600.01"),
                                                       None, None]
