#!/usr/bin/env bash
# The web page: installs what its build needs (Debian's emscripten, and
# zlib's source package, fetched by web/fetch_zlib.sh), builds it into
# build-web/ and serves it on http://127.0.0.1:8000/ until stopped.
#   bash scripts/web.sh               build and serve
#   bash scripts/web.sh --build-only  build and stop
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
case "${1:-}" in
  --build-only) serve=0 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac

packages=(emscripten cmake ninja-build zlib1g-dev bzip2 python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ "$(id -u)" -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash web/build.sh build-web
if [[ $serve -eq 1 ]]; then
  echo "Serving the page on http://127.0.0.1:8000/ (Ctrl+C stops)"
  cd build-web && exec python3 -m http.server 8000 --bind 127.0.0.1
fi
