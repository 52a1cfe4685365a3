#!/bin/bash
# After lifetime.exe (run with QIN_LOG_LEVEL=5): the COM object accounting
# written at exit lists no DirectSound secondary buffer, notification
# object or 3D buffer (the device and its primary buffer live as long as
# the process, by design). Usage: lifetime_log.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
if ! grep -q "MAD REPORT" "$LOG"; then
    echo "FAIL log-com-accounting: no accounting at exit in $LOG"
    exit 1
fi
leaks=$(grep "MAD REPORT: Leaked COM object" "$LOG" | grep -E "DirectSoundBuffer8Imp|DirectSoundNotifyImp|DirectSound3DBuffer8Imp" | head -5)
if [ -n "$leaks" ]; then
    echo "FAIL log-no-buffer-alive: $(grep -c "DirectSoundBuffer8Imp" <<<"$leaks") or more:"
    echo "$leaks"
    exit 1
fi
echo "PASS log-no-buffer-alive"
