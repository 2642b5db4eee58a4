#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds two hosts against it as a project outside
# the tree does: examples/minimal_host.c, which calls the filter and the utility library, and
# a C++ program on the C++ headers. Once with the flags pkg-config gives, once as a CMake
# project with find_package(rbfilter). Each minimal host prints the shop database, checked
# against its description. The prefix and the builds live in a folder of their own under
# TMPDIR, removed when the test ends.
#
# Settings come in the environment (tests/install/CMakeLists.txt sets them): RBFILTER_BUILD
# the build folder, RBFILTER_LIBDIR the library folder under the prefix, CMAKE the cmake
# program, CC and CXX the build's compilers, RBFILTER_SANITIZE its sanitizers (a sanitized
# filter needs a sanitized host), PYTHON, EXAMPLE_DESCRIPTION and EXAMPLE_DATA the database
# to print, MINIMAL_HOST and MINIMAL_HOST_CHECK the host and its check.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

step() { printf '== %s\n' "$*"; }

flags=()
if [[ -n ${RBFILTER_SANITIZE:-} ]]; then flags=("-fsanitize=$RBFILTER_SANITIZE"); fi

# Both hosts in $1 run: the C++ program's checks pass, the minimal host prints the database.
run_hosts() {
  "$1/installed_headers"
  "$PYTHON" "$MINIMAL_HOST_CHECK" "$1/minimal_host" "$EXAMPLE_DESCRIPTION" "$EXAMPLE_DATA"
}

prefix=$work/prefix
step "cmake --install into $prefix"
"$CMAKE" --install "$RBFILTER_BUILD" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }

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
run_hosts "$work/pc"

step "find_package(rbfilter)"
"$CMAKE" -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DMINIMAL_HOST="$MINIMAL_HOST" -DINSTALLED_HEADERS="$here/installed_headers.cpp" \
  -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
"$CMAKE" --build "$work/cmake"
run_hosts "$work/cmake"
