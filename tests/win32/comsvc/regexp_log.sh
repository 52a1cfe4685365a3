#!/bin/bash
# After regexp.exe: the runaway pattern was ended by the match limit (its
# error, -8, or the depth limit's, -21, in the log line), and the pattern
# that did not compile was logged with PCRE's offset and message.
# Usage: regexp_log.sh WORK_FOLDER
LOG="$1/user/Grylhold/Logs/qin.txt"
failed=0
if grep -qE "Detection of pattern '\(a\+\)\+\\$' in string 'a{30}b' failed with error -(8|21)!" "$LOG"; then
    echo "PASS regexp-log-match-limit"
else
    echo "FAIL regexp-log-match-limit: no line for the runaway pattern"
    failed=1
fi
if grep -qF "Compilation of pattern '(' failed at offset 1 with error '" "$LOG"; then
    echo "PASS regexp-log-compilation"
else
    echo "FAIL regexp-log-compilation: no line for the pattern that did not compile"
    failed=1
fi
exit $failed
