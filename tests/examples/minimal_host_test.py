#!/usr/bin/env python3
"""Runs examples/minimal_host on an example database and holds what it prints against the
example's description (the JSON rbmake wrote the database from), value by value.

    minimal_host_test.py MINIMAL_HOST DESCRIPTION.json DATA_FILE

The values expected are the description's, in the forms the host prints: integers in
decimal, dates and times as written, currency amounts with two decimals, reals and doubles
equal after rounding to the column's precision, \\N for a null, an empty text for a note
without content, and texts as the filter trims them. Texts are decoded with the description's
code page.
"""

import decimal
import json
import struct
import subprocess
import sys


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Number:
    """A real or double value: printed text that reads back to it at the column's precision."""

    def __init__(self, value, single):
        self.value, self.single = value, single

    def matches(self, printed):
        try:
            number = float(printed)
        except ValueError:
            return False
        return float32(number) == float32(self.value) if self.single else number == self.value

    def __repr__(self):
        return "%s %r" % ("real" if self.single else "double", self.value)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def delivered_text(text, length):
    """A text as the filter delivers it: stored blank-padded in a cell of the column's length
    made even and at least 4, then cut short of two or more trailing blanks (one trailing blank
    stays, and byte 0 is never cut). Texts of one piece only (up to 128 bytes)."""
    size = max(4, length + length % 2)
    if size > 128:
        raise ValueError("a text column of %d bytes comes in several pieces" % size)
    padded = text.ljust(size)
    last = size - 1
    while last >= 1 and padded[last] == " ":
        last -= 1
    keep = size if last >= size - 2 else (last + 2 if size == 128 else last + 1)
    return padded[:keep]


def expected_cell(column, value):
    """The text the host prints for a value of the description (a Number for reals and
    doubles)."""
    kind = column["type"]
    if value is None:
        return "" if kind == "note" else "\\N"
    if kind == "integer":
        return str(value)
    if kind == "currency":
        return "%.2f" % decimal.Decimal(value)
    if kind == "real":
        return Number(value, single=True)
    if kind == "double":
        return Number(value, single=False)
    if kind == "text":
        return escaped(delivered_text(value, column["length"]))
    return escaped(value)


def record_cells(table, record):
    if isinstance(record, list):
        return record
    cells = record["cells"]
    if isinstance(cells, list):
        return cells
    return [cells.get(column["name"]) for column in table["columns"]]


def expected_tables(description):
    """[(name, column names, [[expected cell, ...] per record]) per user table]."""
    tables = []
    for table in description["tables"]:
        if table.get("system") or table.get("passedOver"):
            continue
        columns = table["columns"]
        records = [[expected_cell(c, v) for c, v in zip(columns, record_cells(table, r))]
                   for r in table["records"] if isinstance(r, list) or not r.get("dead")]
        tables.append((table["name"], [c["name"] for c in columns], records))
    return tables


def printed_tables(text):
    tables = []
    for line in text.split("\n")[:-1]:
        if line.startswith("[") and line.endswith("]"):
            tables.append([line[1:-1], None, []])
        elif tables[-1][1] is None:
            tables[-1][1] = line.split("\t")
        else:
            tables[-1][2].append(line.split("\t"))
    return tables


def differences(expected, printed):
    found = []
    if [t[0] for t in expected] != [t[0] for t in printed]:
        return ["tables: expected %r, printed %r"
                % ([t[0] for t in expected], [t[0] for t in printed])]
    for (name, columns, records), (_, printed_columns, printed_records) in zip(expected, printed):
        if columns != printed_columns:
            found.append("%s: columns %r, printed %r" % (name, columns, printed_columns))
        if len(records) != len(printed_records):
            found.append("%s: %d records, printed %d" % (name, len(records), len(printed_records)))
        for index, (record, line) in enumerate(zip(records, printed_records)):
            if len(record) != len(line):
                found.append("%s record %d: %d cells, printed %r"
                             % (name, index, len(record), line))
                continue
            for column, want, got in zip(columns, record, line):
                if not (want.matches(got) if isinstance(want, Number) else want == got):
                    found.append("%s record %d %s: expected %r, printed %r"
                                 % (name, index, column, want, got))
    return found


def main():
    host, description_path, data_file = sys.argv[1:4]
    with open(description_path, encoding="utf-8") as source:
        description = json.load(source)
    encoding = description.get("settings", {}).get("encoding", "CP437")
    run = subprocess.run([host, data_file], capture_output=True)
    if run.returncode != 0:
        print("minimal_host exited with %d: %s"
              % (run.returncode, run.stderr.decode(errors="replace")))
        return 1
    found = differences(expected_tables(description), printed_tables(run.stdout.decode(encoding)))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
