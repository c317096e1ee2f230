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
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs quorvel-client) || fail "pkg-config does not know quorvel-client"
# shellcheck disable=SC2086
"$cxx" -std=c++20 -o "$out/quorvel-consumer" "$source/examples/consumer/main.cpp" $flags \
    >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "the consumer did not build with: $flags"; }

start_service "$prefix" "$work/service-pkgconfig"
run_consumer "$out/quorvel-consumer" "$prefix" PkgConfigConsumer 2468
