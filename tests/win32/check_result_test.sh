#!/bin/bash
# The Windows-test convention's judge: only status 77 without a FAIL line
# passes, and such a run with a SKIP line is skipped (status 75).
set -u
JUDGE=$(dirname "$0")/check_result.sh
passed=0
failed=0
expect() {
    local want=$1 name=$2
    shift 2
    "$JUDGE" "$@" >/dev/null 2>&1
    case $? in 0) got=pass ;; 75) got=skip ;; *) got=fail ;; esac
    if [ "$got" = "$want" ]; then passed=$((passed + 1)); else
        echo "FAIL $name: judged $got"
        failed=$((failed + 1))
    fi
}
expect pass all-passed bash -c 'echo "PASS a"; echo "PASS b"; exit 77'
expect fail status-zero bash -c 'echo "PASS a"; exit 0'
expect fail fail-line bash -c 'echo "PASS a"; echo "FAIL b: 1 != 2"; exit 77'
expect fail other-status bash -c 'echo "PASS a"; exit 1'
expect fail crashed bash -c 'kill -SEGV $$'
expect skip skipped bash -c 'echo "PASS a"; echo "SKIP b: no such device here"; exit 77'
expect fail skipped-and-failed bash -c 'echo "FAIL a: 1 != 2"; echo "SKIP b: no such device here"; exit 77'
expect fail skipped-other-status bash -c 'echo "SKIP b: no such device here"; exit 1'
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
