"""The SQLite extension's Python tests share the Python package's helpers (databases written
by rbmake, rbdump runs, a scratch folder per run), loaded from tests/python/conftest.py under
a name of their own. ctest sets RBFILTER_SQLITE (the extension, without .so), RBMAKE, RBDUMP,
RBFILTER_EXAMPLES, RBFILTER_SOURCE and RBFILTER_BUILD."""
import importlib.util
import os
import pathlib
import sqlite3

import pytest

_spec = importlib.util.spec_from_file_location(
    "package_test_helpers", pathlib.Path(__file__).resolve().parents[1] / "python" / "conftest.py")
helpers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(helpers)

pytest_configure = helpers.pytest_configure
make_db = helpers.make_db
EXTENSION = os.environ.get("RBFILTER_SQLITE", "rbfilter_sqlite")


def connect(database=":memory:"):
    """A connection of Python's sqlite3 with the extension loaded as users load it: by its
    file name without the suffix, no entry point named."""
    connection = sqlite3.connect(database)
    connection.enable_load_extension(True)
    connection.load_extension(EXTENSION)
    connection.enable_load_extension(False)
    return connection


@pytest.fixture
def lent():
    connection = connect()
    yield connection
    connection.close()
