#!/bin/bash
# The bundled demo in a Wayland-only session: Debian's weston with its
# headless backend and GL renderer on a socket of its own, no X display,
# SDL's wayland driver. Headless weston has no input devices and so offers
# no seat, on which SDL's wayland driver cannot start: there the runtime
# says so in one line, leaves that driver out and ends without a crash. Given a seat (the test's
# weston module SEAT_MODULE), the demo presents its frames into its
# Wayland window, they equal the frames of an offscreen run, and weston's
# output shows them (read with weston-screenshooter). Skipped
# only where weston cannot start. Judged by the Windows-test convention:
# PASS/FAIL lines, status 77 when all passed.
# Usage: demo_wayland.sh GRYLHOLD SEAT_MODULE [EMULATOR...]
set -u
HERE=$(dirname "$(realpath "$0")")
RUNTIME=$1
SEAT_MODULE=$2
shift 2
. "$HERE/../include/weston.sh"
. "$HERE/../include/xvfb.sh"
WORK=$(mktemp -d /tmp/qin-demo-wayland-XXXXXX)
trap 'game_stop; weston_stop; rm -rf "$WORK"' EXIT
FRAMES=8
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
if [ ! -f "$SEAT_MODULE" ]; then
    echo "FAIL wayland-seat-module: $SEAT_MODULE was not built (libweston-10-dev, tools/setup.sh)"
    exit 1
fi

if ! weston_start qin-demo-seatless >"$WORK/weston-start"; then
    echo "SKIP demo-wayland: $(cat "$WORK/weston-start")"
    exit 77
fi
# Asked for the wayland driver alone, the runtime has no video and the
# demo ends with a failure; with a driver after it, that one is taken.
for drivers in wayland wayland,offscreen; do
    env SDL_VIDEODRIVER=$drivers XDG_DATA_HOME="$WORK/seatless-$drivers" "$@" "$RUNTIME" $FRAMES \
        >"$WORK/seatless-console" 2>&1
    status=$?
    said=$(grep -c 'offers no input seat' "$WORK/seatless-console")
    if [ "$drivers" = wayland ]; then
        check wayland-seatless-no-crash '[ "$status" -gt 0 ] && [ "$status" -lt 128 ]' \
            "status $status; $(tail -5 "$WORK/seatless-console")"
    else
        check wayland-seatless-next-driver '[ "$status" -eq 0 ]' "status $status; $(tail -5 "$WORK/seatless-console")"
    fi
    check "wayland-seatless-said-once-$drivers" '[ "$said" -eq 1 ]' \
        "said $said times; $(tail -5 "$WORK/seatless-console")"
done
weston_stop

env SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$WORK/offscreen" QIN_CAPTURE_FRAMES="$WORK/offscreen-frames" \
    "$@" "$RUNTIME" $FRAMES >"$WORK/offscreen-console" 2>&1
offscreen=$?
check demo-offscreen-exit-status '[ "$offscreen" -eq 0 ]' "status $offscreen; $(tail -5 "$WORK/offscreen-console")"

if ! weston_start qin-demo-wayland "$SEAT_MODULE" >"$WORK/weston-start"; then
    echo "FAIL weston-with-seat: $(cat "$WORK/weston-start")"
    exit 1
fi
env SDL_VIDEODRIVER=wayland XDG_DATA_HOME="$WORK/wayland" QIN_CAPTURE_FRAMES="$WORK/wayland-frames" \
    "$@" "$RUNTIME" $FRAMES >"$WORK/wayland-console" 2>&1
status=$?
LOG="$WORK/wayland/Grylhold/Logs/qin.txt"
check demo-wayland-exit-status '[ "$status" -eq 0 ]' "status $status; $(tail -5 "$WORK/wayland-console")"
check demo-wayland-frames-reported "grep -qF 'Game stdout/err: Showed $FRAMES frames' '$LOG'" \
    "no frame report in the log: $(bash "$HERE/../../../tools/game_output.sh" "$LOG" 2>/dev/null | tail -3)"
# Captured as presented into the Wayland window: as many, and the same
# pixels as the offscreen run's.
python3 "$HERE/demo_frames.py" "$WORK/wayland-frames" $FRAMES "$WORK/offscreen-frames" || failed=1

# On the compositor's own output: the demo without a frame count runs
# until it is stopped; once it has presented a few frames, a screenshot of
# weston's output holds one of them.
game_start "$WORK/shown-console" env SDL_VIDEODRIVER=wayland XDG_DATA_HOME="$WORK/shown" \
    QIN_CAPTURE_FRAMES="$WORK/shown-frames" "$@" "$RUNTIME"
# A guard against hangs only: five minutes.
deadline=$((SECONDS + 300))
while ((SECONDS <= deadline)); do
    [ "$(ls "$WORK/shown-frames" 2>/dev/null | wc -l)" -ge 3 ] && break
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
done
mkdir -p "$WORK/shot"
(cd "$WORK/shot" && timeout 60 weston-screenshooter)
game_stop
shot=$(ls "$WORK/shot"/*.png 2>/dev/null | head -1)
if [ -z "$shot" ]; then
    echo "FAIL demo-wayland-shown: no screenshot; $(tail -5 "$WORK/shown-console")"
    failed=1
else
    python3 "$HERE/shown_frame.py" "$shot" "$WORK/shown-frames" || failed=1
fi
exit $((failed ? 1 : 77))
