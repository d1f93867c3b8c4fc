#!/bin/sh
# Installs the build into a scratch prefix, builds examples/render_raw.c as
# strict C99 against the installed header and library found through
# pkg-config, and checks that it renders each demo module to exactly the
# samples of `orvane render --float`, and that the installed Python package
# renders them to exactly the same samples; also that the library exports
# only the orvane_ interface under its SONAME, that a client using the whole
# interface builds as C99 and C++11 with warnings as errors and through
# find_package(orvane), and that the manual page is installed.
# Usage: installed_library_test.sh BUILD_DIR SOURCE_DIR ORVANE_PROGRAM
set -eu
build=$1 source=$2 orvane=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
pcdir=$(dirname "$(find "$scratch/prefix" -name orvane.pc | head -n 1)")
[ -f "$pcdir/orvane.pc" ] || fail "orvane.pc not installed"
export PKG_CONFIG_PATH="$pcdir"
libdir=$(pkg-config --variable=libdir orvane)
[ -f "$(pkg-config --variable=includedir orvane)/orvane/orvane.h" ] || fail "header not where orvane.pc says"

# shellcheck disable=SC2046 # pkg-config's flags are meant to split
cc -std=c99 -Wall -Wextra -pedantic -Werror "$source/examples/render_raw.c" \
  $(pkg-config --cflags --libs orvane) -o "$scratch/render_raw"

library=$libdir/liborvane.so
others=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v '^orvane_' || true)
[ -z "$others" ] || fail "exported beside the orvane_ interface: $others"
nm -D --defined-only "$library" | grep -q ' orvane_open_file$' || fail "orvane_open_file not exported"
readelf -d "$library" | grep -q 'SONAME.*liborvane\.so\.[0-9]' || fail "no SONAME"

[ -f "$scratch/prefix/share/man/man3/orvane.3" ] || fail "man page orvane.3 not installed"

# The whole interface from C99 and C++11, warnings as errors.
client=$source/tests/lib/installed_client.c
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$client" $(pkg-config --cflags --libs orvane) -o "$scratch/client_c" \
  || fail "C99 client does not build"
# shellcheck disable=SC2046
c++ -std=c++11 -Wall -Wextra -pedantic -Werror -x c++ "$client" -x none $(pkg-config --cflags --libs orvane) \
  -o "$scratch/client_cxx" || fail "C++11 client does not build"
for program in client_c client_cxx; do
  LD_LIBRARY_PATH="$libdir" "$scratch/$program" "$source/examples/demo.psm" >/dev/null || fail "$program"
done

# The same client through the CMake package.
mkdir "$scratch/cmake_client"
cat >"$scratch/cmake_client/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(client C)
find_package(orvane 0.1 REQUIRED)
add_executable(client "$client")
set_target_properties(client PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(client PRIVATE -Wall -Wextra -pedantic -Werror)
target_link_libraries(client PRIVATE orvane::orvane)
EOF
cmake -S "$scratch/cmake_client" -B "$scratch/cmake_client/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null \
  || fail "find_package(orvane) fails"
cmake --build "$scratch/cmake_client/build" >/dev/null || fail "the find_package client does not build"
"$scratch/cmake_client/build/client" "$source/examples/demo.psm" >/dev/null || fail "the find_package client"

python_dir=$scratch/prefix/lib/python3/dist-packages
[ -f "$python_dir/orvane/__init__.py" ] || fail "Python package not installed"

for demo in demo.psm demo_amff.j2b demo_am.j2b; do
  LD_LIBRARY_PATH="$libdir" "$scratch/render_raw" "$source/examples/$demo" >"$scratch/raw.f32" 2>/dev/null \
    || fail "render_raw $demo"
  "$orvane" render "$source/examples/$demo" "$scratch/cli.wav" --float >/dev/null
  python3 - "$scratch/cli.wav" "$scratch/raw.f32" "$demo" <<'PY' || fail "$demo differs"
import struct, sys
wav = open(sys.argv[1], "rb").read()
raw = open(sys.argv[2], "rb").read()
pos = 12
while pos + 8 <= len(wav):
    tag, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
    if tag == b"fmt ":
        assert struct.unpack("<HH", wav[pos + 8:pos + 12]) in ((3, 2), (0xFFFE, 2)), "not float stereo"
    if tag == b"data":
        data = wav[pos + 8:pos + 8 + size]
        break
    pos += 8 + size + (size & 1)
if data != raw:
    sys.exit(f"{sys.argv[3]}: {len(raw)} raw bytes, {len(data)} in the WAV, first difference at byte "
             f"{next((i for i, (a, b) in enumerate(zip(data, raw)) if a != b), min(len(data), len(raw)))}")
PY
  # The installed Python package, without help from the environment.
  env -u ORVANE_LIBRARY PYTHONPATH="$python_dir" python3 - "$source/examples/$demo" "$scratch/raw.f32" <<'PY' \
    || fail "$demo: Python renders differently"
import sys
import orvane
with orvane.Module(sys.argv[1]) as module:
    rendered = b"".join(iter(lambda: module.render(4096, as_bytes=True), b""))
if rendered != open(sys.argv[2], "rb").read():
    sys.exit(f"{len(rendered)} bytes from Python")
PY
done
echo "installed library: header, pkg-config, CMake package, C99 and C++11 clients, exports, man page, and samples as orvane render from C and Python"
