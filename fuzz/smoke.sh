#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build-fuzz, writes the seed
# corpora, and runs each harness for a short while (default 25 s each, two
# at a time). Any crash, leak, sanitizer report or timeout fails the run;
# the input that caused it is left in build-fuzz/fuzz-artifacts/.
#   fuzz/smoke.sh [SECONDS]          (FUZZ_BUILD_DIR overrides build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-25}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DORVANE_SANITIZE=ON -DORVANE_BUILD_FUZZ=ON \
  -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvane_fuzzers make_seeds
rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds" examples

status=0
run_pair() {
  local pids=() names=()
  for name in "$@"; do
    # A fixed seed keeps the smoke run repeatable.
    FUZZ_EXTRA=-seed=1 bash fuzz/run.sh "$name" "$seconds" "$build" &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    local log="$build/fuzz-logs/${names[$i]}.log"
    if wait "${pids[$i]}"; then
      echo "fuzz ${names[$i]}: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
    else
      echo "fuzz ${names[$i]}: FAILED, see $log"
      grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5 || true
      status=1
    fi
  done
}
run_pair psm j2b_riff
run_pair j2b_file it_render
exit $status
