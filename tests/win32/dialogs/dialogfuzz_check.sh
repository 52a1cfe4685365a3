#!/bin/bash
# After dialogfuzz.exe (QIN_LOG_LEVEL=5): when the run ended early, the case
# whose dialog was open last, and how to make it alone again.
# Usage: QIN_DIALOG_FUZZ_SEED=SEED dialogfuzz_check.sh WORK_FOLDER
set -u
SEED=${QIN_DIALOG_FUZZ_SEED:-?}
LOG="$1/user/Grylhold/Logs/qin.txt"
grep -q "dialog fuzz: " "$LOG" && exit 0
last=$(grep -o "DialogBoxParamA( hInstance = [^,]*, lpTemplateName = '#[0-9]*'" "$LOG" | tail -1 | grep -o "#[0-9]*")
case_number=$(( ${last#\#} - 1000 ))
echo "FAIL dialog-fuzz-ended-early: in case $case_number of seed $SEED; make it alone with" \
    "tests/win32/dialogs/make_dialog_fuzz.py FOLDER $SEED $((case_number + 1)) (the last template)"
exit 1
