#!/bin/sh
# Writes the three Debian packages of the build with CPack into WORK_DIR.
#   debs-make.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
build=$1 source=$2 work=$3
. "$source/tests/install/lib.sh"
rm -rf "$work"
mkdir -p "$work"
# gzip at its fastest: these are throwaway packages of a debug build.
cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
    -D CPACK_PACKAGE_DIRECTORY="$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
for p in defusal quorvel-devserver libquorvel-dev; do
    ls "$work"/${p}_*.deb >/dev/null 2>&1 || { ls "$work"; fail "no package $p"; }
done
# The staging copies are as big as the packages' contents; only the packages matter.
rm -rf "$work/_CPack_Packages"
say "packages: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
