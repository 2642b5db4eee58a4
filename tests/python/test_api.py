"""The type stubs name exactly what the package exports, with the same methods, and every
public function and method has a docstring; dir() and help() show that API and nothing the
package is made of; the version is the project's; a Database shows what it is."""
import ast
import inspect
import os
import pydoc
import re
import subprocess

import rbfilter
from conftest import EXAMPLES, RBDUMP

STUB = os.path.join(os.path.dirname(rbfilter.__file__), "__init__.pyi")
SHOP = os.path.join(EXAMPLES, "shop", "SHOP2.RBF")


def stub_definitions():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    names, methods = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        if isinstance(node, ast.AnnAssign) and node.target.id.startswith("__"):
            names.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            methods[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)
                                  and not n.name.startswith("_")}
    return names, methods


def test_the_stubs_declare_every_export_and_method():
    names, methods = stub_definitions()
    assert names == set(rbfilter.__all__) | {"__version__"}
    public = {n for n, _ in inspect.getmembers(rbfilter.Database, inspect.isfunction)
              if not n.startswith("_")}
    assert methods["Database"] == public


def test_every_public_function_and_method_is_documented():
    for name in rbfilter.__all__:
        thing = getattr(rbfilter, name)
        assert inspect.getdoc(thing), name
        if inspect.isclass(thing):
            for member, function in inspect.getmembers(thing, inspect.isfunction):
                if not member.startswith("_"):
                    assert inspect.getdoc(function), f"{name}.{member}"


def help_sections():
    """help(rbfilter)'s text as {section heading: its lines, stripped and without blanks}."""
    sections = {"": []}   # "": the title line above the first heading
    heading = sections[""]
    for line in pydoc.render_doc(rbfilter, renderer=pydoc.plaintext).splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]+", line):
            heading = sections.setdefault(line, [])
        elif line.strip():
            heading.append(line.strip())
    return sections


def test_dir_shows_the_api_and_the_version_only():
    # Not os, warnings or operator, nor the extension, its folder or the errors module.
    assert dir(rbfilter) == sorted([*rbfilter.__all__, "__version__"])


def test_help_shows_the_api_and_no_module_the_package_is_made_of():
    sections = help_sections()
    # The extension and the two libraries beside it are no modules of the package.
    assert sections["PACKAGE CONTENTS"] == ["_errors", "dask"]
    assert sections["VERSION"] == [rbfilter.__version__]
    assert "DATA" not in sections and "SUBMODULES" not in sections
    documented = " ".join(sections["CLASSES"] + sections["FUNCTIONS"])
    for name in rbfilter.__all__:
        assert re.search(rf"\b(class {name}\(|{name}\()", documented), name
    # Classes are shown as the package offers them, not by the module they come from.
    assert "_errors." not in documented and "_native" not in documented


def test_the_version_is_the_projects_as_rbdump_gives_it():
    assert re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", rbfilter.__version__)
    shown = subprocess.run([RBDUMP, "--version"], capture_output=True, text=True, check=True)
    assert shown.stdout.split() == ["rbdump", rbfilter.__version__]


def test_a_database_shows_its_data_file_and_tables():
    with rbfilter.open(os.path.dirname(SHOP)) as db:
        assert repr(db) == f"Database(path={SHOP!r}, tables=['CUSTOMER', 'PRODUCT', 'ORDERS'])"
