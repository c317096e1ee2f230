#!/bin/sh
# Plays the game headless from a moved prefix, from a folder outside the
# tree and with no setting that points back at it.
#   game-headless.sh SOURCE_DIR PREFIX WORK_DIR
set -eu
source=$1 prefix=$2 work=$3
. "$source/tests/install/lib.sh"
# An install of the tree has it in bin/, the Debian package in games/.
game=$prefix/bin/defusal
[ -x "$game" ] || game=$prefix/games/defusal
[ -x "$game" ] || fail "no game in $prefix/bin or $prefix/games"
scrub_environment
rm -rf "$work/game"
mkdir -p "$work/game"
cd "$work/game"
timeout -k 5 120 "$game" --headless --bot perfect --seed 7 --nickname Mover \
    --data-dir "$work/game/data" >events.jsonl || fail "the game from $prefix failed (status $?)"
python3 - events.jsonl <<'PY' || fail "the game from $prefix did not play a whole game"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
summary = [e for e in events if e.get("event") == "summary"]
boards = [e for e in events if e.get("event") == "board"]
sys.exit(0 if summary and summary[-1]["games"] >= 1 and summary[-1]["highScore"] > 0 and boards
         else "no finished game: %r" % summary)
PY
say "played a game from $prefix"
