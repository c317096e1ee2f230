#!/bin/sh
# Configures a game that adds this tree with add_subdirectory (its checks
# run at configure time) and compiles its probe against Quorvel::client.
#   subproject.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
. "$source/tests/install/lib.sh"
rm -rf "$work"
cmake -S "$source/tests/install/subproject" -B "$work" -DQUORVEL_TREE="$source" >"$work.log" 2>&1 ||
    { cat "$work.log"; fail "the sub-project did not configure"; }
cmake --build "$work" --target probe >>"$work.log" 2>&1 || { cat "$work.log"; fail "the probe did not compile"; }
say "add_subdirectory gives Quorvel::client and nothing else"
