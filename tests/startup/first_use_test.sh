#!/bin/bash
# What waits for first use stays out of a start: a packed game with imports
# from 20 DLLs (the start-up benchmark's) reaches its entry point without
# the runtime loading any of the libraries it loads on first need (OpenGL's
# EGL, image codecs, regular expressions, the panels' font lookup, movies,
# HTTP, OpenAL, GLU). The dynamic loader's own report tells what was loaded.
# Usage: first_use_test.sh GAME_FOLDER [EMULATOR]
set -u
GAME=$(realpath "$1")
EMULATOR=${2:-}
WORK=$(mktemp -d /tmp/qin-first-use-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

OUT=$(cd "$WORK" && env XDG_DATA_HOME="$WORK/data" LD_DEBUG=files LD_DEBUG_OUTPUT="$WORK/loader" \
    $EMULATOR "$GAME/grylhold" 2>&1)
STATUS=$?
LOG=$(cat "$WORK/data/Grylhold/Logs/qin.txt" 2>/dev/null)
failed=0
fail() { echo "FAIL $*"; failed=1; }

grep -q "Game stdout/err: entry [0-9]" <<<"$LOG" || fail "the game did not reach its entry (status $STATUS): $OUT"
LOADED=$(cat "$WORK"/loader.* 2>/dev/null | grep -oE 'file=[^ ]+' | sort -u)
grep -q 'file=libc\.so\.6' <<<"$LOADED" || fail "the loader reported nothing: $LOADED"
for library in libEGL.so libGLdispatch.so libtiff.so libjpeg.so libpcre.so libfontconfig.so libavformat.so \
    libavcodec.so libcurl.so libopenal.so libGLU.so; do
    grep -qF "file=$library" <<<"$LOADED" && fail "$library was loaded before the game needed it"
done
[ $failed = 0 ] && echo "PASS first-use-libraries"
exit $failed
