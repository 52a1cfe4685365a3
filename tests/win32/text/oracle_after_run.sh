#!/bin/bash
# After a text program: the font oracle judges its records (and, for the
# drawing program, the frame the test driver captured).
# Usage: oracle_after_run.sh WORK_FOLDER (QIN_TEXT_ORACLE and QIN_TEXT_FONTS set)
exec /usr/bin/python3 "$(dirname "$(realpath "$0")")/font_oracle.py" "$QIN_TEXT_ORACLE" "$1" "$QIN_TEXT_FONTS"
