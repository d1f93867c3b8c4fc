#!/usr/bin/env bash
# Builds everything (window, tools, tests, benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j"$jobs" -LE live 2>&1 | tee build/ctest.log
# The live tests play through real sound servers, one at a time. A run that
# gaps where the plain control client did not fails; such a test is run up
# to five times (PipeWire's runs still fail now and then), and every failed
# attempt stays in the log.
ctest --test-dir build --output-on-failure -L live --repeat until-pass:5 2>&1 | tee build/ctest-live.log

# The engine against the reference renders of ../shared/reference: fails on
# a difference that tests/reference/known_differences.tsv does not list, and
# on a listed case that agrees.
python3 scripts/reference_check.py build/cli/orvane

# The same suites under AddressSanitizer and UndefinedBehaviorSanitizer, the
# command line's leak check, then a short run of each fuzz harness.
bash scripts/sanitize.sh build
bash fuzz/smoke.sh 20

# The closing line counts the normal suites' results once more, after the
# sanitizer and fuzz output.
total=0 failed=0
for log in build/ctest.log build/ctest-live.log; do
  t=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  f=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  total=$((total + ${t:-0})) failed=$((failed + ${f:-0}))
done
echo "ctest: $((total - failed)) passed, $failed failed"
