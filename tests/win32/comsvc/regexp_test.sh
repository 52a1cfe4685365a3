#!/bin/bash
# The regular-expression program over rows whose expectations pcre2test
# gives now: make_regexp_rows.py writes ROWS_FILE, which the run packs
# beside the program (the arguments after it name it with --beside).
# Usage: regexp_test.sh ROWS_FILE RUN_PACKED ARGUMENTS...
set -u
ROWS=$1
shift
mkdir -p "$(dirname "$ROWS")"
python3 "$(dirname "$0")/make_regexp_rows.py" "$ROWS" || { echo "FAIL regexp-rows: pcre2test gave no rows"; exit 1; }
exec bash "$@"
