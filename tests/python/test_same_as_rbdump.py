"""For every example database, the values rbfilter gives are those of rbdump's JSON Lines
export: the same integers and strings, reals and doubles equal to the number rbdump
writes, and the same text of dates, times and amounts."""
import datetime
import decimal
import glob
import json
import os

import pytest

import rbfilter
from conftest import EXAMPLES, rbdump

EXAMPLE_DATABASES = sorted(glob.glob(os.path.join(EXAMPLES, "*", "*2.RBF")))


def as_rbdump_shows(column_type, value):
    """The JSON text rbdump writes for a Python value of rbfilter; reals and doubles as
    the float they are (rbdump's reals are the shortest decimal of their 4 bytes)."""
    if value is None:
        return None
    if column_type in ("real", "double"):
        return float(value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, datetime.time):
        return value.strftime("%H:%M:%S")
    if isinstance(value, datetime.timedelta):
        seconds = int(value.total_seconds())
        return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
    if isinstance(value, decimal.Decimal):
        return str(value)
    return value


def jsonl_rows(path, table, dates):
    code, out, _ = rbdump("export", "--format", "jsonl", "--dates", dates, path, table)
    assert code in (0, 1)
    # Numbers as the text rbdump wrote, so that no rounding hides a difference.
    return [json.loads(line, parse_float=str, parse_int=str) for line in out.splitlines()]


def test_there_are_examples():
    assert len(EXAMPLE_DATABASES) >= 5


@pytest.mark.filterwarnings("ignore::rbfilter.IncompleteWarning")
@pytest.mark.parametrize("dates", ["iso", "raw"])
@pytest.mark.parametrize("path", EXAMPLE_DATABASES, ids=os.path.basename)
def test_values_equal_rbdumps_json_lines(path, dates):
    with rbfilter.open(path, dates="raw" if dates == "raw" else "date") as db:
        for table in db.tables:
            types = {c.name: c.type for c in table.columns}
            got = [{c.name: as_rbdump_shows(c.type, v) for c, v in zip(table.columns, row)}
                   for row in db.rows(table)]
            expected = [{name: (float(v) if types[name] in ("real", "double") and
                                v is not None else v) for name, v in line.items()}
                        for line in jsonl_rows(path, table.name, dates)]
            assert got == expected, table.name
