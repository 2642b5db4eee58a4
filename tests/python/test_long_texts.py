"""Texts and notes longer than one 128-byte piece, rebuilt as rbdump rebuilds them: blanks
where pieces join are part of the value; only the trailing blanks of the whole value go,
and a value of blanks only is empty."""
import json

import rbfilter
from conftest import one_table, rbdump

LONG_TEXTS = [
    ("x" * 126 + "  " + "y" * 10, "x" * 126 + "  " + "y" * 10),   # blanks ending piece 1
    ("x" * 128 + "   " + "z", "x" * 128 + "   " + "z"),            # blanks starting piece 2
    ("a" * 127 + " " * 129 + "b", "a" * 127 + " " * 129 + "b"),    # a whole piece of blanks
    ("abc" + " " * 200, "abc"),
    (" " * 300, ""),
    ("  lead", "  lead"),
]


def test_long_notes_keep_blanks_at_piece_joins(make_db):
    path = make_db(one_table("NOTES", [{"name": "N", "type": "note"}],
                             [[stored] for stored, _ in LONG_TEXTS]))
    expected = [read for _, read in LONG_TEXTS]
    with rbfilter.open(path) as db:
        assert [n for (n,) in db.rows("NOTES")] == expected
        assert db.to_pandas("NOTES")["N"].tolist() == expected


def test_long_text_column_keeps_blanks_at_piece_joins(make_db):
    stored = ["a" * 127 + " " + "b" * 20, "c" * 128 + " " * 5 + "d", "e" * 10, " " * 200]
    expected = [stored[0], stored[1], "e" * 10, ""]
    path = make_db(one_table("TEXTS", [{"name": "T", "type": "text", "length": 200}],
                             [[s] for s in stored]))
    with rbfilter.open(path) as db:
        assert [t for (t,) in db.rows("TEXTS")] == expected


def test_long_texts_read_as_rbdump_exports_them(make_db):
    path = make_db(one_table("NOTES", [{"name": "N", "type": "note"}],
                             [[stored] for stored, _ in LONG_TEXTS]))
    _, out, _ = rbdump("export", "--format", "jsonl", path)
    with rbfilter.open(path) as db:
        assert [n for (n,) in db.rows("NOTES")] == [json.loads(l)["N"] for l in out.splitlines()]
