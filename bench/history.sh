#!/usr/bin/env bash
# What each fast path of the filter gained: builds the microbenchmarks over the filter's
# sources (src/) as they were at each given commit (the rest of the tree as it is now), plus
# the byte-at-a-time build of the first commit, then runs each benchmark for every build in
# turn, round after round, and prints the best rate of each. Reads git only (git archive);
# changes nothing in the tree.
#
# Usage: bench/history.sh COMMIT...      e.g. bench/history.sh 42a9c9d 973db56 HEAD
# Environment: ROUNDS (default 5), FILTER (benchmark regex, default the stream and text
#              benchmarks), WORK (folder for the builds; default a temporary one).
set -euo pipefail

(($# > 0)) || { echo "usage: $0 COMMIT..." >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-5}
filter=${FILTER:-BM_Stream|BM_Decode/text|BM_DecodeNote|BM_Decode/currency}
if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/rbfilter-history.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# One tree per commit: today's tree with that commit's src/.
variants=()
for commit in "$@"; do
  id=$(git -C "$root" rev-parse --short "$commit")
  tree=$work/$id
  rm -rf "$tree"
  mkdir -p "$tree"
  (cd "$root" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$tree"
  rm -rf "$tree/src"
  git -C "$root" archive "$commit" src | tar -xf - -C "$tree"
  echo "building $id ..." >&2
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRBFILTER_BUILD_TESTS=OFF -DRBFILTER_BUILD_FUZZ=OFF > "$tree/configure.log"
  cmake --build "$tree/build" --target rbfilter_bench rbfilter_bench_bytewise > "$tree/build.log"
  variants+=("$id:$tree/build/bin/rbfilter_bench")
done
first=${variants[0]%%:*}
variants=("$first-bytewise:$work/$first/build/bin/rbfilter_bench_bytewise" "${variants[@]}")

# Each benchmark runs for every variant in turn, so the samples compared lie seconds apart.
mapfile -t benchmarks < <("${variants[0]#*:}" --benchmark_list_tests --benchmark_filter="$filter")
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..." >&2
  for ((b = 0; b < ${#benchmarks[@]}; ++b)); do
    for variant in "${variants[@]}"; do
      name=${variant%%:*}
      "${variant#*:}" --benchmark_filter="^${benchmarks[b]}\$" --benchmark_min_time=0.3 \
        --benchmark_format=json > "$work/$name.round$round.bench$b.json" 2> /dev/null
    done
  done
done

python3 - "$work" "${#benchmarks[@]}" "${variants[@]%%:*}" <<'PY'
import glob, json, sys
# The best rate of the rounds: on a shared machine other work only ever slows a run down.
work, count, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print(f"{'best of the rounds':52}" + "".join(f"{n:>18}" for n in names))
for b in range(count):
    best, key = {}, None
    for name in names:
        for path in glob.glob(f"{work}/{name}.round*.bench{b}.json"):
            with open(path) as f:
                for run in json.load(f)["benchmarks"]:
                    key = run["name"]
                    rate = run.get("B/s", run.get("cells/s"))
                    best[name] = max(best.get(name, 0), rate)
    unit = "MB/s" if key.startswith("BM_Stream") else "Mcells/s"
    print(f"{key + ' (' + unit + ')':52}" + "".join(f"{best[n] / 1e6:18.1f}" for n in names))
PY
