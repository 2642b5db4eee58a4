#!/usr/bin/env bash
# CI after the normal and ASan suites (.ci/run calls it): the thread tests under
# ThreadSanitizer (the filter's instances on many threads, the Python package's parallel
# read of tables, rbdump's workers and load's connections, the Parquet writer's pages
# compressed by other threads; only the programs they need are built), then the fuzz targets built with clang 14 (libFuzzer with ASan + UBSan), their
# replays of the seed corpora and of the kept regression inputs, and each target run for a
# bounded time on its seed corpus and its regression inputs. The rest of the suite runs
# under ASan + UBSan in the asan preset already; building and running it a second time with
# clang would take a third of CI's time on two CPUs.
# A data race, a crash, a trap, a leak, a hang past the per-input timeout or any sanitizer
# report fails the run.
#
# RBFILTER_FUZZ_SECONDS (default 60) sets each target's time; the targets run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${RBFILTER_FUZZ_SECONDS:-60}
targets=(fuzz_database fuzz_host fuzz_reader)

step() { printf '\n==== %s ====\n' "$*"; }

step "ThreadSanitizer: eight instances on eight threads; the Python package's parallel read; rbdump's workers and connections; Parquet pages compressed by helpers"
cmake --preset tsan
cmake --build --preset tsan --target threads_test parallel_read_test rbdump rbdump_tests load_test \
  parquet_writer_tests
# A signal ends rbdump from the signal thread while workers run: threads never joined, by
# design, which ThreadSanitizer would report as leaked. Its default sleep of a second at every
# exit (for threads still running into the exit) is cut to 100 ms: the tests run hundreds of
# rbdump processes. The formats that share one output take the same hand-over between
# workers and writer, so of the heavy single-output tests only JSON Lines runs here.
TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0 atexit_sleep_ms=100 ${TSAN_OPTIONS:-}" \
  ctest --preset tsan \
  -R '^((Threads|ParallelRead|Jobs|Interrupts|Load)\.|Jobs/EveryShape\.|Jobs/SingleOutput\..*/jsonl$|TableWriter\.PagesCompressedByHelpers)'

step "clang 14 with ASan + UBSan: the fuzz targets, their seed corpora and their replays"
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_corpus "${targets[@]}" "${targets[@]/%/_replay}"
ctest --preset fuzz -R "^($(IFS='|'; echo "${targets[*]}"))_(corpus|regressions)\$"

step "libFuzzer: ${targets[*]}, ${fuzz_seconds} s each"

build=build-fuzz
runs="$build/fuzz/runs"
rm -rf "$runs"
pids=()
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds and the kept regressions are only read.
  mkdir -p "$runs/$target/corpus" "$runs/$target/artifacts"
  inputs=("$runs/$target/corpus" "$build/fuzz/corpus/$target")
  if [[ -d tests/regressions/$target ]]; then inputs+=("tests/regressions/$target"); fi
  options=(-max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$runs/$target/artifacts/")
  if [[ $target == fuzz_database ]]; then options+=(-dict=fuzz/rbase.dict); fi
  "$build/bin/$target" "${options[@]}" "${inputs[@]}" >"$runs/$target/log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    printf '%s: %s\n' "$target" "$(grep -m1 'stat::number_of_executed_units' "$runs/$target/log" || true)"
  else
    failed+=("$target")
    printf '\n%s FAILED; the end of its log (%s):\n' "$target" "$runs/$target/log"
    tail -n 60 "$runs/$target/log"
    ls -l "$runs/$target/artifacts"
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzzing found problems in: ${failed[*]}; minimise each artifact and keep it under tests/regressions/<target>/" >&2
  exit 1
fi
