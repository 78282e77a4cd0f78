#!/usr/bin/env bash
# The floor check fails on an include that runs back up, on a circle between rooms of one floor and on a
# room without a floor, and passes a tree that keeps the rule.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

room_file() {  # room_file ROOM/FILE [INCLUDED...]
    local file=$tree/src/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '#include "%s"\n' "$@" >"$file"
}

expect() {  # expect pass|fail WHAT [TEXT THE REPORT NAMES]
    local output rc
    output=$(bash "$check" "$tree/src" 2>&1)
    rc=$?
    if [[ $1 == pass && $rc -ne 0 ]] || [[ $1 == fail && $rc -eq 0 ]] || [[ -n ${3:-} && $output != *"$3"* ]]; then
        echo "FAILED: $2 (exit $rc)"
        echo "$output"
        failures=$((failures + 1))
    fi
    rm -rf "$tree/src"
}

room_file services/a.cpp "services/a.h" "openssl/evp.h"
room_file platform/b.cpp "services/a.h"
room_file session/c.h "platform/b.h" "db/d.h"
room_file login/e.cpp "answer/f.h" "session/c.h"
room_file answer/f.h "submit/g.h"
room_file app/main.cpp "login/e.h" "paper/h.h"
expect pass "includes that run down or sideways"

room_file login/load.cpp "app/main.h"
expect fail "a window room including the main bar" "src/login/load.cpp:1: includes app/main.h"

room_file services/file_services.cpp "platform/date_time.h"
expect fail "the lowest ground room including one beside it" "includes platform/date_time.h"

room_file paper/bank.cpp
echo '  #  include "answer/exam_main.h"' >"$tree/src/paper/bank.cpp"
expect fail "an include written with spaces" "includes answer/exam_main.h"

room_file submit/a.cpp "console/b.h"
room_file console/b.cpp "marks/c.h"
room_file marks/c.cpp "submit/a.h"
expect fail "a circle between rooms of one floor" "circle"

room_file gallery/x.cpp
expect fail "a room without a floor" "src/gallery/ stands on no floor"

exit $((failures > 0))
