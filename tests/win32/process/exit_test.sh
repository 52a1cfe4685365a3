#!/bin/bash
# The ends of a process, each program packed and run as the game: an
# orderly exit (ExitProcess(5) while a second thread runs, and the entry
# point's return of 3) tells the game DLL once and ends with the game's
# status, without a crash; FatalAppExit shows its message and ends with a
# failure status before anything after it runs, also when asked after the
# main loop has ended.
# Usage: exit_test.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM_FOLDER [-- EMULATOR...]
set -u
RUN_PACKED=$1
GRYLHOLD=$2
PACK=$3
KEY=$4
PROGRAMS=$5
shift 5
failed=0

fail() { echo "FAIL $CASE: $*"; failed=1; }
pass_unless_failed() { [ "$failed_before" -eq "$failed" ] && echo "PASS $CASE"; }

# run PROGRAM [run_packed.sh options]: sets OUT (game output, and on a
# status other than 77 the runtime's errors and console) and STATUS.
run() {
    OUT=$(bash "$RUN_PACKED" "$GRYLHOLD" "$PACK" "$KEY" "$PROGRAMS/$1" "${@:2}" 2>&1)
    STATUS=$?
    failed_before=$failed
}

no_crash() {
    ! grep -qE "grylhold: signal|Unhandled exception|uncaught target signal|Segmentation fault|core dumped" <<<"$OUT" ||
        fail "a crash was reported: $OUT"
}

orderly() {
    [ "$STATUS" -eq "$1" ] || fail "status $STATUS, expected $1: $OUT"
    local detaches
    detaches=$(grep -c "exitdll: process detach" <<<"$OUT")
    [ "$detaches" -eq 1 ] || fail "the DLL heard of the end $detaches times: $OUT"
    grep -q "exitmain: the second thread runs" <<<"$OUT" || fail "the second thread never ran: $OUT"
    no_crash
    pass_unless_failed
}

CASE=exit-process
run exitmain.exe --beside "$PROGRAMS/exitdll.dll" "$@"
orderly 5

CASE=entry-point-returns
run exitreturn.exe --beside "$PROGRAMS/exitdll.dll" "$@"
orderly 3

CASE=fatal-app-exit
run fatal.exe "$@"
# STATUS_FATAL_APP_EXIT (0x40000015): its low byte.
[ "$STATUS" -eq 21 ] || fail "status $STATUS, expected 21: $OUT"
grep -q "fatal: before" <<<"$OUT" || fail "the program did not run: $OUT"
! grep -q "fatal: after" <<<"$OUT" || fail "the program went on after FatalAppExit"
grep -q "The crystal archive is damaged." <<<"$OUT" || fail "the message was not shown: $OUT"
no_crash
pass_unless_failed

# With someone to answer it (the test driver), the message is a panel of
# the runtime's, and the process ends once it is answered.
CASE=fatal-app-exit-panel
HERE=$(dirname "$(realpath "$0")")
AFTER=$(mktemp /tmp/qin-fatal-after-XXXXXX)
echo 'cat "$1/output/records.txt"' >"$AFTER"
OUT=$(QIN_TEST_SCRIPT="$HERE/fatal_panel.script" QIN_AFTER_RUN="$AFTER" \
    bash "$RUN_PACKED" "$GRYLHOLD" "$PACK" "$KEY" "$PROGRAMS/fatal.exe" "$@" 2>&1)
STATUS=$?
rm -f "$AFTER"
failed_before=$failed
[ "$STATUS" -eq 21 ] || fail "status $STATUS, expected 21: $OUT"
grep -qF "window Fatal Application Exit panel visible 1 buttons [OK] text " <<<"$OUT" ||
    fail "no panel was recorded: $OUT"
! grep -q "fatal: after" <<<"$OUT" || fail "the program went on after FatalAppExit"
no_crash
pass_unless_failed

# An alert asked from a thread of the game after the main loop ended (from
# a DLL's detach, which waits for that thread): answered at once, logged,
# and the process ends as FatalAppExit ends it.
CASE=alert-after-the-loop
run latemain.exe --beside "$PROGRAMS/latedll.dll" "$@"
[ "$STATUS" -eq 21 ] || fail "status $STATUS, expected 21: $OUT"
grep -q 'Alert "Fatal Application Exit" answered OK at once: the main loop has ended (The late alert.)' <<<"$OUT" ||
    fail "the answer at once was not logged: $OUT"
no_crash
pass_unless_failed

[ "$failed" -eq 0 ] && exit 77
exit 1
