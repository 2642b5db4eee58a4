"""Shared helpers of the Python package's tests: databases written by rbmake from small
descriptions, and rbdump's output for the same databases. ctest sets RBMAKE, RBDUMP and
RBFILTER_EXAMPLES and puts the built package first on PYTHONPATH."""
import json
import os
import shutil
import subprocess
import tempfile

import pytest

RBMAKE = os.environ.get("RBMAKE", "rbmake")
RBDUMP = os.environ.get("RBDUMP", "rbdump")
EXAMPLES = os.environ.get("RBFILTER_EXAMPLES", "")


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """tmp_path folders go in a folder of this run's own under TMPDIR, removed when the run
    ends: pytest's default, pytest-of-USER, is shared by every run and keeps the last ones."""
    if config.option.basetemp is None:
        scratch = tempfile.mkdtemp(prefix="rbfilter-pytest-")
        config.option.basetemp = os.path.join(scratch, "base")
        config.add_cleanup(lambda: shutil.rmtree(scratch, ignore_errors=True))


def write_database(folder, description):
    """Writes the database `description` (rbmake's JSON form) into `folder`; returns the
    path of its data file."""
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / "description.json"
    source.write_text(json.dumps(description), encoding="utf-8")
    subprocess.run([RBMAKE, "--quiet", str(source), str(folder)], check=True)
    return str(folder / (description["name"].upper() + "2.RBF"))


def one_table(name, columns, records, **extra):
    """A database description of one user table."""
    return dict({"name": "t", "tables": [{"name": name, "columns": columns,
                                             "records": records}]}, **extra)


def rbdump(*arguments):
    """rbdump's exit code, stdout and stderr for `arguments`."""
    done = subprocess.run([RBDUMP, "--quiet", *arguments], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def make_db(tmp_path):
    counter = iter(range(1000))

    def make(description):
        return write_database(tmp_path / f"db{next(counter)}", description)

    return make
