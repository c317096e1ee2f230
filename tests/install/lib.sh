# Shared steps of the install and package tests (sourced, POSIX sh): fail
# loudly, skip without a browser outside CI, start the installed reference
# service on a free port, run a consumer against it and check the board.

# The Debian packages that debian/ builds.
QV_PACKAGES="defusal quorvel-devserver libquorvel-client1 libquorvel-client-dev quorvel-examples"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

say() { echo "-- $*"; }

# ctest reads 77 as "skipped".
skip() {
    echo "SKIP: $*"
    exit 77
}

need_browser() {
    if command -v chromium-headless-shell >/dev/null 2>&1 || [ -x /usr/lib/chromium/chromium-headless-shell ] ||
        [ -n "${QUORVEL_CHROMIUM:-}" ]; then
        return 0
    fi
    [ "${CI:-}" = true ] && fail "no Chromium (CI needs chromium-headless-shell)"
    skip "chromium-headless-shell is not installed"
}

# libdir_of PREFIX: the prefix's folder of libraries, the multiarch one
# (lib/x86_64-linux-gnu) where the system has one.
libdir_of() {
    for d in "$1"/lib/*/pkgconfig "$1"/lib/pkgconfig; do
        [ -f "$d/quorvel-client.pc" ] && { dirname "$d"; return 0; }
    done
    fail "no quorvel-client.pc under $1/lib"
}

# A clean environment for programs of a prefix: nothing of the build tree.
scrub_environment() {
    unset QUORVEL_RESOURCES QUORVEL_PAGE_DIR QUORVEL_SETTINGS QUORVEL_PAGE_URL QUORVEL_API_URL \
        QUORVEL_CDN_URL QUORVEL_GENERATOR_URL QUORVEL_DATA_DIR
}

service_pid=""
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
        service_pid=""
    fi
}

# start_service PREFIX DATA_DIR: the prefix's own service with its own
# games file and page (found beside the program), on a free port, with an
# empty DATA_DIR; sets service_port and service_base.
start_service() {
    log="$2.log"
    # A fresh service each run: a board left by the last run would hold
    # the same player twice.
    rm -rf "$2" "$log"
    mkdir -p "$2"
    "$1/bin/quorvel-devserver" --host 127.0.0.1 --port 0 --data "$2" >"$log" 2>&1 &
    service_pid=$!
    trap stop_service EXIT
    tries=200
    service_port=""
    while [ -z "$service_port" ]; do
        service_port=$(sed -n 's|^quorvel-devserver listening on http://127\.0\.0\.1:\([0-9][0-9]*\).*|\1|p' "$log" | head -n 1)
        [ -n "$service_port" ] && break
        kill -0 "$service_pid" 2>/dev/null || { cat "$log" >&2; fail "the service of $1 stopped at start-up"; }
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { cat "$log" >&2; fail "the service of $1 did not listen within 20 s"; }
        sleep 0.1
    done
    service_base="http://127.0.0.1:$service_port"
    say "service of $1 on $service_base"
}

# run_consumer PROGRAM PREFIX NAME SCORE: the consumer against the running
# service as a game maker runs it: no resources variable, no data folder
# named, its own home beside another game's data folder. Then: another
# player reads NAME with SCORE from the board and its chat line from the
# channel, the consumer kept its files in a folder named after itself, and
# the other game's folder is as it was.
run_consumer() {
    program=$1 prefix=$2 name=$3 score=$4
    home=$(dirname "$program")/home-$name
    rm -rf "$home"
    xdg=$home/.local/share
    # The other game's folder, as a player of it would have it.
    mkdir -p "$xdg/defusal"
    printf 'HighScore=9000\n' >"$xdg/defusal/prefs.dat"
    before=$(other_game_folder "$xdg/defusal")
    # The client's HTTP handles live for the whole process; not leaks.
    printf 'leak:libcurl.so\n' >"$home.lsan"
    seen=$home.chat-seen
    rm -f "$seen"
    # Secrets go to the private file: this machine's keyring is not the test's.
    HOME=$home XDG_DATA_HOME=$xdg QUORVEL_SECRET_STORE=file \
        QUORVEL_PAGE_URL=$service_base QUORVEL_API_URL=$service_base QUORVEL_CDN_URL=$service_base \
        QUORVEL_GENERATOR_URL=$service_base LSAN_OPTIONS="suppressions=$home.lsan" \
        timeout -k 5 150 "$program" --name "$name" --score "$score" --seconds 120 \
        --channel "room-$name" --stay-until "$seen" &
    consumer_pid=$!
    chat_holds "room-$name" "Hello from $name" || { kill "$consumer_pid" 2>/dev/null; wait "$consumer_pid" || true;
        fail "the channel room-$name never showed the consumer's line"; }
    touch "$seen"
    wait "$consumer_pid" || fail "$program did not finish its round (status $?)"
    board_holds "$name" "$score"

    own=$xdg/$(basename "$program")
    [ -d "$own" ] || fail "the consumer kept no folder of its own at $own: $(ls "$xdg")"
    [ -n "$(ls -A "$own")" ] || fail "the consumer's folder $own is empty"
    after=$(other_game_folder "$xdg/defusal")
    [ "$before" = "$after" ] || fail "the consumer wrote into the other game's folder: $after"
    say "the consumer kept its files in $own: $(ls "$own" | tr '\n' ' ')"
}

# other_game_folder DIR: every entry of DIR with its size, time and bytes.
other_game_folder() {
    (cd "$1" && find . -printf '%p %s %T@\n' | sort && cat ./*)
}

# reader_token: a second player of the demo game, signed in as a guest.
reader_token() {
    curl -fsS --max-time 10 -H 'Content-Type: application/json' \
        -d '{"game_id":"314ee562-5aa2-44ae-941c-04bd2c2e3c15","public_key":"Swpq0zPrxcwgUIp3v7gw","device_id":"board-reader","display_name":"Reader"}' \
        "$service_base/page/auth/guest" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])'
}

# chat_holds CHANNEL TEXT: waits (at most 100 s, while the consumer runs)
# until the channel's history holds TEXT.
chat_holds() {
    token=$(reader_token) || fail "no guest login at the service"
    tries=1000
    while [ "$tries" -gt 0 ]; do
        if curl -fsS --max-time 10 -H "Authorization: Bearer $token" \
            "$service_base/page/chat/history?channel=$1" 2>/dev/null | python3 -c '
import json, sys
sys.exit(0 if sys.argv[1] in json.dumps(json.load(sys.stdin)) else 1)
' "$2"; then
            say "the channel $1 holds \"$2\""
            return 0
        fi
        kill -0 "$consumer_pid" 2>/dev/null || return 1
        tries=$((tries - 1))
        sleep 0.1
    done
    return 1
}

# board_holds NAME SCORE: a second player reads the leaderboard of the demo
# game through the page API; SCORE "any" takes any positive score.
board_holds() {
    token=$(reader_token) || fail "no guest login at the service"
    curl -fsS --max-time 10 -H "Authorization: Bearer $token" "$service_base/page/leaderboards/a156e1ac-3f20-44a6-830e-6a3d08f5df8f" |
        python3 -c '
import json, sys
name, want = sys.argv[1], sys.argv[2]
records = json.load(sys.stdin).get("records", [])
found = [r.get("score") for r in records if r.get("display_name") == name]
ok = len(found) == 1 and (found[0] > 0 if want == "any" else found[0] == int(want))
sys.exit(0 if ok else "board has %r for %s, wanted %s" % (found, name, want))
' "$1" "$2" || fail "the leaderboard does not hold $1 with $2"
    say "the leaderboard holds $1 with $2"
}
