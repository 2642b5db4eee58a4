"""The type stubs name exactly what the package exports, with the same methods, and every
public function and method has a docstring."""
import ast
import inspect
import os

import rbfilter

STUB = os.path.join(os.path.dirname(rbfilter.__file__), "__init__.pyi")


def stub_definitions():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    names, methods = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        if isinstance(node, ast.ClassDef):
            methods[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)
                                  and not n.name.startswith("_")}
    return names, methods


def test_the_stubs_declare_every_export_and_method():
    names, methods = stub_definitions()
    assert names == set(rbfilter.__all__)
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
