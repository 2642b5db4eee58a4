#!/usr/bin/env python3
"""Self-test of check_layout.py: a tree that keeps every rule passes, and each tree under
fixtures/bad/ breaks one rule and must fail with one line naming the file, the line and the
include that broke it."""

import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
CHECKER = HERE / "check_layout.py"
FIXTURES = HERE / "fixtures"

# fixture -> the one report expected: where, which include, and words of the rule it breaks.
BAD = {
    "upward": ('src/io/reader.cpp:2: #include "stream/section.h"',
               "higher floor stream/"),
    "side_by_side": ('src/cells/currency.cpp:1: #include "catalog/schema_header.h"',
                     "catalog and cells do not include each other"),
    "no_floor": ('src/interface/instance.h:1: #include "host/heap.h"',
                 "src/interface/ is not one of the floors"),
    "library_reaches_out": ('src/host/heap.cpp:1: '
                            '#include "../../tests/support/allocation_hooks.h"',
                            "only src/ and include/rbfilter/"),
    "kit_reaches_in": ('hostkit/src/stream.cpp:1: #include "state/column_type.h"',
                       "only through include/rbfilter/"),
    "kit_test_reaches_in": ('hostkit/tests/stream_test.cpp:2: '
                            '#include "io/reader.h" (src/io/reader.h)',
                            "only through include/rbfilter/"),
    "rbdump_reaches_in": ('tools/rbdump/table_model.cpp:1: '
                          '#include "../../src/state/column_type.h"',
                          "the kit's public headers"),
    "rbdump_uses_kit_inside": ('tools/rbdump/export.cpp:1: '
                               '#include "posix_file.h" (hostkit/src/posix_file.h)',
                               "the kit's public headers"),
    "rbdump_uses_rbmake": ('tools/rbdump/main.cpp:1: '
                           '#include "rbmake.h" (tools/rbmake/rbmake.h)',
                           "the kit's public headers"),
    "tool_uses_rbdump": ('tools/rbload/main.cpp:1: '
                         '#include "../rbdump/commands.h" (tools/rbdump/commands.h)',
                         "a front end knows only its own files"),
    "example_reaches_in": ("examples/minimal_host.c:1: "
                           "#include <io/reader.h> (src/io/reader.h)",
                           "include/rbfilter/ and the kit's public headers only"),
    "python_uses_kit_inside": ('python/src/open_database.cpp:1: '
                               '#include "posix_file.h" (hostkit/src/posix_file.h)',
                               "the kit's public headers"),
    "fdw_uses_kit_inside": ('postgres_fdw/kit_scan.cpp:1: '
                            '#include "../hostkit/src/batch_builder.h"',
                            "the kit's public headers"),
    "sqlite_uses_kit_inside": ('sqlite/table_cursor.cpp:1: '
                               '#include "batch_builder.h" (hostkit/src/batch_builder.h)',
                               "the kit's public headers"),
    "sqlite_names_kit_path": ('sqlite/lent_table.h:1: '
                              '#include "../hostkit/include/rbhost/database.h"',
                              "as installed, <rbparquet/...>, <rbhost/...>"),
    "frontend_names_kit_path": ('tools/rbdump/export.cpp:1: '
                                '#include "../../hostkit/include/rbhost/batch.h"',
                                "as installed, <rbparquet/...>, <rbhost/...>"),
    "parquet_uses_kit_inside": ('parquet/src/output.cpp:1: '
                                '#include "../../hostkit/src/posix_file.h"',
                                "the Parquet writer knows only its own files and the kit's "
                                "public headers"),
    "kit_header_uses_kit_inside": ('hostkit/include/rbhost/database.h:1: '
                                   '#include "../../src/paths.h" (hostkit/src/paths.h)',
                                   "the kit's public headers are installed"),
}


def run(tree):
    result = subprocess.run([sys.executable, str(CHECKER), "--root", str(tree)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


def main():
    failures = []
    code, lines = run(FIXTURES / "good")
    if code != 0 or lines:
        failures.append("good: expected a pass, got exit %d with %r" % (code, lines))
    missing = sorted(set(p.name for p in (FIXTURES / "bad").iterdir()) ^ set(BAD))
    if missing:
        failures.append("fixtures and cases differ: %s" % ", ".join(missing))
    for name, (where, rule) in sorted(BAD.items()):
        code, lines = run(FIXTURES / "bad" / name)
        if code != 1 or len(lines) != 1 or not lines[0].startswith(where) or rule not in lines[0]:
            failures.append("%s: expected exit 1 and one line '%s ... %s', got exit %d with %r"
                            % (name, where, rule, code, lines))
    for failure in failures:
        print(failure)
    print("%d of %d cases failed" % (len(failures), len(BAD) + 2))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
