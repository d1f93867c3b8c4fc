#!/usr/bin/env bash
# Builds the tools and every test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer included) in build-asan, runs the
# tests, then checks `orvane convert` and `orvane render` on the demo modules
# for leaks and memory errors. Given the path of an unsanitized `orvane`
# (scripts/test.sh passes build/cli/orvane), the same commands also run under
# Valgrind when it is installed.
#   scripts/sanitize.sh [PLAIN_ORVANE]
# GCC's flow warnings (maybe-uninitialized, stringop-overflow) misfire on
# sanitizer-instrumented code, so warnings do not fail this build; the
# normal build keeps them as errors.
# The window program is left out: Qt's own allocations would drown the
# leak report, and its tests run in the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DORVANE_SANITIZE=ON -DORVANE_WERROR=OFF \
  -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The live tests (tests/live) run `orvane play` through a PulseAudio server
# that stops and comes back, so the leak check covers the reconnect path;
# what SDL and libpulse themselves keep is listed here.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --output-on-failure -j"$jobs"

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
plain="${1:-}"
if [ -n "$plain" ] && [ -x "$plain" ] && command -v valgrind >/dev/null; then
  check_cli "$plain" valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=1
  echo "orvane convert/render/info: no Valgrind findings"
else
  echo "Valgrind check skipped (needs valgrind and the path of an unsanitized orvane)"
fi
