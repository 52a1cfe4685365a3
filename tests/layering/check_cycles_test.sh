#!/bin/bash
# The layering check refuses what it is there to refuse, each on a small
# source tree of its own: two DLLs that include each other, a circle of
# three, src/common/ calling a function only kernel32 defines (through a
# declaration of its own, so no include shows it), kernel32 calling up, and
# an old object left behind by a moved source; a tree whose layers look
# down passes.
set -u
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d /tmp/qin-layering-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failed=0

# tree NAME FILE=TEXT...: a source tree with the given files under src/.
tree() {
    local root="$WORK/$1"
    shift
    mkdir -p "$root/src/common" "$root/src/kernel32"
    local entry
    for entry in "$@"; do
        mkdir -p "$(dirname "$root/src/${entry%%=*}")"
        printf '%b\n' "${entry#*=}" >"$root/src/${entry%%=*}"
    done
    echo "$root"
}

# objects ROOT: each source compiled into ROOT/objects as a build lays them out.
objects() {
    local source
    (cd "$1/src" && find . -name '*.cpp') | while read -r source; do
        mkdir -p "$(dirname "$1/objects/$source")"
        g++ -std=c++20 -c -I "$1/src" -o "$1/objects/$source.o" "$1/src/$source" || echo "cannot compile $source"
    done
}

# expect CASE STATUS PATTERN ROOT [OBJECTS]: the check's status and a line of its verdict.
expect() {
    local name=$1 wanted=$2 pattern=$3
    shift 3
    local out status
    out=$(python3 "$HERE/check_cycles.py" "$@" 2>&1)
    status=$?
    if [ "$status" -eq "$wanted" ] && grep -qE "$pattern" <<<"$out"; then
        echo "PASS $name"
    else
        echo "FAIL $name: status $status: $out"
        failed=1
    fi
}

root=$(tree mutual 'alpha/a.cpp=#include "beta/b.h"' 'alpha/a.h=' 'beta/b.h=' 'beta/b.cpp=#include "alpha/a.h"')
expect two-dlls-including-each-other 1 "FAIL a circle between alpha, beta" "$root"

root=$(tree three 'a/a.cpp=#include "b/b.h"' 'b/b.h=#include "c/c.h"' 'c/c.h=#include "a/a.h"' 'a/a.h=')
expect a-circle-of-three 1 "FAIL a circle between a, b, c" "$root"

root=$(tree common-calls-up \
    'common/fail.cpp=void SetLastErrorSomewhere(unsigned);\nvoid Fail() { SetLastErrorSomewhere(5); }' \
    'kernel32/threads.cpp=unsigned gLast;\nvoid SetLastErrorSomewhere(unsigned e) { gLast = e; }')
objects "$root"
expect common-calls-kernel32-without-an-include 1 "FAIL common -> kernel32: common/fail.cpp.o uses" \
    "$root" "$root/objects"
expect the-same-unseen-without-objects 0 "^PASS" "$root"

root=$(tree kernel32-calls-up \
    'kernel32/process.cpp=void Paint();\nvoid Run() { Paint(); }' 'user32/paint.cpp=void Paint() {}' \
    'kernel32/table.cpp=extern const int user32_syms[];\nconst int* Tables() { return user32_syms; }' \
    'user32/symtable.cpp=extern const int user32_syms[] = {0};')
objects "$root"
expect kernel32-calls-a-dll 1 "FAIL kernel32 -> user32: kernel32/process.cpp.o uses" "$root" "$root/objects"

root=$(tree moved 'alpha/a.cpp=void Helper();\nvoid Use() { Helper(); }' 'beta/helper.cpp=void Helper() {}' \
    'beta/use.cpp=void Use();\nvoid Again() { Use(); }')
objects "$root"
# The helper moves from beta to gamma; beta's old object stays behind.
mkdir -p "$root/src/gamma"
mv "$root/src/beta/helper.cpp" "$root/src/gamma/helper.cpp"
objects "$root"
expect a-stale-object-is-not-read 0 "^PASS" "$root" "$root/objects"

root=$(tree downwards 'common/log.cpp=int Log() { return 1; }' \
    'kernel32/k.cpp=#include "common/log.h"\nint Log();\nint K() { return Log(); }' 'common/log.h=' \
    'user32/u.cpp=#include "kernel32/k.h"\nint K();\nint U() { return K(); }' 'kernel32/k.h=')
objects "$root"
expect layers-that-look-down 0 "^PASS no layer uses one above it" "$root" "$root/objects"

[ $failed = 0 ] && exit 0
exit 1
