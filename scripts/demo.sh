#!/usr/bin/env bash
# The main job: builds the command-line tool and converts every bundled demo
# module to an IT file (and renders it to a WAV file) under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_APP=OFF >/dev/null
cmake --build build-release --target orvane
mkdir -p out
shopt -s nullglob
for module in examples/*.psm examples/*.j2b; do
  name=$(basename "${module%.*}")
  build-release/cli/orvane convert "$module" "out/$name.it"
  echo "converted $module -> out/$name.it"
  build-release/cli/orvane render "$module" "out/$name.wav"
done
