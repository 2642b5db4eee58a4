"""Tables read on several worker threads give what one job gives: the same DataFrames, the
same warnings in the same order, the same error or IncompleteError, over the example
databases and damaged copies of them; the first table that fails in catalog order is the
one raised, whichever worker meets its failure first; jobs is checked as rbdump checks
--jobs; texts that repeat are shared objects, every text keeping its value."""
import decimal
import gc
import os
import random
import sys
import warnings

import pandas
import pytest

import rbfilter
from conftest import EXAMPLES, one_table, rbdump

JOBS = (1, 2, 4, 0, None)


def example_databases():
    """The folders of the example databases the build wrote."""
    folders = [os.path.join(EXAMPLES, name) for name in sorted(os.listdir(EXAMPLES))]
    return [os.path.basename(folder) for folder in folders if os.path.isdir(folder)
            and any(f.endswith("2.RBF") for f in os.listdir(folder))]


def data_and_schema(folder):
    files = os.listdir(folder)
    data = next(f for f in files if f.endswith("2.RBF"))
    schema = next(f for f in files if f.endswith("1.RBF"))
    return os.path.join(folder, data), os.path.join(folder, schema)


def cut(data, keep):
    return data[:keep]


def scribbled(data, seed, count):
    """`count` bytes of `data` overwritten at places a fixed seed picks."""
    rng = random.Random(seed)
    data = bytearray(data)
    for _ in range(count):
        if data:
            data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


# How each damaged copy is made of an example: (name, change of the data file, of the
# schema file).
VARIANTS = [
    ("whole", None, None),
    ("data-half", lambda d: cut(d, len(d) // 2), None),
    ("data-header", lambda d: cut(d, 11), None),
    ("schema-catalog-cut", None, lambda s: cut(s, 600)),
    *[(f"data-scribbled-{seed}", lambda d, seed=seed: scribbled(d, seed, 16), None)
      for seed in (1, 2, 3)],
    *[(f"schema-scribbled-{seed}", None, lambda s, seed=seed: scribbled(s, seed, 8))
      for seed in (1, 2, 3)],
]


def hostile_copy(tmp_path, example, variant):
    name, change_data, change_schema = variant
    data, schema = data_and_schema(os.path.join(EXAMPLES, example))
    folder = tmp_path / f"{example}-{name}"
    folder.mkdir()
    for path, change in ((data, change_data), (schema, change_schema)):
        content = open(path, "rb").read()
        (folder / os.path.basename(path)).write_bytes(change(content) if change else content)
    return str(folder / os.path.basename(data))


def outcome(path, jobs, **options):
    """What read_pandas gives with `jobs`: the frames or the error (class, message and
    what it kept), with every warning given on the way."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = ("frames", rbfilter.read_pandas(path, jobs=jobs, **options))
        except rbfilter.IncompleteError as error:
            result = ("incomplete", str(error), error.partial)
        except Exception as error:  # every class: they must be the same ones
            result = ("error", type(error), str(error))
    return result, [(w.category, str(w.message)) for w in caught]


def assert_same_frames(a, b):
    assert list(a) == list(b)
    for name in a:
        pandas.testing.assert_frame_equal(a[name], b[name], check_exact=True)


def assert_same_outcome(a, b):
    (result_a, warned_a), (result_b, warned_b) = a, b
    assert warned_a == warned_b
    assert result_a[0] == result_b[0], (result_a, result_b)
    if result_a[0] == "frames":
        assert_same_frames(result_a[1], result_b[1])
    elif result_a[0] == "incomplete":
        assert result_a[1] == result_b[1]
        assert_same_frames(result_a[2], result_b[2])
    else:
        assert result_a == result_b


@pytest.mark.parametrize("example", example_databases())
@pytest.mark.parametrize("variant", VARIANTS, ids=[v[0] for v in VARIANTS])
def test_every_job_count_reads_the_examples_and_damaged_copies_as_one_job(tmp_path, example,
                                                                       variant):
    path = hostile_copy(tmp_path, example, variant)
    for options in ({}, {"strict": True}, {"dates": "raw"}):
        one = outcome(path, 1, **options)
        for jobs in JOBS[1:]:
            assert_same_outcome(outcome(path, jobs, **options), one)


@pytest.mark.parametrize("example", example_databases())
def test_the_examples_are_read_whole_with_the_default_jobs(example):
    # The comparisons above would hold for two wrong reads alike: here the default read is
    # held against rbdump's count of each table's rows.
    path = os.path.join(EXAMPLES, example)
    _, out, _ = rbdump("count", path)
    counted = dict(line.rsplit("\t", 1) for line in out.splitlines())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", rbfilter.IncompleteWarning)
        frames = rbfilter.read_pandas(path)
    assert {name: str(len(frame)) for name, frame in frames.items()} == counted


def many_tables(make_db, bad):
    """Tables of 3000 records of an integer and a date, enough for several batches each;
    for each (table, record) in `bad`, that record's date is 10000-01-01, which
    datetime.date cannot hold."""
    tables = []
    for t in range(8):
        records = [[r, "2000-01-01"] for r in range(3000)]
        for table, record in bad:
            if table == t:
                records[record][1] = 5373485
        tables.append({"name": f"T{t}", "columns": [{"name": "N", "type": "integer"},
                                                    {"name": "DAY", "type": "date"}],
                       "records": records})
    return make_db({"name": "many", "tables": tables})


@pytest.mark.parametrize("bad, raised", [
    # A late record of an early table against the first record of later ones: the early
    # table is the first that fails in catalog order, though its worker meets it last.
    ([(2, 2999), (5, 0), (7, 0)], "table T2, record 3000"),
    # Two bad records in one table: the first in the table's order.
    ([(4, 2500), (4, 100)], "table T4, record 101"),
])
def test_the_first_table_failing_in_catalog_order_is_raised_whatever_the_jobs(make_db, bad,
                                                                               raised):
    path = many_tables(make_db, bad)
    one = outcome(path, 1)
    (result, _) = one
    assert result[0] == "error" and result[1] is rbfilter.Error and raised in result[2]
    for jobs in (2, 8, 0):
        for _ in range(3):  # a race that happens to go the right way once must go so always
            assert_same_outcome(outcome(path, jobs), one)


def test_warnings_of_the_tables_before_the_failing_one_come_before_its_error(make_db):
    # T0 is damaged (a warning), T1 fails: T0's warning is given, then T1's error raised.
    damaged = {"name": "T0", "columns": [{"name": "N", "type": "integer"}],
               "records": [[1], {"cells": [2], "link": 999999}, [3]]}
    failing = {"name": "T1", "columns": [{"name": "DAY", "type": "date"}],
               "records": [[5373485]]}
    after = {"name": "T2", "columns": [{"name": "N", "type": "integer"}],
             "records": [{"cells": [1], "link": 999999}, [2]]}
    path = make_db({"name": "w", "tables": [damaged, failing, after]})
    for jobs in JOBS:
        (result, warned) = outcome(path, jobs)
        assert result[0] == "error" and "table T1, record 1" in result[2]
        assert len(warned) == 1 and "table T0" in warned[0][1]


def test_to_pandas_without_a_table_reads_every_table_as_read_pandas_does():
    shop = os.path.join(EXAMPLES, "shop")
    with rbfilter.open(shop) as db:
        for jobs in JOBS:
            assert_same_frames(db.to_pandas(jobs=jobs), rbfilter.read_pandas(shop, jobs=1))
        pandas.testing.assert_frame_equal(db.to_pandas("ORDERS", jobs=3),
                                          rbfilter.read_pandas(shop, "ORDERS"))


@pytest.mark.parametrize("jobs", [-1, 257, True, 1.5, "2"])
def test_jobs_is_none_or_an_int_from_0_to_256(jobs):
    with pytest.raises(ValueError, match="jobs must be None or an int from 0 to 256"):
        rbfilter.read_pandas(os.path.join(EXAMPLES, "shop"), jobs=jobs)
    with rbfilter.open(os.path.join(EXAMPLES, "shop")) as db:
        with pytest.raises(ValueError, match="jobs must be"):
            db.to_pandas("ORDERS", jobs=jobs)


def test_texts_that_repeat_are_shared_and_every_text_keeps_its_value(make_db):
    # CITY repeats three names; NAME is new in every row; MIXED repeats for its first 5000
    # rows, past the rows that decide whether a column's texts are shared, then is new.
    cities = ["Bern", "Köln", "Oslo"]  # one of them is not ASCII
    records = [[cities[r % 3], f"name {r}", "same" if r < 5000 else f"new {r}"]
               for r in range(9000)]
    path = make_db(one_table("PEOPLE", [{"name": "CITY", "type": "text", "length": 8},
                                        {"name": "NAME", "type": "text", "length": 12},
                                        {"name": "MIXED", "type": "text", "length": 12}],
                             records))
    frame = rbfilter.read_pandas(path, "PEOPLE")
    read = {name: frame[name].tolist() for name in ("CITY", "NAME", "MIXED")}
    assert read == {name: [row[i] for row in records]
                    for i, name in enumerate(("CITY", "NAME", "MIXED"))}
    # The ASCII ones are a few objects in all (a new text may take a shared one's place in
    # the cache now and then), where each row's Köln may be an object of its own.
    assert len({id(city) for city in read["CITY"] if city != "Köln"}) < 20
    assert len({id(text) for text in read["MIXED"][:5000]}) < 20


def test_object_columns_own_their_values_as_any_numpy_object_array_does():
    # The object arrays are numpy arrays over the buffers the values were made in: each
    # element keeps a reference, an element written over lets go of its value, and the
    # array going lets go of the rest.
    frame = rbfilter.read_pandas(os.path.join(EXAMPLES, "shop"), "ORDERS")
    totals = frame["TOTAL"].to_numpy()
    assert not totals.flags.owndata
    replaced, kept = totals[0], totals[1]
    replaced_count, kept_count = sys.getrefcount(replaced), sys.getrefcount(kept)
    totals[0] = decimal.Decimal("1.00")
    assert sys.getrefcount(replaced) == replaced_count - 1
    del frame, totals
    gc.collect()
    assert sys.getrefcount(kept) == kept_count - 1
    assert (str(replaced), str(kept)) == ("59.97", "-1299.00")
