#!/usr/bin/env bash
# Installs the Debian packages that building and testing rbfilter need, when something is
# missing. As root it runs apt-get; otherwise it prints the exact command to run.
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
)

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

if ((${#missing[@]} == 0)); then
  exit 0
fi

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
