#!/bin/sh
# Builds examples/consumer as a separate CMake project against the moved
# prefix (find_package(Quorvel)), and runs it against that prefix's service.
#   consumer-cmake.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"
prefix=$work/prefix
[ -d "$prefix" ] || fail "no installed prefix at $prefix"
need_browser
scrub_environment

out=$work/consumer-cmake
rm -rf "$out"
cmake -S "$source/examples/consumer" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
    >"$out.log" 2>&1 || { cat "$out.log"; fail "the consumer did not configure against $prefix"; }
cmake --build "$out" -j 2 >>"$out.log" 2>&1 || { cat "$out.log"; fail "the consumer did not build"; }

start_service "$prefix" "$work/service-cmake"
run_consumer "$out/quorvel-consumer" "$prefix" CMakeConsumer 4321
