#!/bin/sh
# Builds the same consumer file with nothing but the compiler and
# pkg-config (quorvel-client.pc of the moved prefix), and runs it.
#   consumer-pkgconfig.sh SOURCE_DIR WORK_DIR CXX
set -eu
source=$1 work=$2 cxx=$3
. "$source/tests/install/lib.sh"
prefix=$work/prefix
[ -d "$prefix" ] || fail "no installed prefix at $prefix"
need_browser
scrub_environment

out=$work/consumer-pkgconfig
rm -rf "$out"
mkdir -p "$out"
libdir=$(libdir_of "$prefix")
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs quorvel-client) || fail "pkg-config does not know quorvel-client"
[ "$(pkg-config --variable=libdir quorvel-client)" -ef "$libdir" ] || fail "the .pc file names another libdir"
# The shared client of a prefix outside the loader's path is found through
# the program's run path, as a game maker would link it.
# shellcheck disable=SC2086
"$cxx" -std=c++20 -o "$out/quorvel-consumer" "$source/examples/consumer/main.cpp" $flags "-Wl,-rpath,$libdir" \
    >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "the consumer did not build with: $flags"; }

start_service "$prefix" "$work/service-pkgconfig"
run_consumer "$out/quorvel-consumer" "$prefix" PkgConfigConsumer 2468
