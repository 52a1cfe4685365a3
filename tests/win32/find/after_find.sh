#!/bin/bash
# After find.exe: the file outside the archive's folder stays, and nothing
# reached the folder the link points at. Usage: after_find.sh WORK
set -u
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check host-outside-file-stays "[ -f '$1/game/Resources/readme.txt' ]" "readme.txt is gone"
check host-link-not-followed "[ \"\$(ls -A '$1/home')\" = secret.txt ]" "$(ls -A "$1/home")"
exit $failed
