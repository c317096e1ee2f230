#!/bin/sh
# What each Debian package holds and declares, read with dpkg-deb.
#   debs-contents.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"

deb() { ls "$work"/"$1"_*.deb 2>/dev/null | head -n 1; }
# holds PACKAGE PATH...: every path is a file of the package.
holds() {
    package=$1
    shift
    list=$(dpkg-deb -c "$(deb "$package")" | awk '{print $NF}')
    for f in "$@"; do
        echo "$list" | grep -qxF "./$f" || fail "$package lacks /$f"
    done
}
lacks() {
    package=$1
    shift
    list=$(dpkg-deb -c "$(deb "$package")" | awk '{print $NF}')
    for pattern in "$@"; do
        if echo "$list" | grep -q -- "$pattern"; then fail "$package holds $pattern"; fi
    done
}
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# depends_on PACKAGE DEPENDENCY...: each is named in the package's Depends.
depends_on() {
    package=$1
    shift
    depends=$(field "$package" Depends)
    for d in "$@"; do
        echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$d" ||
            fail "$package does not depend on $d (Depends: $depends)"
    done
}

for p in defusal quorvel-devserver libquorvel-dev; do
    [ -n "$(deb "$p")" ] || fail "no package $p in $work"
    [ "$(field "$p" Package)" = "$p" ] || fail "the package file of $p names another package"
done

holds defusal usr/bin/defusal usr/share/applications/defusal.desktop \
    usr/share/icons/hicolor/128x128/apps/defusal.png usr/share/quorvel/game/fonts/DejaVuSans-Bold.ttf \
    usr/share/quorvel/quorvel/error_page.html
lacks defusal 'usr/include' 'quorvel-devserver'
# Taken from the program's own shared libraries by dpkg-shlibdeps.
depends_on defusal libc6 libcurl4 libsdl2-2.0-0 libsecret-1-0 libsodium23
dpkg-deb --fsys-tarfile "$(deb defusal)" | tar -xO ./usr/share/applications/defusal.desktop >"$work/defusal.desktop"
grep -qx 'Exec=defusal' "$work/defusal.desktop" || fail "the desktop entry does not start defusal"
grep -qx 'Icon=defusal' "$work/defusal.desktop" || fail "the desktop entry does not name the icon"

holds quorvel-devserver usr/bin/quorvel-devserver usr/share/quorvel/devserver/games.json \
    usr/share/quorvel/page/index.html usr/lib/systemd/system/quorvel-devserver.service
lacks quorvel-devserver 'usr/bin/defusal' 'usr/include'
depends_on quorvel-devserver libc6 libsqlite3-0 libpq5 libsodium23
dpkg-deb --fsys-tarfile "$(deb quorvel-devserver)" |
    tar -xO ./usr/lib/systemd/system/quorvel-devserver.service >"$work/devserver.service"
for line in 'User=quorvel-devserver' 'StateDirectory=quorvel-devserver' \
    'ExecStart=/usr/bin/quorvel-devserver --host 127.0.0.1 --port 8787 --data /var/lib/quorvel-devserver'; do
    grep -qxF "$line" "$work/devserver.service" || fail "the unit lacks: $line"
done
rm -rf "$work/control"
dpkg-deb -e "$(deb quorvel-devserver)" "$work/control"
grep -q 'useradd --system' "$work/control/postinst" || fail "the service package makes no user of its own"

holds libquorvel-dev usr/include/quorvel/Quorvel.h usr/include/quorvel/client/core/Social.h \
    usr/include/quorvel/engine/core/Task.h usr/lib/libquorvel_client.a usr/lib/libengine_core.a \
    usr/lib/cmake/Quorvel/QuorvelConfig.cmake usr/lib/cmake/Quorvel/QuorvelConfigVersion.cmake \
    usr/lib/pkgconfig/quorvel-client.pc
lacks libquorvel-dev 'usr/include/[^q]' 'usr/include/quorvel/game' 'usr/include/quorvel/server' 'usr/bin/defusal'
depends_on libquorvel-dev nlohmann-json3-dev libcurl4-openssl-dev libsecret-1-dev libsodium-dev
say "the packages hold and declare what they should"
