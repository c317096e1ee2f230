#!/bin/sh
# Builds the five Debian packages of this build with debhelper, as
# `make package` does but from this build as it is (tools/make-debs with a
# prebuilt folder), into WORK_DIR.
#   debs-make.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
build=$1 source=$2 work=$3
. "$source/tests/install/lib.sh"
rm -rf "$work"
mkdir -p "$work"
JOBS=2 "$source/tools/make-debs" "$work" "$build" >"$work/make-debs.out" 2>&1 ||
    { cat "$work/make-debs.out"; fail "tools/make-debs failed"; }
for p in $QV_PACKAGES; do
    ls "$work"/${p}_*.deb >/dev/null 2>&1 || { ls "$work"; fail "no package $p"; }
done
say "packages: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
