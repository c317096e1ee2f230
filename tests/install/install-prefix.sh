#!/bin/sh
# Installs the build into a temporary prefix and moves that prefix, so the
# tests after it use a tree that was never where it was installed. Checks
# the layout and that no installed file holds the source tree's path.
#   install-prefix.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
build=$1 source=$2 work=$3
. "$source/tests/install/lib.sh"

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/staged" >"$work/install.log" || fail "cmake --install failed"
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

lib=$(libdir_of "$prefix")
lib=${lib#"$prefix"/}
for f in bin/defusal bin/quorvel-devserver bin/quorvel-examples \
    $lib/cmake/Quorvel/QuorvelConfig.cmake $lib/cmake/Quorvel/QuorvelConfigVersion.cmake \
    $lib/cmake/Quorvel/QuorvelTargets.cmake $lib/pkgconfig/quorvel-client.pc \
    $lib/libquorvel-client.so $lib/libquorvel-client.so.1 \
    include/quorvel/Quorvel.h include/quorvel/client/core/MainController.h include/quorvel/engine/core/Loop.h \
    share/quorvel/devserver/games.json share/quorvel/page/index.html share/quorvel/quorvel/error_page.html \
    share/quorvel/game/fonts/DejaVuSans-Bold.ttf share/applications/defusal.desktop \
    share/icons/hicolor/128x128/apps/defusal.png; do
    [ -e "$prefix/$f" ] || fail "the install lacks $f"
done
# The engine layer lives inside the shared client: no library of the
# prefix has a generic name, and there are no archives to link twice.
others=$(cd "$prefix/$lib" && ls | grep -v '^libquorvel-client\.so' | grep -vx 'cmake\|pkgconfig' || true)
[ -z "$others" ] || fail "$lib holds more than the shared client: $others"

# A consumer's include path holds nothing but quorvel/.
top=$(ls "$prefix/include")
[ "$top" = quorvel ] || fail "include/ holds more than quorvel/: $top"
# Headers of the programs and the service are not part of the client.
for leak in game server examples engine/media; do
    [ ! -e "$prefix/include/quorvel/$leak" ] || fail "include/quorvel/$leak is installed"
done

# No file of the prefix may name the tree it was built from.
# The sanitizers' metadata in an instrumented build names each source file
# by the path it was compiled from, which the prefix map does not reach; such
# a build is for tests only and never shipped, so there only the text files
# (CMake and pkg-config files, resources) are held to this.
grep_mode=-rlF
[ "${QV_SANITIZED:-0}" = 1 ] && grep_mode=-rlIF
holders=$(grep $grep_mode -- "$source" "$prefix" || true)
[ -z "$holders" ] || fail "installed files hold the source path $source: $holders"
say "installed into $work/staged and moved to $prefix"
