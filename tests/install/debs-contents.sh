#!/bin/sh
# What each Debian package holds and declares, read with dpkg-deb: the
# layout a Debian operator expects, the service's maintainer scripts from
# debhelper alone, its sandbox as systemd rates it, and a shared client
# whose ABI is the quorvel namespace and nothing else.
#   debs-contents.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"

deb() { ls "$work"/"$1"_*.deb 2>/dev/null | head -n 1; }
list() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}'; }
# holds PACKAGE PATH...: every path is in the package.
holds() {
    package=$1
    shift
    files=$(list "$package")
    for f in "$@"; do
        echo "$files" | grep -qx -- "\./$f" || fail "$package lacks /$f"
    done
}
lacks() {
    package=$1
    shift
    files=$(list "$package")
    for pattern in "$@"; do
        if echo "$files" | grep -q -- "$pattern"; then fail "$package holds $pattern"; fi
    done
}
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# depends_on PACKAGE DEPENDENCY...: each is named in the package's Depends.
depends_on() {
    package=$1
    shift
    depends=$(field "$package" Depends)
    for d in "$@"; do
        echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$d" ||
            fail "$package does not depend on $d (Depends: $depends)"
    done
}
extract() { dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -xO "./$2"; }

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
summaries=""
for p in $QV_PACKAGES; do
    [ -n "$(deb "$p")" ] || fail "no package $p in $work"
    [ "$(field "$p" Package)" = "$p" ] || fail "the package file of $p names another package"
    holds "$p" "usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.gz"
    # One summary line each, and a body that is text (no list of CMake's).
    summaries="$summaries$(field "$p" Description | head -n 1)
"
    if field "$p" Description | tail -n +2 | grep -q '^ *;'; then fail "$p's description has ';' lines"; fi
done
[ "$(printf '%s' "$summaries" | sort -u | wc -l)" = 5 ] || fail "packages share a summary line: $summaries"
extract defusal "usr/share/doc/defusal/copyright" | head -n 1 |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"

# The game is a game: in /usr/games, with its page, man page and the
# system's font (a link, not a copy).
holds defusal usr/games/defusal usr/share/applications/defusal.desktop usr/share/man/man6/defusal.6.gz \
    usr/share/icons/hicolor/128x128/apps/defusal.png usr/share/quorvel/quorvel/error_page.html
dpkg-deb -c "$(deb defusal)" | grep -q ' \./usr/share/quorvel/game/fonts/DejaVuSans-Bold\.ttf -> .*fonts/truetype/dejavu/DejaVuSans-Bold\.ttf$' ||
    fail "the game's font is not a link to fonts-dejavu-core's"
lacks defusal 'usr/include' 'quorvel-devserver' 'usr/bin/' '\.so'
depends_on defusal fonts-dejavu-core libc6 libcurl4 libsdl2-2.0-0 libsecret-1-0 libsodium23
extract defusal usr/share/applications/defusal.desktop >"$work/defusal.desktop"
grep -qx 'Exec=defusal' "$work/defusal.desktop" || fail "the desktop entry does not start defusal"

# The service: its unit, user, settings and data from debhelper and systemd.
holds quorvel-devserver usr/bin/quorvel-devserver usr/share/quorvel/page/index.html \
    usr/share/man/man1/quorvel-devserver.1.gz usr/lib/sysusers.d/quorvel-devserver.conf \
    etc/quorvel-devserver/games.json etc/quorvel-devserver/quorvel-devserver.conf
unit=$(list quorvel-devserver | grep -x '\./\(usr/\)\{0,1\}lib/systemd/system/quorvel-devserver\.service' | cut -c3-)
[ -n "$unit" ] || fail "quorvel-devserver has no systemd unit"
lacks quorvel-devserver 'usr/games' 'usr/include'
depends_on quorvel-devserver libc6 libsqlite3-0 libpq5 libsodium23 systemd-sysusers
extract quorvel-devserver "$unit" >"$work/quorvel-devserver.service"
for line in 'User=quorvel-devserver' 'StateDirectory=quorvel-devserver' 'ProtectSystem=strict' \
    'PrivateTmp=yes' 'NoNewPrivileges=yes' 'EnvironmentFile=/etc/quorvel-devserver/quorvel-devserver.conf' \
    'ExecStart=/usr/bin/quorvel-devserver --data /var/lib/quorvel-devserver --games /etc/quorvel-devserver/games.json $QUORVEL_DEVSERVER_OPTIONS'; do
    grep -qxF -- "$line" "$work/quorvel-devserver.service" || fail "the unit lacks: $line"
done
extract quorvel-devserver usr/lib/sysusers.d/quorvel-devserver.conf | grep -q '^u quorvel-devserver ' ||
    fail "the sysusers file makes no quorvel-devserver user"
rm -rf "$work/control"
dpkg-deb -e "$(deb quorvel-devserver)" "$work/control"
for f in /etc/quorvel-devserver/games.json /etc/quorvel-devserver/quorvel-devserver.conf; do
    grep -qxF "$f" "$work/control/conffiles" || fail "$f is not a conffile"
done
grep -q 'systemd-sysusers' "$work/control/postinst" || fail "postinst makes no user through sysusers"
grep -q "deb-systemd-helper enable 'quorvel-devserver.service'" "$work/control/postinst" || fail "postinst does not enable the unit"
grep -q 'deb-systemd-invoke $_dh_action' "$work/control/postinst" || fail "postinst does not start or restart the unit"
grep -q "deb-systemd-invoke stop 'quorvel-devserver.service'" "$work/control/prerm" || fail "prerm does not stop the unit"
for script in "$work"/control/postinst "$work"/control/prerm "$work"/control/postrm; do
    if grep -qE 'useradd|chown|mkdir|systemctl (stop|start|enable)' "$script"; then
        fail "$(basename "$script") does by hand what debhelper and systemd do"
    fi
done
# The unit's own games file names dictionaries that the package holds.
extract quorvel-devserver etc/quorvel-devserver/games.json >"$work/games.json"
python3 -c 'import json,sys; [print(g["dictionaries"]) for g in json.load(open(sys.argv[1]))["games"] if g.get("dictionaries")]' \
    "$work/games.json" >"$work/dictionaries.txt"
[ -s "$work/dictionaries.txt" ] || fail "the unit's games file names no dictionaries"
while read -r folder; do
    case "$folder" in /usr/share/*) ;; *) fail "the unit's games file names $folder outside the package" ;; esac
    list quorvel-devserver | grep -q "^\.$folder/." || fail "the package lacks the dictionaries at $folder"
done <"$work/dictionaries.txt"
# systemd's own rating of the sandbox, where its tools are.
if command -v systemd-analyze >/dev/null 2>&1; then
    systemd-analyze security --offline=true "$work/quorvel-devserver.service" >"$work/security.txt" 2>&1 || true
    exposure=$(sed -n 's/.*Overall exposure level for quorvel-devserver\.service: \([0-9.]*\).*/\1/p' "$work/security.txt")
    [ -n "$exposure" ] || { tail -n 5 "$work/security.txt"; fail "systemd-analyze gave no rating"; }
    awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' || fail "systemd-analyze rates the unit $exposure (above 3.0)"
    say "systemd-analyze security rates the unit $exposure"
elif [ "${CI:-}" = true ]; then
    fail "systemd-analyze is missing (CI needs systemd)"
fi

# The shared client: a SONAME, the multiarch folder, nothing but quorvel::.
holds libquorvel-client1 "$lib/libquorvel-client.so.1" "$lib/libquorvel-client.so.1.0.0"
lacks libquorvel-client1 'usr/include' '\.a$' 'libengine' "$lib/libquorvel-client\\.so\$" 'usr/bin'
rm -rf "$work/runtime"
dpkg-deb -x "$(deb libquorvel-client1)" "$work/runtime"
so=$work/runtime/$lib/libquorvel-client.so.1.0.0
soname=$(objdump -p "$so" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libquorvel-client.so.1 ] || fail "the shared client's SONAME is '$soname'"
nm -D --defined-only "$so" | awk '{print $3}' | c++filt >"$work/exported.txt"
[ -s "$work/exported.txt" ] || fail "the shared client exports nothing"
outside=$(grep -v -e '^quorvel::' -e '^\(typeinfo\|typeinfo name\|vtable\|VTT\|guard variable\) for quorvel::' \
    -e '^\(non-\)\{0,1\}virtual thunk to quorvel::' -e '^QUORVEL_CLIENT_1$' "$work/exported.txt" | head -n 5 || true)
[ -z "$outside" ] || fail "the shared client exports names outside quorvel::: $outside"
say "the shared client exports $(wc -l <"$work/exported.txt") names, all under quorvel::"

holds libquorvel-client-dev usr/include/quorvel/Quorvel.h usr/include/quorvel/client/core/Social.h \
    usr/include/quorvel/engine/core/Task.h "$lib/libquorvel-client.so" \
    "$lib/cmake/Quorvel/QuorvelConfig.cmake" "$lib/cmake/Quorvel/QuorvelConfigVersion.cmake" \
    "$lib/pkgconfig/quorvel-client.pc"
lacks libquorvel-client-dev 'usr/include/[^q]' 'usr/include/quorvel/game' 'usr/include/quorvel/server' \
    'usr/bin' 'usr/lib/pkgconfig' '\.a$' 'libengine'
depends_on libquorvel-client-dev libquorvel-client1 nlohmann-json3-dev
if field libquorvel-client-dev Depends | grep -qi 'sdl\|libav'; then fail "the development package needs the media libraries"; fi

holds quorvel-examples usr/bin/quorvel-examples usr/share/man/man1/quorvel-examples.1.gz

# Each man page names its program by its own name, never where it was built.
for page in defusal:usr/share/man/man6/defusal.6.gz quorvel-devserver:usr/share/man/man1/quorvel-devserver.1.gz \
    quorvel-examples:usr/share/man/man1/quorvel-examples.1.gz; do
    extract "${page%%:*}" "${page#*:}" | gunzip >"$work/page.man"
    grep -q '^\.SH DESCRIPTION' "$work/page.man" || fail "${page#*:} has no description"
    if grep -q 'debian/\|/usr/games/\|/usr/bin/' "$work/page.man"; then
        fail "${page#*:} names a program by its path: $(grep -m1 'debian/\|/usr/games/\|/usr/bin/' "$work/page.man")"
    fi
done
lacks quorvel-examples 'usr/include' 'usr/games'
say "the packages hold and declare what they should"
