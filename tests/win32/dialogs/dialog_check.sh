#!/bin/bash
# After dialog.exe: the dialog procedures' message log equals
# dialog.golden, and the captured picture holds what dialog_check.py asks.
# Usage: dialog_check.sh WORK_FOLDER
set -u
HERE=$(dirname "$(realpath "$0")")
failed=0
QIN_GOLDEN_LOG=$HERE/dialog.golden QIN_GOLDEN_RECORDS=- bash "$HERE/../windows/check_log.sh" "$1" || failed=1
python3 "$HERE/dialog_check.py" "$1/output/dialog.pam" || failed=1
exit $failed
