#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds hosts against it as a project outside
# the tree does: examples/minimal_host.c, which calls the filter and the utility library, a
# C++ program on the C++ headers and, when the kit is built, examples/kit_example.cpp on the
# installed host kit and, with find_package, a program on the installed Parquet writer. Once with the flags pkg-config gives (rbfilter, rbhost), once as a
# CMake project with find_package(rbfilter). Each minimal host prints the shop database,
# checked against its description; each kit example prints it as TSV, checked against the
# installed rbdump's TSV export, finding librbfilter.so beside librbhost.so (nothing beside
# the program or in its ../lib), or the file RBFILTER_LIBRARY names; the installed SQLite
# extension lists the shop's tables in the sqlite3 shell. The prefix and the
# builds live in a folder of their own under TMPDIR, removed when the test ends.
#
# Settings come in the environment (tests/install/CMakeLists.txt sets them): RBFILTER_BUILD
# the build folder, RBFILTER_LIBDIR the library folder under the prefix, CMAKE the cmake
# program, CC and CXX the build's compilers, RBFILTER_SANITIZE its sanitizers (a sanitized
# filter needs a sanitized host), PYTHON, EXAMPLE_DESCRIPTION and EXAMPLE_DATA the database
# to print, MINIMAL_HOST and MINIMAL_HOST_CHECK the host and its check; KIT_EXAMPLE and
# KIT_EXAMPLE_CHECK the kit example and its check, KIT_SOVERSION the kit's soname version
# (all three unset when the kit is not built); SQLITE_SHELL the sqlite3 shell that loads the
# installed SQLite extension (unset for a sanitized build, which it cannot load).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

step() { printf '== %s\n' "$*"; }

flags=()
if [[ -n ${RBFILTER_SANITIZE:-} ]]; then flags=("-fsanitize=$RBFILTER_SANITIZE"); fi

# The hosts in $1 run: the C++ program's checks pass, the minimal host prints the database,
# and so does the kit example, as the installed rbdump exports it.
run_hosts() {
  "$1/installed_headers"
  "$PYTHON" "$MINIMAL_HOST_CHECK" "$1/minimal_host" "$EXAMPLE_DESCRIPTION" "$EXAMPLE_DATA"
  if [[ -n ${KIT_EXAMPLE:-} ]]; then
    "$PYTHON" "$KIT_EXAMPLE_CHECK" "$1/kit_example" "$prefix/bin/rbdump" "$EXAMPLE_DATA"
    check_library_variable "$1/kit_example"
  fi
}

# RBFILTER_LIBRARY names the filter instead of the one beside the kit: a file that is no
# filter is refused, and nothing else is tried.
check_library_variable() {
  local output
  if output=$(RBFILTER_LIBRARY=$libdir/libquorvel.so "$1" "$EXAMPLE_DATA" 2>&1); then
    echo "kit example ran with RBFILTER_LIBRARY naming libquorvel.so" >&2
    exit 1
  fi
  if [[ $output != *"libquorvel.so: not a filter library"* ]]; then
    echo "kit example with RBFILTER_LIBRARY=libquorvel.so: $output" >&2
    exit 1
  fi
}

# The kit and the Parquet writer on it are installed as librbhost.so and librbparquet.so
# with the soname of the major and minor version, their headers under include/rbhost/ and
# include/rbparquet/, each of which compiles alone against the prefix (strict C++20,
# warnings as errors): nothing they need was left out of the install.
check_installed_kit() {
  local name soname header
  for name in rbhost rbparquet; do
    soname=$(readelf -d "$libdir/lib$name.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    if [[ $soname != "lib$name.so.$KIT_SOVERSION" || ! -e $libdir/$soname ]]; then
      echo "lib$name.so has the soname '$soname', not lib$name.so.$KIT_SOVERSION" >&2
      exit 1
    fi
    if ! compgen -G "$prefix/include/$name/*.h" >/dev/null; then
      echo "no headers in include/$name/ under $prefix" >&2
      exit 1
    fi
    for header in "$prefix"/include/$name/*; do
      echo "#include <$name/${header##*/}>" |
        "$CXX" "${flags[@]}" -std=c++20 -Wall -Wextra -pedantic -Werror -fsyntax-only \
          -I"$prefix/include" -x c++ - ||
        { echo "the installed $header does not compile alone" >&2; exit 1; }
    done
  done
}

prefix=$work/prefix
step "cmake --install into $prefix"
"$CMAKE" --install "$RBFILTER_BUILD" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
libdir=$prefix/$RBFILTER_LIBDIR
if [[ -n ${KIT_EXAMPLE:-} ]]; then check_installed_kit; fi

step "pkg-config"
export PKG_CONFIG_PATH=$prefix/$RBFILTER_LIBDIR/pkgconfig
found=$(pkg-config --variable=pcfiledir rbfilter)
if [[ $found != "$PKG_CONFIG_PATH" ]]; then
  echo "pkg-config found rbfilter in $found, not in $PKG_CONFIG_PATH" >&2
  exit 1
fi
read -ra cflags <<<"$(pkg-config --cflags rbfilter)"
read -ra libs <<<"$(pkg-config --libs rbfilter)"
echo "cflags: ${cflags[*]}; libs: ${libs[*]}"
# A prefix outside the loader's search path: the hosts carry it as their run path.
rpath=-Wl,-rpath,$(pkg-config --variable=libdir rbfilter)
mkdir "$work/pc"
"$CC" "${flags[@]}" -std=c11 "${cflags[@]}" "$MINIMAL_HOST" -o "$work/pc/minimal_host" \
  "${libs[@]}" "$rpath"
"$CXX" "${flags[@]}" -std=c++17 "${cflags[@]}" "$here/installed_headers.cpp" \
  -o "$work/pc/installed_headers" "${libs[@]}" "$rpath"
if [[ -n ${KIT_EXAMPLE:-} ]]; then
  read -ra kit_cflags <<<"$(pkg-config --cflags rbhost)"
  read -ra kit_libs <<<"$(pkg-config --libs rbhost)"
  echo "rbhost cflags: ${kit_cflags[*]}; libs: ${kit_libs[*]}"
  "$CXX" "${flags[@]}" -std=c++20 "${kit_cflags[@]}" "$KIT_EXAMPLE" -o "$work/pc/kit_example" \
    "${kit_libs[@]}" "$rpath"
fi
run_hosts "$work/pc"

step "find_package(rbfilter)"
"$CMAKE" -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DMINIMAL_HOST="$MINIMAL_HOST" -DINSTALLED_HEADERS="$here/installed_headers.cpp" \
  -DKIT_EXAMPLE="${KIT_EXAMPLE:-}" \
  -DPARQUET_CONSUMER="${KIT_EXAMPLE:+$here/parquet_consumer.cpp}" \
  -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
"$CMAKE" --build "$work/cmake"
run_hosts "$work/cmake"

if [[ -n ${SQLITE_SHELL:-} ]]; then
  # The shop's three user tables, listed by the installed extension with the filter it
  # finds beside itself.
  step "the installed SQLite extension in $SQLITE_SHELL"
  answer=$(printf ".load %s\nSELECT count(*) FROM rbase_tables('%s');\n" \
             "$libdir/rbfilter_sqlite" "$EXAMPLE_DATA" | env -u RBFILTER_LIBRARY "$SQLITE_SHELL")
  if [[ $answer != 3 ]]; then
    echo "the installed extension answered '$answer', not 3 tables" >&2
    exit 1
  fi
fi
if [[ -n ${KIT_EXAMPLE:-} ]]; then
  # A Parquet file begins and ends with its magic; the footer's length lies before the last.
  "$work/cmake/parquet_consumer" "$EXAMPLE_DATA" "$work/first.parquet" >"$work/rows.txt"
  if [[ $(head -c 4 "$work/first.parquet") != PAR1 || $(tail -c 4 "$work/first.parquet") != PAR1 ]]; then
    echo "parquet_consumer wrote no Parquet file" >&2
    exit 1
  fi
  [[ $(cat "$work/rows.txt") -gt 0 ]] || { echo "parquet_consumer wrote no row" >&2; exit 1; }
fi
