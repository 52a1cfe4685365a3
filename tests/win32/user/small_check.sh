#!/bin/bash
# After small.exe (QIN_LOG_LEVEL=5): what the input-method and common-control
# functions say they were asked.
# Usage: small_check.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
. "$(dirname "$0")/../include/logcheck.sh"
expect notify-named "ImmNotifyIME( hIMC = 0xdeadbabe, dwAction = 21 (NI_COMPOSITIONSTR), dwIndex = 1, dwValue = 0 )"
expect notify-unknown "dwAction = 5 (unknown)"
expect open-status "ImmSetOpenStatus( hIMC = 0xdeadbabe, fOpen = TRUE )"
expect flags "[D]: Flags: ICC_BAR_CLASSES ICC_WIN95_CLASSES"
expect icon-size "[W]: ImageList_GetIconSize( himl = (nil), cx = 0x"
exit $failed
