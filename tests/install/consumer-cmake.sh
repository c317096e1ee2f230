#!/bin/sh
# Builds examples/consumer as a game maker would: copied to a folder of its
# own outside this tree, as a separate CMake project that sets no C++
# standard and no resource path, against the moved prefix
# (find_package(Quorvel)); then runs it against that prefix's service.
#   consumer-cmake.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"
prefix=$work/prefix
[ -d "$prefix" ] || fail "no installed prefix at $prefix"
need_browser
scrub_environment

game=$(mktemp -d "${TMPDIR:-/tmp}/qv-consumer-XXXXXX")
cleanup() {
    stop_service
    rm -rf "$game"
}
trap cleanup EXIT
case "$game" in "$source"/*) fail "the temporary folder $game lies inside the tree" ;; esac
cp "$source/examples/consumer/CMakeLists.txt" "$source/examples/consumer/main.cpp" "$game/"
grep -q 'CMAKE_CXX_STANDARD\|QUORVEL_RESOURCES' "$game/CMakeLists.txt" &&
    fail "the consumer's CMakeLists.txt sets what Quorvel::client should carry"

out=$work/consumer-cmake
rm -rf "$out"
mkdir -p "$out"
cmake -S "$game" -B "$game/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
    >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "the consumer did not configure against $prefix"; }
cmake --build "$game/build" -j 2 >>"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "the consumer did not build"; }
cp "$game/build/quorvel-consumer" "$out/"

start_service "$prefix" "$work/service-cmake"
# start_service set its own trap; this one stops the service and cleans up.
trap cleanup EXIT
run_consumer "$out/quorvel-consumer" "$prefix" CMakeConsumer 4321
