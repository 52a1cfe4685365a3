#!/bin/bash
# Structured exceptions of Windows programs under the runtime: seh.exe's own
# checks, then each unhandled scenario of unhandled.exe, judged by its exit
# status (the exception code's low byte) and the runtime's log.
# Usage: seh_test.sh RUNNER PROGRAM_FOLDER [EMULATOR]
set -u
RUNNER=$1
PROGRAMS=$2
EMULATOR=${3:-}
WORK=$(mktemp -d /tmp/qin-seh-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failed=0

fail() { echo "FAIL $CASE: $*"; failed=$((failed + 1)); }

# run PROGRAM [ARGUMENTS...]: sets STATUS, OUT and LOG, with a fresh data folder.
run() {
    local data
    data=$(mktemp -d "$WORK/data-XXXXXX")
    OUT=$(env XDG_DATA_HOME="$data" $EMULATOR "$RUNNER" "$PROGRAMS/$1" "${@:2}" 2>&1)
    STATUS=$?
    LOG=$(cat "$data/Grylhold/Logs/qin.txt" 2>/dev/null)
    # What the program wrote to its standard output is kept in the log.
    OUT+=$'\n'$(bash "$(dirname "$0")/../../../tools/game_output.sh" "$data/Grylhold/Logs/qin.txt")
}

CASE=handled
run seh.exe
printf '%s\n' "$OUT"
[ "$STATUS" -eq 77 ] || fail "seh.exe ended with status $STATUS"

# scenario STATUS LOG_LINE: the scenario ends the process with STATUS and
# logs LOG_LINE (a fixed string).
scenario() {
    local before=$failed
    run unhandled.exe "$CASE"
    [ "$STATUS" -eq "$1" ] || fail "exit status $STATUS, expected $1; output: $OUT"
    grep -qF -- "$2" <<<"$LOG" || fail "no log line '$2' in: $LOG"
    ! grep -q "still running" <<<"$OUT" || fail "the program went on after the exception"
    [ $failed -eq $before ] && echo "PASS unhandled-$CASE"
}

CASE=fault
run unhandled.exe fault
address=$(sed -n 's/^fault at 0x0*\([0-9a-f]*\)$/\1/p' <<<"$OUT")
scenario 5 "Unhandled exception - code 0xc0000005, flags 0x0, address 0x$address"
CASE=divide scenario 148 "Unhandled exception - code 0xc0000094, flags 0x0, address 0x"
CASE=illegal scenario 29 "Unhandled exception - code 0xc000001d, flags 0x0, address 0x"
CASE=raise scenario 66 "Unhandled exception - code 0xe0000042, flags 0x0, address 0x"
# A status of 0 would say the process succeeded.
CASE=raise-round-code scenario 1 "Unhandled exception - code 0xe0000100, flags 0x0, address 0x"
CASE=overflow scenario 253 "Unhandled exception - code 0xc00000fd"
CASE=filter-execute scenario 5 "The unhandled-exception filter ends the process - code 0xc0000005"
grep -q "filter ran" <<<"$OUT" || fail "the filter did not run"
CASE=filter-search scenario 5 "Unhandled exception - code 0xc0000005"
grep -q "filter ran" <<<"$OUT" || fail "the filter did not run"
CASE=noncontinuable scenario 37 "Can't execute after noncontinuable exception!"
CASE=misaligned-frame scenario 67 "Exception frame is not in stack limits! Unable to dipatch exception!"

[ $failed -eq 0 ] && exit 77
exit 1
