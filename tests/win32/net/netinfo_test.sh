#!/bin/bash
# The netinfo program on this machine's network, then, where the machine
# allows a network namespace of its own, in one with only loopback (up),
# where there is no adapter, no route but loopback's and no network.
# Usage: netinfo_test.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM -- EMULATOR...
set -u
HERE=$(dirname "$0")
export QIN_AFTER_RUN=$HERE/netinfo_check.sh
status=77
echo "--- this machine's network"
bash "$@"
[ $? -eq 77 ] || status=1
# /sys is mounted again inside, so that it shows the namespace's own
# interfaces to the runtime and to the check alike.
NAMESPACE=(unshare -n -m bash -c 'mount -t sysfs sysfs /sys && ip link set lo up && exec "$@"' namespace)
if "${NAMESPACE[@]}" true 2>/dev/null; then
    echo "--- a namespace with only loopback"
    "${NAMESPACE[@]}" bash "$@"
    [ $? -eq 77 ] || status=1
else
    echo "(no network namespace here: the loopback-only run is left out)"
fi
exit $status
