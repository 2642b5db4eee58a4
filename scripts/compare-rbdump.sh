#!/usr/bin/env bash
# Runs two builds of rbdump over the same databases and compares what they do byte for
# byte: standard output, standard error, exit code and every file written.
#
#   scripts/compare-rbdump.sh OLD_BIN NEW_BIN [BUILD_DIR]
#
# OLD_BIN and NEW_BIN are folders holding rbdump; each runs with the librbfilter.so of
# the lib folder beside it (--library OLD_BIN/../lib/librbfilter.so). The databases are
# the examples built in BUILD_DIR (default: build) and every database that the rbdump
# tests of BUILD_DIR hand to rbdump: the script runs those tests once with a stand-in
# rbdump that keeps a copy of each database it is given. Prints one line per difference
# and ends with 1 when there was any.
set -euo pipefail

old_bin=$(realpath "$1")
new_bin=$(realpath "$2")
build=$(realpath "${3:-build}")
old_lib="$old_bin/../lib/librbfilter.so"
new_lib="$new_bin/../lib/librbfilter.so"

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-rbdump.XXXXXX")
real="$build/bin/rbdump.compare-real"
# Puts the real rbdump back (when the tests below are running on the stand-in).
restore() { if [ -e "$real" ]; then mv -f "$real" "$build/bin/rbdump"; fi; }
trap 'restore; rm -rf "$work"' EXIT
databases="$work/databases"
mkdir -p "$databases"

# ---- Gathering the databases ----------------------------------------------------------

for example in "$build"/examples/*/; do
    [ -n "$(find "$example" -maxdepth 1 -iname '*.rbf' -print -quit)" ] || continue
    cp -r "$example" "$databases/example-$(basename "$example")"
done

# The tests run "$build/bin/rbdump": for the time of the tests it is a script that copies
# the database files of each folder named on its command line (or of its working folder)
# into the collection, then runs the real rbdump.
mv "$build/bin/rbdump" "$real"
cat > "$build/bin/rbdump" <<EOF
#!/usr/bin/env bash
for arg in "\$@" .; do
    dir=\$arg
    [ -f "\$arg" ] && dir=\$(dirname "\$arg")
    [ -d "\$dir" ] || continue
    files=\$(find "\$dir" -maxdepth 1 -type f -iname '*.rbf' | sort)
    [ -n "\$files" ] || continue
    sum=\$(cat \$files | md5sum | cut -c1-16)
    [ -d "$databases/test-\$sum" ] && break
    mkdir -p "$databases/test-\$sum" && cp \$files "$databases/test-\$sum/"
    break
done
exec "$real" "\$@"
EOF
chmod +x "$build/bin/rbdump"
for tests in "$build"/bin/rbdump_tests "$build"/bin/rbdump_hostile_test; do
    [ -x "$tests" ] && "$tests" > /dev/null 2>&1 || true
done
restore

# ---- The commands ---------------------------------------------------------------------

# Each line: the arguments after the database's place, "DB" standing for it. Commands that
# write files write them into the run's empty working folder.
commands=(
    "tables DB"
    "tables -l DB"
    "schema DB"
    "schema --sql postgres DB"
    "schema --sql sqlite DB"
    "schema --sql postgres --dates raw --currency-decimals 4 DB"
    "count DB"
    "export DB"
    "export -f tsv DB"
    "export -f json DB"
    "export -f jsonl DB"
    "export -f sql DB"
    "export -f sql --sql postgres DB"
    "export -f sqlite -o out.sqlite DB"
    "export -f csv -o out/ DB"
    "export -f tsv -o out/ DB"
    "export -f json -o out.json DB"
    "export -f jsonl -o out-{table}.jsonl DB"
    "export -f sql -o out.sql DB"
    "export --dates raw DB"
    "export --dates picture DB"
    "export -f json --dates picture --currency-decimals 0 DB"
    "export -f sql --dates raw --currency-decimals 4 DB"
    "export --null NULL --no-header --delimiter ; --eol lf DB"
    "export -f tsv --null \\N --eol crlf DB"
    "export --encoding CP850 -f jsonl DB"
    "export --encoding CP1252 DB"
    "export -o out.csv DB"
    "export DB NO_SUCH_TABLE"
    "-q count DB"
)

differences=0
runs=0

# Runs one build with one command in a fresh folder; leaves stdout, stderr, the exit code
# and the files written under $1.
run() {
    local into=$1 bin=$2 lib=$3 db=$4 command=$5
    mkdir -p "$into/cwd"
    local args=()
    for word in $command; do
        [ "$word" = DB ] && word=$db
        args+=("$word")
    done
    set +e
    (cd "$into/cwd" && "$bin/rbdump" --library "$lib" "${args[@]}" \
        > "$into/stdout" 2> "$into/stderr" < /dev/null)
    echo $? > "$into/code"
    set -e
}

# Two runs are the same when every file under them is: output, messages, code, files.
same() {
    diff -r -q "$1" "$2" > /dev/null 2>&1
}

for db in "$databases"/*/; do
    db=${db%/}
    # The data file when there is one pair, else the folder (rbdump's own choice).
    target=$(find "$db" -maxdepth 1 -type f -iname '*2.rbf' | sort | head -n 1)
    [ -n "$target" ] || target=$db
    for command in "${commands[@]}"; do
        runs=$((runs + 1))
        rm -rf "$work/old" "$work/new"
        run "$work/old" "$old_bin" "$old_lib" "$target" "$command"
        run "$work/new" "$new_bin" "$new_lib" "$target" "$command"
        if ! same "$work/old" "$work/new"; then
            differences=$((differences + 1))
            echo "DIFFERENT: $(basename "$db"): rbdump $command"
            diff -r "$work/old" "$work/new" | head -n 10 || true
        fi
    done
done

echo "$runs runs over $(ls "$databases" | wc -l) databases, $differences differences"
[ "$differences" -eq 0 ]
