#!/usr/bin/env python3
"""Runs examples/kit_example on a database and holds what it prints against what
`rbdump export -f tsv -o DIR/` writes for each table: byte for byte, table by table and all
tables in catalog order (the order `rbdump tables` lists them), an empty line between two.
The damage each reports must be the same lines, but for the program's name and the verb.

    kit_example_test.py KIT_EXAMPLE RBDUMP DATA_FILE

KIT_EXAMPLE runs as it is, so that it finds librbfilter.so the way an installed program does.
"""

import pathlib
import subprocess
import sys
import tempfile


def run(command):
    return subprocess.run(command, capture_output=True)


def damage_lines(stderr, program, verb):
    """The damage notes of a run, in rbdump's words."""
    lines = stderr.decode("utf-8").splitlines()
    return [line.replace(program + ": ", "rbdump: ", 1).replace(verb, "exported")
            for line in lines if "record chain" in line]


def main():
    kit_example, rbdump, database = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        exported = run([rbdump, "export", database, "-f", "tsv", "-o", folder + "/"])
        listed = run([rbdump, "tables", database])
        if listed.returncode != 0:
            sys.exit("rbdump tables failed: %s" % listed.stderr.decode())
        tables = listed.stdout.decode("utf-8").splitlines()
        files = {path.name for path in pathlib.Path(folder).iterdir()}
        if files != {table + ".tsv" for table in tables}:
            failures.append("rbdump wrote %s for the tables %s" % (sorted(files), tables))
        expected = []
        for table in tables:
            wanted = (pathlib.Path(folder) / (table + ".tsv")).read_bytes()
            expected.append(wanted)
            printed = run([kit_example, database, table])
            if printed.returncode != 0 or printed.stdout != wanted:
                failures.append("%s: exit %d, %d bytes printed where rbdump wrote %d: %r"
                                % (table, printed.returncode, len(printed.stdout), len(wanted),
                                   printed.stderr.decode()))
        whole = run([kit_example, database])
        if whole.returncode != 0 or whole.stdout != b"\n".join(expected):
            failures.append("every table: exit %d, not rbdump's tables in catalog order: %r"
                            % (whole.returncode, whole.stderr.decode()))
        kit_damage = damage_lines(whole.stderr, "kit_example", "printed")
        rbdump_damage = damage_lines(exported.stderr, "rbdump", "exported")
        if kit_damage != rbdump_damage:
            failures.append("damage: %r, rbdump: %r" % (kit_damage, rbdump_damage))
    for failure in failures:
        print(failure)
    print("%s: %d tables, %d failures" % (database, len(tables), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
