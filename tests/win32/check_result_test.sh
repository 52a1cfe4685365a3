#!/bin/bash
# The Windows-test convention's judge: only status 77 without a FAIL line passes.
set -u
JUDGE=$(dirname "$0")/check_result.sh
passed=0
failed=0
expect() {
    local want=$1 name=$2
    shift 2
    if "$JUDGE" "$@" >/dev/null 2>&1; then got=pass; else got=fail; fi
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
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
