#!/bin/bash
# After resources.exe: each box's title, buttons (the default first) and
# text as the panel showed them, and the icon chosen (green, the 32x32x8
# image) as the cursor it became. Usage: resources_check.sh WORK_FOLDER
set -u
RECORDS=$1/output/records.txt
status=0
expect() {
    if grep -qxF "$1" "$RECORDS"; then
        echo "PASS $2"
    else
        echo "FAIL $2: no line '$1' in: $(cat "$RECORDS")"
        status=1
    fi
}
expect "window Box OK panel visible 1 buttons [OK] text 100%" box-ok-recorded
expect "window Box YesNo panel visible 1 buttons [Yes] [No] text Café ☕" box-yesno-recorded-utf8
expect "window Box YesNoCancel panel visible 1 buttons [Cancel] [Yes] [No] text Escape" box-yesnocancel-recorded
expect "window Box RetryCancel panel visible 1 buttons [Retry] [Cancel] text Again?" box-retrycancel-recorded
expect "window Box AbortRetryIgnore panel visible 1 buttons [Abort] [Retry] [Ignore] text Line one\\nLine two" \
    box-abortretryignore-recorded
expect "cursor icon size 32 32 hot 16 16 shown 1 made 0" icon-cursor-recorded
# The 32x32x8 image is green with a blue square from (4, 4) to (12, 12).
python3 - "$1/output/icon.pam" <<'PY' || status=1
import sys
data = open(sys.argv[1], "rb").read()
pixels = data[data.index(b"ENDHDR\n") + 7:]
def at(x, y):
    return tuple(pixels[(y * 32 + x) * 4:(y * 32 + x) * 4 + 4])
ok = at(20, 20) == (0, 255, 0, 255) and at(6, 6) == (0, 0, 255, 255)
print(("PASS" if ok else "FAIL") + " icon-choice-32x32x8" + ("" if ok else f": {at(20, 20)} {at(6, 6)}"))
sys.exit(0 if ok else 1)
PY
exit $status
