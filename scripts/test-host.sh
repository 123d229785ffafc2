#!/usr/bin/env bash
# Builds and runs examples/host the three ways a project adopts the engine, from the build
# directory BUILD (already built; its compiler flags are passed on to the host, so a
# sanitizer build gives sanitized hosts):
#   1. cmake --install BUILD into a prefix, then find_package(qvengine CONFIG);
#   2. pkg-config --cflags --libs qvengine against that prefix;
#   3. add_subdirectory of the source tree (the library alone is built, not the tests), with
#      no flags of its own: it compiles the whole library again, unoptimised to be quick.
# Each host draws examples/host's report to PDF, which poppler must read with its total.
# Usage: scripts/test-host.sh BUILD [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
jobs=${2:-2}
work="$build/host-test"
rm -rf "$work"
mkdir -p "$work"
flags=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$build/CMakeCache.txt")
sanitize=$(sed -n 's/^QV_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")
[ "$sanitize" = "ON" ] && flags="$flags -fsanitize=address,undefined -fno-omit-frame-pointer"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
expected="Total: 884.30"

check() {  # NAME PROGRAM
    local pdf="$work/$1.pdf"
    "$2" "$root/examples/host/template.json" "$root/examples/host/lines.json" "$pdf" >"$work/$1.out"
    grep -q "host: 1 pages, 0 warnings" "$work/$1.out" || { echo "host ($1): $(cat "$work/$1.out")"; exit 1; }
    pdftotext "$pdf" - | grep -q "$expected" || { echo "host ($1): the PDF lacks '$expected'"; exit 1; }
    echo "host ($1): ok"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples/host" -B "$work/found" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/found" -j "$jobs" >/dev/null
check find_package "$work/found/host"

PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --exists qvengine
# shellcheck disable=SC2046
g++ $flags "$root/examples/host/main.cpp" -o "$work/host-pc" \
    $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs qvengine)
check pkg-config "$work/host-pc"

start=$(date +%s)
cmake -S "$root/examples/host" -B "$work/sub" -DQVENGINE_SOURCE="$root" -DCMAKE_CXX_FLAGS=-O0 >/dev/null
cmake --build "$work/sub" -j "$jobs" >/dev/null
[ ! -e "$work/sub/qvengine/qvreport" ] && [ ! -e "$work/sub/qvengine/tests" ] ||
    { echo "host (add_subdirectory): built more than the library"; exit 1; }
check add_subdirectory "$work/sub/host"
echo "host (add_subdirectory): first build $(( $(date +%s) - start )) s"
