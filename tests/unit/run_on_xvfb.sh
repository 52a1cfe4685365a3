#!/bin/bash
# Runs unit tests on an X server of their own with SDL's X11 driver.
# Usage: run_on_xvfb.sh GTEST_FILTER [EMULATOR...] UNIT_TEST_PROGRAM
set -u
FILTER=$1
shift
source "$(dirname "$(realpath "$0")")/../win32/include/xvfb.sh"
xvfb_start 1024x768x24 || exit 1
trap xvfb_stop EXIT
SDL_VIDEODRIVER=x11 "$@" --gtest_filter="$FILTER"
