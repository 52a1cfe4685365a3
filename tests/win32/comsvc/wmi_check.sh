#!/bin/bash
# After wmi.exe: the batteries WMI enumerated (wmi.txt in the game data
# folder) are the host's, counted here from /sys/class/power_supply.
# Usage: wmi_check.sh WORK_FOLDER
RESULTS="$1/user/Grylhold/DataChanges/wmi.txt"
host=0
for type in /sys/class/power_supply/*/type; do
    [ -r "$type" ] && [ "$(cat "$type")" = Battery ] && host=$((host + 1))
done
reported=$(awk '$1 == "batteries" { print $2 }' "$RESULTS" 2>/dev/null)
if [ "$reported" = "$host" ]; then
    echo "PASS wmi-batteries-are-the-host's ($host)"
    exit 0
fi
echo "FAIL wmi-batteries-are-the-host's: WMI enumerated '${reported:-nothing}', the host has $host"
exit 1
