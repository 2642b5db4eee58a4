"""Reads an rbdump export the way its users' tools do and prints what they got, as JSON.

usage: read_with.py READER FILE [TABLE | NULL]
  csv         Python's csv.reader at its defaults (the header row comes first)
  pandas-csv  pandas.read_csv at its defaults, or with NULL given as its one text of a
              missing value (keep_default_na=False, na_values=[NULL])
  json        json.load of the whole document, TABLE picks the member
  jsonl       json.loads of each line

Output: {"columns": [...], "rows": [[[kind, text], ...], ...]} where kind is one of none,
str, int, float, bool and text is the value as the reader holds it (floats as repr, so
that -0.0 and the shortest digits survive; JSON numbers as their literal text).
"""
import csv
import json
import math
import sys


def cell(value):
    if value is None:
        return ["none", ""]
    if isinstance(value, bool):
        return ["bool", str(value)]
    if isinstance(value, int):
        return ["int", str(value)]
    if isinstance(value, float):
        return ["none", ""] if math.isnan(value) else ["float", repr(value)]
    if isinstance(value, tuple):  # a JSON number kept as written
        return list(value)
    return ["str", str(value)]


def numbers_as_written():
    return {"parse_float": lambda text: ("float", text), "parse_int": lambda text: ("int", text)}


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    return rows[0], [[cell(value) for value in row] for row in rows[1:]]


def read_pandas_csv(path, null=None):
    import pandas

    missing = {} if null is None else {"keep_default_na": False, "na_values": [null]}
    frame = pandas.read_csv(path, **missing)
    rows = []
    for record in frame.itertuples(index=False):
        rows.append([cell(None if _is_missing(v) else _python(v)) for v in record])
    return list(frame.columns), rows


def _is_missing(value):
    import pandas

    return value is pandas.NA or (isinstance(value, float) and math.isnan(value))


def _python(value):
    return value.item() if hasattr(value, "item") else value


def objects_to_rows(objects):
    columns = list(objects[0].keys()) if objects else []
    return columns, [[cell(value) for value in obj.values()] for obj in objects]


def read_json(path, table):
    with open(path, encoding="utf-8") as file:
        document = json.load(file, **numbers_as_written())
    return objects_to_rows(document[table])


def read_jsonl(path):
    with open(path, encoding="utf-8") as file:
        return objects_to_rows([json.loads(line, **numbers_as_written()) for line in file])


def main():
    reader, path = sys.argv[1], sys.argv[2]
    if reader == "csv":
        columns, rows = read_csv(path)
    elif reader == "pandas-csv":
        columns, rows = read_pandas_csv(path, *sys.argv[3:4])
    elif reader == "json":
        columns, rows = read_json(path, sys.argv[3])
    elif reader == "jsonl":
        columns, rows = read_jsonl(path)
    else:
        sys.exit("unknown reader " + reader)
    json.dump({"columns": columns, "rows": rows}, sys.stdout)


if __name__ == "__main__":
    main()
