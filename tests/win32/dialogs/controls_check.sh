#!/bin/bash
# After controls.exe (run with QIN_LOG_LEVEL=5): the lines the controls
# wrote for the messages and styles they refuse or cannot carry out, and
# the text the static control shows.
# Usage: controls_check.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
. "$(dirname "$0")/../include/logcheck.sh"
expect indeterminate-refused "[E]: Trying to set checkbox to indeterminate state, while checkbox doesn't allow it!"
expect unknown-check-state "[E]: Unknown state in BM_SETCHECK message!"
expect unhandled-message "[E]: Unhandled message given to button control: msg: 48, wParam: 0, lParam: 0, unicode: false"
expect static-without-ampersands "shows 'File  Exit'"
expect progress-squares "[W]: The game wants to use non-smooth prograss bar control (with squares inside)."
expect progress-vertical "[W]: The game wants to use vertical progress bar control."
expect progress-marquee "[W]: The game wants to use indeterminate progress bar control."
expect small-palette "[E]: Problem with bitmap palette in Qin_Int_CreateImageFromHBITMAP! Fix it."
expect icon-refused "[E]: Unhandled image type: IMAGE_ICON in BM_SETIMAGE handler. Add it."
if grep -qF "Failed to create image from HBITMAP (2)!" "$LOG" &&
    [ "$(grep -cF 'Failed to create image from HBITMAP (2)!' "$LOG")" -ne 1 ]; then
    echo "FAIL log-full-palette-makes-a-picture: the 256-colour bitmap was refused too"
    failed=1
else
    echo "PASS log-full-palette-makes-a-picture"
fi
exit $failed
