#!/usr/bin/env bash
# Builds the web page into BUILD_DIR (default build-web/ beside the
# checkout): zlib's source fetched once, an emscripten configure once, then
# an incremental build. Needs emscripten (Debian's `emscripten`); exits 77
# when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if ! command -v emcmake >/dev/null; then
  echo "SKIPPED: emscripten is not installed (Debian: emscripten)"
  exit 77
fi

bash "$here/fetch_zlib.sh" "$build/zlib-src"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  emcmake cmake -S "$here" -B "$build" "${generator[@]}" -DORVANE_ZLIB_SOURCE_DIR="$build/zlib-src" >/dev/null
fi
cmake --build "$build" --target orvane_wasm -j"${ORVANE_WEB_JOBS:-2}"
echo "web page built in $build (index.html)"
