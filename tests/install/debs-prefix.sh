#!/bin/sh
# A fresh machine's view of the packages: their contents unpacked into a
# prefix that is then moved, the consumer built against it and run against
# its service, and the game played from it.
#   debs-prefix.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"
need_browser
scrub_environment
root=$work/root
rm -rf "$root" "$work/moved"
for p in defusal quorvel-devserver libquorvel-dev; do
    dpkg-deb -x "$(ls "$work"/${p}_*.deb | head -n 1)" "$root" || fail "$p does not unpack"
done
mv "$root/usr" "$work/moved"
prefix=$work/moved

out=$work/consumer
rm -rf "$out"
cmake -S "$source/examples/consumer" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" >"$out.log" 2>&1 &&
    cmake --build "$out" -j 2 >>"$out.log" 2>&1 || { cat "$out.log"; fail "the consumer did not build against the packages"; }

start_service "$prefix" "$work/service"
run_consumer "$out/quorvel-consumer" "$prefix" PackagedConsumer 1357
stop_service
"$source/tests/install/game-headless.sh" "$source" "$prefix" "$work"
