#!/bin/bash
# Start-up as a user meets it: the runtime started from a game folder, with
# the archive missing, unreadable or present, and with a parent to wait for.
# Usage: startup_test.sh GRYLHOLD [EMULATOR]
set -u

WORK=$(mktemp -d /tmp/qin-startup-XXXXXX)
chmod 755 "$WORK"
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
# The unreadable cases run as another user, who may not enter the
# checkout (a clone in root's home): the runtime and the emulator's
# wrapper run from copies in the work folder. The wrapper runs the
# system's qemu-i386, which every user may.
mkdir "$WORK/bin"
cp "$1" "$WORK/bin/grylhold"
RUNTIME=$WORK/bin/grylhold
EMULATOR=
if [ -n "${2:-}" ]; then
    cp "$2" "$WORK/bin/qemu-i386"
    EMULATOR=$WORK/bin/qemu-i386
fi
chmod -R a+rX "$WORK/bin"
passed=0
failed=0

fail() { echo "FAIL $CASE: $*"; failed=$((failed + 1)); }
pass() { echo "PASS $CASE"; passed=$((passed + 1)); }

# A game folder: a link to the runtime (found as invoked, not resolved) and
# Resources/Data/ beside it.
make_game() {
    GAME="$WORK/$1"
    mkdir -p "$GAME/Resources/Data" "$WORK/$1-data"
    chmod 777 "$WORK/$1-data"
    ln -s "$RUNTIME" "$GAME/grylhold"
    DATA="$WORK/$1-data"
}

# run_game [--as-nobody] ARGS...: sets STATUS, OUT (stderr+stdout), LOG.
run_game() {
    local prefix=()
    if [ "${1:-}" = --as-nobody ]; then
        prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        shift
    fi
    OUT=$(cd "$WORK" && env XDG_DATA_HOME="$DATA" "${prefix[@]}" $EMULATOR "$GAME/grylhold" "$@" 2>&1)
    STATUS=$?
    LOG=$(cat "$DATA/Grylhold/Logs/qin.txt" 2>/dev/null)
}

expect_alert() {
    local title=$1 text=$2
    [ "$STATUS" -ne 0 ] || fail "exit status 0 after a failure"
    grep -qxF "$title" <<<"$OUT" || fail "no alert titled '$title' in: $OUT"
    grep -qF "$text" <<<"$OUT" || fail "alert text '$text' missing in: $OUT"
    grep -F "][E]: $title " <<<"$LOG" | grep -qF "$text" || fail "alert not logged: $LOG"
    grep -q "^\[thread ffffffff\]\[I\]: Launched from process ID [0-9]*$" <<<"$LOG" || fail "no launch line: $LOG"
}

before=$failed
CASE=no-archive
make_game none
run_game
expect_alert "Critical file missing!" \
    "File '$GAME/Resources/Data/gryl.zafs' is missing - game cannot be started."
[ $failed -eq $before ] && pass

before=$failed
CASE=archive-is-a-folder
make_game folder
mkdir "$GAME/Resources/Data/gryl.zafs"
run_game
expect_alert "Critical file is a folder!" "File '$GAME/Resources/Data/gryl.zafs' expected to be a file, not a folder!"
[ $failed -eq $before ] && pass

before=$failed
CASE=unreadable-archive
make_game unreadable
echo data > "$GAME/Resources/Data/gryl.zafs"
chmod 000 "$GAME/Resources/Data/gryl.zafs"
run_game --as-nobody
expect_alert "No read access!" \
    "Read access is denied to critical file '$GAME/Resources/Data/gryl.zafs'! Game cannot be started. Please ensure that the game has full access to folder '$GAME/Resources/Data' and all its contents."
[ $failed -eq $before ] && pass

before=$failed
CASE=unreadable-archive-folder
make_game closed
echo data > "$GAME/Resources/Data/gryl.zafs"
chmod 311 "$GAME/Resources/Data"
run_game --as-nobody
expect_alert "No read access!" \
    "Read access is denied to critical folder '$GAME/Resources/Data'! Game cannot be started."
[ $failed -eq $before ] && pass

before=$failed
CASE=archive-present
make_game present
echo data > "$GAME/Resources/Data/gryl.zafs"
run_game
expect_alert "Qin cannot run this executable" \
    "The archive '$GAME/Resources/Data/gryl.zafs' could not be opened: it is damaged"
grep -qF "Packed file given does not contain proper header : " <<<"$LOG" || fail "no log line on the header: $LOG"
grep -qF "Setting allowed number of simultaneously open files to OPEN_MAX = 10240" <<<"$LOG" \
    || fail "no open-file limit line: $LOG"
[ $failed -eq $before ] && pass

before=$failed
CASE=waits-for-parent
make_game parent
echo data > "$GAME/Resources/Data/gryl.zafs"
sleep 30 &
parent=$!
(run_game qinParentProcessId "$parent"; echo "$STATUS" > "$WORK/parent-status") &
runner=$!
sleep 1.5
[ -e "$WORK/parent-status" ] && fail "start-up went on while the parent was alive"
[ -e "$DATA/Grylhold/Logs/qin.txt" ] && fail "logged before the parent ended"
kill "$parent"; wait "$parent" 2>/dev/null
wait "$runner"
[ -e "$WORK/parent-status" ] || fail "start-up never finished"
LOG=$(cat "$DATA/Grylhold/Logs/qin.txt" 2>/dev/null)
grep -qF "][I]: Self-launched from process ID $parent" <<<"$LOG" || fail "no self-launch line: $LOG"
[ $failed -eq $before ] && pass

before=$failed
CASE=parent-already-gone
make_game gone
echo data > "$GAME/Resources/Data/gryl.zafs"
run_game qinParentProcessId 999999999
grep -qF "][I]: Self-launched from process ID 999999999" <<<"$LOG" || fail "no self-launch line: $LOG"
[ $failed -eq $before ] && pass

# Without XDG_RUNTIME_DIR (root on a fresh machine, CI) and without a
# chosen video driver, the libraries find a private folder and say nothing.
before=$failed
CASE=runtime-folder
make_game runtime
echo data > "$GAME/Resources/Data/gryl.zafs"
OUT=$(cd "$WORK" && env -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY \
    XDG_DATA_HOME="$DATA" $EMULATOR "$GAME/grylhold" 2>&1)
grep -qF XDG_RUNTIME_DIR <<<"$OUT" && fail "a library complained: $OUT"
[ "$(stat -c %a "$DATA/Grylhold/Runtime" 2>/dev/null)" = 700 ] || fail "no private runtime folder"
[ $failed -eq $before ] && pass

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
