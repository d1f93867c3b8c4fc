#!/usr/bin/env bash
# Puts zlib's source into DEST (once): the Debian source package of the
# zlib that the native build links, fetched with apt-get from the deb-src
# form of the machine's own Debian sources, in a private apt state so the
# system's configuration is left as it is.
set -euo pipefail
dest=${1:?usage: fetch_zlib.sh DEST}
[[ -f "$dest/inflate.c" ]] && exit 0

version=$(dpkg-query -W -f='${Version}' zlib1g-dev 2>/dev/null || true)
[[ -n "$version" ]] || { echo "fetch_zlib: zlib1g-dev is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] && sed 's/^Types: .*deb\b.*$/Types: deb-src/' "$f" > "$work/parts/$(basename "$f")"
done
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$work/parts/main.list"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" -qq update
# The installed version first, so both builds inflate with the same code;
# any version the sources offer when that one is gone.
(cd "$work/src" && { apt-get "${apt_opts[@]}" -qq source --download-only "zlib=$version" ||
                     apt-get "${apt_opts[@]}" -qq source --download-only zlib; })

orig=$(ls "$work"/src/zlib_*.orig.tar.* | head -n1)
mkdir -p "$work/tree"
tar -xf "$orig" -C "$work/tree" --strip-components=1
mkdir -p "$dest"
# The library itself: the top folder's C sources and headers.
cp "$work"/tree/*.c "$work"/tree/*.h "$dest"/
cp "$work"/tree/README "$dest"/ 2>/dev/null || true
echo "zlib $version" > "$dest/SOURCE"
