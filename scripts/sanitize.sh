#!/usr/bin/env bash
# Builds the tools and the in-process test suites with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer included) in build-asan, runs
# them, runs the command-line suites against the sanitized `orvane`, then
# checks `orvane convert` and `orvane render` on the demo modules for leaks
# and memory errors.
#   scripts/sanitize.sh [NORMAL_BUILD]
# Given the folder of a normal build (scripts/test.sh passes build), the
# command-line suites are not compiled again: the normal build's programs
# run with ORVANE_CLI naming the sanitized `orvane`, whose findings fail
# them. The same commands also run under Valgrind on the normal build's
# `orvane` when Valgrind is installed. Without one, build-asan builds the
# command-line suites itself.
# GCC's flow warnings (maybe-uninitialized, stringop-overflow) misfire on
# sanitizer-instrumented code, so warnings do not fail this build; the
# normal build keeps them as errors.
# The window program is left out: Qt's own allocations would drown the
# leak report, and its tests run in the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=build-asan
normal="${1:-}"
cli_tests=ON
if [ -n "$normal" ] && [ -f "$normal/CTestTestfile.cmake" ] && [ -x "$normal/cli/orvane" ]; then
  cli_tests=OFF
else
  normal=""
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DORVANE_SANITIZE=ON -DORVANE_WERROR=OFF \
  -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_CLI_TESTS=$cli_tests >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The live tests (tests/live) run `orvane play` through a PulseAudio server
# that stops and comes back, so the leak check covers the reconnect path;
# what SDL and libpulse themselves keep is listed here.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE live
# The live tests one at a time, each up to five times, as in scripts/test.sh.
ctest --test-dir "$build" --output-on-failure -L live --repeat until-pass:5
if [ -n "$normal" ]; then
  ORVANE_CLI="$PWD/$build/cli/orvane" ctest --test-dir "$normal" --output-on-failure -j"$jobs" -L cli
fi

# The command line on every demo module: any leak or memory error makes
# the sanitizers (or Valgrind) fail the run.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
check_cli() {
  local tool="$1"; shift
  for input in examples/*.psm examples/*.j2b; do
    [ -e "$input" ] || continue
    local name
    name=$(basename "$input")
    "$@" "$tool" convert "$input" "$out/$name.it" >/dev/null
    "$@" "$tool" render "$input" "$out/$name.wav" --seconds 60 >/dev/null
    "$@" "$tool" info "$input" >/dev/null
  done
}
check_cli "$build/cli/orvane"
echo "orvane convert/render/info: no sanitizer findings"
plain="${normal:+$normal/cli/orvane}"
if [ -n "$plain" ] && command -v valgrind >/dev/null; then
  check_cli "$plain" valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=1
  echo "orvane convert/render/info: no Valgrind findings"
else
  echo "Valgrind check skipped (needs valgrind and a normal build's orvane)"
fi
