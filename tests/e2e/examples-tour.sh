#!/bin/sh
# `make examples` without a display, as a game maker runs it: the tour's own
# lines and nothing else on the terminal (the service's log goes to its
# file) and every step answered.
#   examples-tour.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
source=$1 build=$2 work=$3
if ! command -v chromium-headless-shell >/dev/null 2>&1 && [ ! -x /usr/lib/chromium/chromium-headless-shell ]; then
    [ "${CI:-}" = true ] && { echo "FAIL: no Chromium (CI needs chromium-headless-shell)" >&2; exit 1; }
    echo "SKIP: chromium-headless-shell is not installed"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The client's HTTP handles live for the whole process; not leaks.
printf 'leak:libcurl.so\n' >"$work/lsan"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$work" XDG_DATA_HOME="$work/data" \
    QUORVEL_DEVSERVER_PORT="$port" LSAN_OPTIONS="suppressions=$work/lsan" \
    timeout -k 5 150 "$source/tools/run-examples" "$build" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out"
fail() {
    echo "FAIL: $*" >&2
    echo "--- standard error:" >&2
    cat "$work/err" >&2
    exit 1
}
[ "$status" = 0 ] || fail "run-examples ended with status $status"
# Every line is the tour's or run-examples' own: no JSON access-log line.
others=$(grep -v -e '^tour' -e '^  ' -e '^run-examples: ' "$work/out" || true)
[ -z "$others" ] || fail "lines that are not the tour's: $others"
grep -q '^tour: done, every call answered$' "$work/out" || fail "the tour did not answer every call"
log=$work/data/quorvel-examples/devserver.log
[ -s "$log" ] || fail "no service log at $log"
grep -q '"route"' "$log" || fail "the service's log holds no access line"
echo "-- the tour printed only its own lines; the service's log is in $log"
