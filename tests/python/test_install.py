"""pip installs the package into a fresh venv from a copy of the source tree, offline, as
the documentation says; the installed package carries its two libraries beside the
extension, finds them through $ORIGIN, imports and reads a database as the built one does;
cmake --install puts the package where /usr/bin/python3 finds it."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES

SOURCE = os.environ.get("RBFILTER_SOURCE", "")
SHOP = os.path.join(EXAMPLES, "shop", "SHOP2.RBF")
READ = ("import rbfilter, sys; db = rbfilter.open(sys.argv[1]); "
        "print(rbfilter.__file__); "
        "print(repr([db.to_records(t) for t in db.tables])); "
        "print(db.to_pandas('ORDERS').dtypes.astype(str).tolist())")


def copy_source(to):
    def ignored(folder, names):
        return [n for n in names if n in (".git", "build", "__pycache__") or
                n.startswith("build-") or n.endswith(".egg-info")]
    shutil.copytree(SOURCE, to, ignore=ignored)


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    root = tmp_path_factory.mktemp("install")
    source = root / "source"
    copy_source(source)
    env = root / "V"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(env)],
                   check=True)
    quiet_net = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    quiet_net.pop("PYTHONPATH", None)
    subprocess.run([str(env / "bin" / "pip"), "install", "--no-index", "--no-build-isolation",
                    "."], cwd=source, check=True, env=quiet_net)
    return env, quiet_net


def test_the_installed_package_reads_as_the_built_one(venv):
    env, environment = venv
    installed = subprocess.run([str(env / "bin" / "python"), "-c", READ, SHOP],
                               capture_output=True, text=True, env=environment, check=True)
    built = subprocess.run([sys.executable, "-c", READ, SHOP], capture_output=True, text=True,
                           check=True)
    where, rows, dtypes = installed.stdout.splitlines()
    assert where.startswith(str(env))
    assert rows == built.stdout.splitlines()[1]
    assert "Pays on time." in rows
    assert dtypes == built.stdout.splitlines()[2]


def test_the_libraries_lie_beside_the_extension_found_through_origin(venv):
    env, _ = venv
    (package,) = env.glob("lib/python*/site-packages/rbfilter")
    names = sorted(p.name for p in package.iterdir())
    native = sorted(p.name for p in (package / "_native").iterdir())
    assert "librbfilter.so" in native and "libquorvel.so" in native
    (extension,) = package.glob("_native/_rbfilter*.so")
    dynamic = subprocess.run(["readelf", "-d", str(extension)], capture_output=True,
                             text=True, check=True).stdout
    assert "$ORIGIN" in dynamic
    assert {"__init__.py", "__init__.pyi", "py.typed", "_errors.py", "dask.py",
            "dask.pyi"} <= set(names)


def test_the_installed_package_has_the_projects_version(venv):
    env, environment = venv
    shown = subprocess.run(
        [str(env / "bin" / "python"), "-c", "import importlib.metadata, rbfilter; "
         "print(importlib.metadata.version('rbfilter'), rbfilter.__version__)"],
        capture_output=True, text=True, env=environment, check=True)
    built = subprocess.run([sys.executable, "-c", "import rbfilter; print(rbfilter.__version__)"],
                           capture_output=True, text=True, check=True)
    assert shown.stdout.split() == [built.stdout.strip()] * 2


def test_cmake_install_puts_the_package_where_this_python_looks(tmp_path):
    build = os.environ["RBFILTER_BUILD"]
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path)], check=True,
                   capture_output=True)
    (package,) = tmp_path.glob("lib/python*/*-packages/rbfilter")
    folder = os.path.relpath(package.parent, tmp_path)
    # Under the default prefix, that folder is one this interpreter searches.
    assert os.path.join("/usr/local", folder) in sys.path
    done = subprocess.run([sys.executable, "-c", READ, SHOP], capture_output=True, text=True,
                          check=True, env=dict(os.environ, PYTHONPATH=str(package.parent)))
    assert done.stdout.splitlines()[0].startswith(str(package))
