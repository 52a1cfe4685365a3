#!/bin/bash
# Runs commands.exe packed with a manual beside the archive and a recording
# opener in place of the desktop's, plays commands.script, and then checks
# the key log against commands.golden, that the opener was given the
# manual's path twice (Super+/ and the settings panel's second button),
# that the settings panel was there with its buttons and its text drawn,
# and how each of its two showings was closed.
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
deadline=\$((SECONDS + 60))
until [ "\$(ls "$FIXTURE/record" | wc -l)" -ge 2 ] || ((SECONDS > deadline)); do
    sleep 0.1
done
manual="\$1/game/Resources/Data/Manual.pdf"
if [ "\$(cat "$FIXTURE"/record/* 2>/dev/null)" = "\$manual"\$'\\n'"\$manual" ]; then
    echo "PASS super-slash-and-the-settings-panel-opened-the-manual"
else
    echo "FAIL super-slash-and-the-settings-panel-opened-the-manual: \$(ls "$FIXTURE/record") \$(cat "$FIXTURE"/record/* 2>&1)"
    failed=1
fi
if grep -qF "window Grylhold panel visible 1 buttons [OK] [View Manual] text " "\$1/output/records.txt"; then
    echo "PASS super-comma-showed-the-settings-panel"
else
    echo "FAIL super-comma-showed-the-settings-panel: \$(cat "\$1/output/records.txt")"
    failed=1
fi
closed=\$(grep -o "The settings window was closed with .*" "\$1/user/Grylhold/Logs/qin.txt")
if [ "\$closed" = "The settings window was closed with OK"\$'\\n'"The settings window was closed with View Manual" ]; then
    echo "PASS escape-and-the-second-button-closed-the-panel"
else
    echo "FAIL escape-and-the-second-button-closed-the-panel: \$closed"
    failed=1
fi
# The panel's text is drawn: dark pixels, as its lines and labels are.
if python3 "$HERE/dark_pixels.py" "\$1/output/settings.pam" 500; then
    echo "PASS the-settings-panel-has-its-text"
else
    echo "FAIL the-settings-panel-has-its-text"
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
