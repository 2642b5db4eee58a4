#!/usr/bin/env python3
"""Checks which folders of the tree may include which.

Every #include of the library (src/), the host kit (hostkit/), the tools (tools/), the Python
package (python/), the SQLite extension (sqlite/), the PostgreSQL foreign data wrapper
(postgres_fdw/), the examples, the utility library and the public headers is resolved to a
file of the tree and held against the rules below. Each broken rule prints one line naming the
including file, its line, the include and the rule; the exit status is 1 when any rule is
broken, 0 otherwise.

The library's floors, from the ground up: host < state < io < catalog < cells < stream < api.
A file of src/ includes files of its own floor or of a lower one, and the public headers;
catalog and cells, which stand side by side, do not include each other.

The host kit's public headers and the filter's are installed (include/rbhost/,
include/rbfilter/), and the front ends and examples build on the installed kit: they name
those headers only as an installed tree has them, <rbhost/...> and <rbfilter/...>, so that
the same include works in this tree and against an installed prefix. The Parquet writer
(parquet/) is a layer on the kit that the front ends share: it builds on the kit's public
headers only, its own public headers are installed too (include/rbparquet/), and the front
ends name them <rbparquet/...>.

Test programs (tests/, fuzz/, bench/) reach below the entry points on purpose and are not held
to the rules. Includes that name no file of the tree (the system's and other packages'
headers) are not looked at.

    check_layout.py [--root DIR]
"""

import argparse
import pathlib
import re
import sys

FLOORS = ["host", "state", "io", "catalog", "cells", "stream", "api"]
SIDE_BY_SIDE = {frozenset({"catalog", "cells"})}

PUBLIC = "include/rbfilter/"
KIT_PUBLIC = "hostkit/include/rbhost/"
PARQUET_PUBLIC = "parquet/include/rbparquet/"

# Folder of the including file -> the folders its includes may name, and why. The first
# prefix that matches decides; "{own}" stands for the including file's own tool folder.
AREAS = [
    ("include/rbfilter/", [PUBLIC], "the public headers stand alone"),
    ("quorvel/", ["quorvel/", PUBLIC], "the utility library knows only the public headers"),
    ("hostkit/include/rbhost/", [KIT_PUBLIC, PUBLIC],
     "the kit's public headers are installed: they include each other and include/rbfilter/"),
    ("hostkit/", ["hostkit/", PUBLIC],
     "the host kit knows the library only through include/rbfilter/"),
    ("parquet/include/rbparquet/", [PARQUET_PUBLIC, KIT_PUBLIC, PUBLIC],
     "the Parquet writer's public headers are installed: they include each other and the "
     "kit's public headers"),
    ("parquet/", ["parquet/", KIT_PUBLIC, PUBLIC],
     "the Parquet writer knows only its own files and the kit's public headers"),
    ("tools/rbmake/", ["tools/rbmake/", PUBLIC],
     "rbmake knows only its own files and include/rbfilter/"),
    ("tools/", ["{own}", PARQUET_PUBLIC, KIT_PUBLIC, PUBLIC],
     "a front end knows only its own files, the Parquet writer's and the kit's public "
     "headers and include/rbfilter/"),
    ("python/", ["python/", PARQUET_PUBLIC, KIT_PUBLIC, PUBLIC],
     "a front end knows only its own files, the Parquet writer's and the kit's public "
     "headers and include/rbfilter/"),
    ("postgres_fdw/", ["postgres_fdw/", KIT_PUBLIC, PUBLIC],
     "a front end knows only its own files, the kit's public headers and include/rbfilter/"),
    ("sqlite/", ["sqlite/", KIT_PUBLIC, PUBLIC],
     "a front end knows only its own files, the kit's public headers and include/rbfilter/"),
    ("examples/", ["examples/", KIT_PUBLIC, PUBLIC],
     "the examples drive the library through include/rbfilter/ and the kit's public "
     "headers only"),
]

# Files that build on the installed kit, and the installed names of the public headers.
INSTALLED_USERS = ("tools/", "python/", "sqlite/", "postgres_fdw/", "examples/", "parquet/")
NOT_INSTALLED_USERS = ("tools/rbmake/",)
INSTALLED_AS = [(PARQUET_PUBLIC, "rbparquet/"), (KIT_PUBLIC, "rbhost/"), (PUBLIC, "rbfilter/")]
SPELLING_RULE = ("a front end names the Parquet writer's, the kit's and the filter's public "
                 "headers as installed, <rbparquet/...>, <rbhost/...> or <rbfilter/...>")

# Folders whose includes are not checked, and the tree's own build folders.
UNCHECKED = ("tests/", "fuzz/", "bench/")
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc"}
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_skipped_folder(relative):
    first = relative.split("/", 1)[0]
    return (first.startswith("build") or first.startswith(".")
            or relative.startswith("tests/layout/fixtures"))


def source_files(root):
    """Every C or C++ source and header of the tree, as paths relative to root."""
    files = []
    for path in sorted(root.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(root).as_posix()
        if not is_skipped_folder(relative):
            files.append(relative)
    return files


def includes_of(root, relative):
    """(line number, form, name) of each #include, with comments left out."""
    text = (root / relative).read_text(encoding="utf-8", errors="replace")
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    found = []
    for number, line in enumerate(text.splitlines(), start=1):
        match = INCLUDE_LINE.match(line.split("//", 1)[0])
        if match:
            found.append((number, match.group(1), match.group(2).strip()))
    return found


def search_roots(relative):
    """Folders the compiler searches for a file's includes, after the file's own folder."""
    if relative.startswith("src/"):
        return ["src/", PUBLIC]
    return ["include/", PUBLIC, "hostkit/include/", "parquet/include/"]


def resolve(known, relative, form, name):
    """The files of the tree an include names: the one the search finds, or else every file
    whose path ends in the name (an include path set elsewhere). Empty for outside headers."""
    folder = relative.rsplit("/", 1)[0] + "/" if "/" in relative else ""
    candidates = ([folder] if form == '"' else []) + search_roots(relative)
    for base in candidates:
        target = normalize(base + name)
        if target in known:
            return [target]
    return sorted(path for path in known if path.endswith("/" + name.lstrip("./")))


def normalize(path):
    parts = []
    for part in path.split("/"):
        if part == "..":
            if parts:
                parts.pop()
        elif part not in ("", "."):
            parts.append(part)
    return "/".join(parts)


def floor_of(relative):
    """The library floor of a file of src/, or None when its folder is no floor."""
    parts = relative.split("/")
    return parts[1] if len(parts) > 2 and parts[1] in FLOORS else None


def library_problem(source, target):
    """Why a file of src/ may not include target, or None."""
    if target.startswith(PUBLIC):
        return None
    if not target.startswith("src/"):
        return "the library includes only src/ and include/rbfilter/"
    source_floor, target_floor = floor_of(source), floor_of(target)
    if source_floor is None:
        return "src/%s/ is not one of the floors %s" % (source.split("/")[1], " < ".join(FLOORS))
    if target_floor is None:
        return "src/%s/ is not one of the floors %s" % (target.split("/")[1], " < ".join(FLOORS))
    if frozenset({source_floor, target_floor}) in SIDE_BY_SIDE:
        return "%s and %s do not include each other" % tuple(
            sorted((source_floor, target_floor), key=FLOORS.index))
    if FLOORS.index(target_floor) > FLOORS.index(source_floor):
        return "%s/ may not include the higher floor %s/ (%s)" % (
            source_floor, target_floor, " < ".join(FLOORS))
    return None


def own_tool_folder(source):
    """tools/NAME/ of a file of a tool."""
    return "/".join(source.split("/")[:2]) + "/"


def is_area_test(source):
    """A test of the kit or a front end kept beside it (hostkit/tests/, python/tests/): it may
    use the test kit and rbmake, but not the library's inside."""
    return "tests" in source.split("/")[1:-1]


def area_problem(source, target):
    """Why a file outside src/ may not include target, or None."""
    if target.startswith("src/"):
        for prefix, _, rule in AREAS:
            if source.startswith(prefix):
                return rule
        return "nothing outside src/ and the tests includes a file of src/"
    if is_area_test(source):
        return None
    for prefix, allowed, rule in AREAS:
        if source.startswith(prefix):
            folders = [own_tool_folder(source) if f == "{own}" else f for f in allowed]
            return None if any(target.startswith(f) for f in folders) else rule
    return None


def spelling_problem(source, name, target):
    """Why a front end's include of a public header would not find it in an installed tree,
    or None."""
    if not source.startswith(INSTALLED_USERS) or source.startswith(NOT_INSTALLED_USERS) \
            or is_area_test(source):
        return None
    for folder, installed in INSTALLED_AS:
        if target.startswith(folder) and name != installed + target[len(folder):]:
            return SPELLING_RULE
    return None


def problems(root):
    files = source_files(root)
    known = set(files)
    found = []
    for source in files:
        if source.startswith(UNCHECKED):
            continue
        for number, form, name in includes_of(root, source):
            for target in resolve(known, source, form, name):
                rule = library_problem(source, target) if source.startswith("src/") \
                    else area_problem(source, target) or spelling_problem(source, name, target)
                if rule:
                    shown = '"%s"' % name if form == '"' else "<%s>" % name
                    found.append("%s:%d: #include %s (%s): %s"
                                 % (source, number, shown, target, rule))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parents[2],
                        type=pathlib.Path, help="the tree to check (default: this one)")
    arguments = parser.parse_args()
    found = problems(arguments.root.resolve())
    for line in found:
        print(line)
    if found:
        print("layout: %d include(s) break the layering rules" % len(found), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
