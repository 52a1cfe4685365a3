#!/bin/bash
# QIN_AFTER_RUN of the cursor test: cursors_check.py over the run's output,
# with the files and the expectation the test named (QIN_CURSOR_FILES,
# QIN_CURSOR_MADE).
python3 "$(dirname "$0")/cursors_check.py" "$1/output" "$QIN_CURSOR_FILES" "${QIN_CURSOR_MADE:-0}"
