#!/bin/bash
# After xwalk.exe: each walk it wrote (every model, four forms, from disk
# and from memory) equals the generator's expectation line for line, and
# the COM accounting written at exit lists no reader object.
# Usage: xwalk_after_run.sh WORK_FOLDER (QIN_XFILE_CORPUS names the corpus)
set -u
WORK=$1
status=0
walks=0
for expected in "$QIN_XFILE_CORPUS"/model*.walk; do
    model=$(basename "$expected" .walk)
    for form in txt32 txt64 bin32 bin64; do
        for source in disk memory; do
            name="walk-$model-$form-$source.txt"
            found=$(find "$WORK/user" -name "$name" | head -1)
            if [ -z "$found" ]; then
                echo "FAIL $name: not written"
                status=1
            elif ! diff -q "$expected" "$found" >/dev/null; then
                echo "FAIL $name: differs from $model.walk"
                diff "$expected" "$found" | head -10
                status=1
            else
                walks=$((walks + 1))
            fi
        done
    done
done
[ $status = 0 ] && echo "PASS walks-as-generated ($walks walks)"
LOG="$WORK/user/Grylhold/Logs/qin.txt"
if ! grep -q "MAD REPORT" "$LOG"; then
    echo "FAIL log-com-accounting: no accounting at exit"
    status=1
elif grep "MAD REPORT: Leaked COM object" "$LOG" | grep -qE "D3DXFile|DirectXFile"; then
    echo "FAIL log-no-reader-object-alive:"
    grep "MAD REPORT: Leaked COM object" "$LOG" | grep -E "D3DXFile|DirectXFile" | head -5
    status=1
else
    echo "PASS log-no-reader-object-alive"
fi
exit $status
