#!/bin/bash
# After the kill runs: what kill_run.sh found after each kill. All three
# runs must have been judged.
# Usage: kill_verdicts.sh WORK_FOLDER
cat "$1/kill-verdicts" 2>/dev/null
[ "$(grep -c '^PASS ' "$1/kill-verdicts" 2>/dev/null)" = 3 ]
