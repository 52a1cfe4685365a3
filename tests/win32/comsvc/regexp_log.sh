#!/bin/bash
# After regexp.exe: the runaway pattern and the search too deep for the
# stack were ended by the match limits (error -8 for steps, -21 for depth,
# in their log lines, a long subject cut), and the pattern that did not
# compile was logged with PCRE's offset and message.
# Usage: regexp_log.sh WORK_FOLDER
LOG="$1/user/Grylhold/Logs/qin.txt"
failed=0
if grep -qE "Detection of pattern '\(a\+\)\+\\$' in string 'a{30}b' failed with error -(8|21)!" "$LOG"; then
    echo "PASS regexp-log-match-limit"
else
    echo "FAIL regexp-log-match-limit: no line for the runaway pattern"
    failed=1
fi
if grep -qE "Detection of pattern '\(a\|b\)\*c' in string 'a{256}\.\.\.' failed with error -(8|21)!" "$LOG"; then
    echo "PASS regexp-log-depth-limit"
else
    echo "FAIL regexp-log-depth-limit: no line for the search too deep for the stack"
    failed=1
fi
if grep -qF "Compilation of pattern '(' failed at offset 1 with error '" "$LOG"; then
    echo "PASS regexp-log-compilation"
else
    echo "FAIL regexp-log-compilation: no line for the pattern that did not compile"
    failed=1
fi
exit $failed
