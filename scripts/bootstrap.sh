#!/usr/bin/env bash
# Installs the Debian packages that building and testing rbfilter need, when something is
# missing, and the Parquet readers the tests use from npm (tests/parquet/readers). As root it
# runs apt-get; otherwise it prints the exact command to run.
#
#   scripts/bootstrap.sh          what the build and the tests need
#   scripts/bootstrap.sh --bench  also the peers that bench/compare.sh and
#                                 bench/fdw_postgres.sh time (pgdbf, ogr_fdw with GDAL); the
#                                 tests never need them
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang-14 libclang-rt-14-dev        # libFuzzer targets and sanitizer runtimes
  libgtest-dev libgmock-dev          # unit tests
  libbenchmark-dev                   # microbenchmarks
  nlohmann-json3-dev libcli11-dev    # rbmake and rbdump: JSON and argument parsing
  libsqlite3-dev sqlite3             # rbdump's SQLite export and its tests
  python3 binutils                   # test helpers: JSON/CSV checks, readelf
  postgresql-15 libpq-dev            # loading into a throwaway PostgreSQL server in the tests
  postgresql-server-dev-15           # the foreign data wrapper: the server's headers, pg_config
  python3-pandas python3-numpy       # exports read back by the consumers analysts use
  time                               # peak RSS in bench/compare.sh
  pybind11-dev python3-pybind11      # the Python extension
  python3-dev                        # its headers and libpython (pybind11-dev does not pull them)
  python3-pytest python3-venv        # the Python tests and the venv install they check
  python3-setuptools python3-pip     # pip install of the Python package, offline
  unixodbc odbcinst libsqliteodbc    # ODBC through the SQLite extension: isql, the SQLite3 driver
  python3-pyodbc                     # and pyodbc, the tests' ODBC clients
  libzstd-dev libsnappy-dev          # the Parquet writer's compressions
  python3-dask python3-distributed   # rbfilter.dask and its tests on a local cluster
)

# Node.js runs the Parquet readers the tests check the writer's files with. A Node.js from
# another source that already brings node and npm is as good as Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

if [[ ${1:-} == --bench ]]; then
  packages+=(pgdbf)                  # the peer exporter of bench/compare.sh
  packages+=(postgresql-15-ogr-fdw)  # the peer wrapper of bench/fdw_postgres.sh (brings GDAL)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "bootstrap: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "bootstrap: missing packages; run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# The Parquet readers at the versions tests/parquet/readers/package-lock.json pins, into its
# node_modules, when the lock file differs from the copy the last install left there.
readers=$(cd "$(dirname "$0")/../tests/parquet/readers" && pwd)
if ! cmp -s "$readers/package-lock.json" "$readers/node_modules/.installed-lock.json"; then
  echo "bootstrap: npm ci in $readers" >&2
  (cd "$readers" && npm ci --no-audit --no-fund --loglevel=error >&2 &&
     cp package-lock.json node_modules/.installed-lock.json)
fi
