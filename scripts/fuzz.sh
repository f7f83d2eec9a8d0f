#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs each for a bounded time on its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build="build-fuzz"
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDER_FUZZ=ON \
  -DKALDER_SANITIZE=ON -DKALDER_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
for target in settings program_table area_table tic_entry description_wrapper; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp -f fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  log="$build/$target.log"
  if ! "$build/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz target $target failed" >&2
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  printf '%-22s %s executions in %ss\n' "$target" "$runs" "$seconds"
done
