#!/bin/sh
# A fresh machine's view of the packages: their contents unpacked into a
# prefix that is then moved, the consumer built against it with CMake and
# with pkg-config and run against the prefix's own service, and the game
# played from it online and offline.
#   debs-prefix.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"
need_browser
scrub_environment
root=$work/root
rm -rf "$root" "$work/moved"
for p in $QV_PACKAGES; do
    dpkg-deb -x "$(ls "$work"/${p}_*.deb | head -n 1)" "$root" || fail "$p does not unpack"
done
mv "$root/usr" "$work/moved"
prefix=$work/moved
# The sanitizers' metadata in an instrumented build names each source file
# by the path it was compiled from, which the prefix map does not reach; such
# a build is for tests only and never shipped, so there only the text files
# (CMake and pkg-config files, resources) are held to this.
grep_mode=-rlF
[ "${QV_SANITIZED:-0}" = 1 ] && grep_mode=-rlIF
holders=$(grep $grep_mode -- "$source" "$prefix" || true)
[ -z "$holders" ] || fail "packaged files hold the source path $source: $holders"

out=$work/consumer
rm -rf "$out"
cmake -S "$source/examples/consumer" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" >"$out.log" 2>&1 &&
    cmake --build "$out" -j 2 >>"$out.log" 2>&1 || { cat "$out.log"; fail "the consumer did not build against the packages"; }

# And with nothing but the compiler and the package's pkg-config file.
libdir=$prefix/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs quorvel-client) ||
    fail "pkg-config does not know the package's quorvel-client"
mkdir -p "$work/consumer-pc"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/consumer-pc/quorvel-consumer" "$source/examples/consumer/main.cpp" $flags \
    "-Wl,-rpath,$libdir" >"$work/consumer-pc.log" 2>&1 ||
    { cat "$work/consumer-pc.log"; fail "the consumer did not build with the package's pkg-config file: $flags"; }

start_service "$prefix" "$work/service"
run_consumer "$out/quorvel-consumer" "$prefix" PackagedConsumer 1357
run_consumer "$work/consumer-pc/quorvel-consumer" "$prefix" PackagedPkgConfig 1358

# The game online from the same prefix: a bot's best score reaches the board.
rm -rf "$work/online"
mkdir -p "$work/online"
printf 'leak:libcurl.so\n' >"$work/online.lsan"
QUORVEL_PAGE_URL=$service_base QUORVEL_API_URL=$service_base QUORVEL_CDN_URL=$service_base \
    QUORVEL_GENERATOR_URL=$service_base LSAN_OPTIONS="suppressions=$work/online.lsan" \
    timeout -k 5 120 "$prefix/games/defusal" --headless --online --bot random --seed 11 --seconds 32 \
    --nickname PackagedPlayer --data-dir "$work/online/data" >"$work/online/events.jsonl" 2>"$work/online/log.txt" ||
    { tail -n 20 "$work/online/log.txt"; fail "the online game from $prefix failed"; }
grep -q 'Quorvel Initialized: True' "$work/online/log.txt" ||
    { tail -n 20 "$work/online/log.txt"; fail "the game's client did not start against the prefix's service"; }
board_holds PackagedPlayer any
stop_service

"$source/tests/install/game-headless.sh" "$source" "$prefix" "$work"
