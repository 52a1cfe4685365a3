#!/bin/bash
# Runs commands.exe packed with a manual beside the archive and a recording
# opener in place of the desktop's, plays commands.script, and then checks
# the key log against commands.golden, that the opener was given the
# manual's path once, and that the settings window said why it was not
# shown.
# Usage: commands_test.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
FIXTURE=$(mktemp -d /tmp/qin-commands-XXXXXX)
trap 'rm -rf "$FIXTURE"' EXIT
mkdir -p "$FIXTURE/record" "$FIXTURE/loose"
echo "%PDF-1.4 the manual" >"$FIXTURE/loose/Manual.pdf"
cat >"$FIXTURE/opener.sh" <<SH
#!/bin/bash
printf '%s\n' "\$@" >"$FIXTURE/record/\$\$.tmp" && mv "$FIXTURE/record/\$\$.tmp" "$FIXTURE/record/\$\$"
SH
chmod +x "$FIXTURE/opener.sh"
cat >"$FIXTURE/after.sh" <<SH
#!/bin/bash
failed=0
bash "$HERE/../windows/check_log.sh" "\$1" || failed=1
# The opener runs on its own: it is waited for, not timed.
for _ in \$(seq 300); do
    [ -n "\$(ls "$FIXTURE/record")" ] && break
    sleep 0.1
done
if [ "\$(cat "$FIXTURE"/record/* 2>/dev/null)" = "\$1/game/Resources/Data/Manual.pdf" ]; then
    echo "PASS super-slash-opened-the-manual"
else
    echo "FAIL super-slash-opened-the-manual: \$(ls "$FIXTURE/record") \$(cat "$FIXTURE"/record/* 2>&1)"
    failed=1
fi
if grep -qF "The settings window cannot be shown: there is no display" "\$1/user/Grylhold/Logs/qin.txt"; then
    echo "PASS super-comma-asked-for-the-settings-window"
else
    echo "FAIL super-comma-asked-for-the-settings-window: no line in the log"
    failed=1
fi
exit \$failed
SH
export QIN_TEST_OPENER="$FIXTURE/opener.sh"
export QIN_GOLDEN_LOG="$HERE/commands.golden"
export QIN_GOLDEN_RECORDS=-
export QIN_TEST_SCRIPT="$HERE/commands.script"
export QIN_AFTER_RUN="$FIXTURE/after.sh"
RUN_PACKED=$1
shift
bash "$RUN_PACKED" "$1" "$2" "$3" "$4" --loose "$FIXTURE/loose" "${@:5}"
