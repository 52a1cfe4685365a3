#!/bin/bash
# The regular-expression program over rows whose expectations pcre2test
# gives now (make_regexp_rows.py writes ROWS_FILE), packed beside it; then
# regexp_log.sh reads the log.
# Usage: regexp_test.sh ROWS_FILE RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM -- EMULATOR...
set -u
HERE=$(dirname "$0")
ROWS=$1
shift
mkdir -p "$(dirname "$ROWS")"
python3 "$HERE/make_regexp_rows.py" "$ROWS" || { echo "FAIL regexp-rows: pcre2test gave no rows"; exit 1; }
RUN_PACKED=$1
shift
ARGUMENTS=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    ARGUMENTS+=("$1")
    shift
done
export QIN_LOG_LEVEL=5 QIN_AFTER_RUN="$HERE/regexp_log.sh"
exec bash "$RUN_PACKED" "${ARGUMENTS[@]}" --beside "$ROWS" "$@"
