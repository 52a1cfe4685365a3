#!/bin/bash
# Runs a network program as the game with the local servers it talks to:
# each server (servers.py) is started on 127.0.0.1 at a port the system
# picks, the ports are packed beside the program as netdata/ports.ini
# ([ports] NAME=PORT, with any --set KEY=VALUE lines), proxies are cleared
# so nothing leaves the machine, and the servers are stopped by their
# process ids at the end.
# Usage: run_net.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe
#        [--server NAME=MODE[,ARG...]]... [--set KEY=VALUE]... [-- EMULATOR...]
set -u
RUN_PACKED=$1
shift
PACKED_ARGS=("$1" "$2" "$3" "$4")
shift 4
HERE=$(dirname "$0")
WORK=$(mktemp -d /tmp/qin-net-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/netdata"
INI="$WORK/netdata/ports.ini"
echo "[ports]" >"$INI"
NAMES=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
    --server)
        name=${2%%=*}
        spec=${2#*=}
        IFS=, read -r -a words <<<"$spec"
        python3 "$HERE/servers.py" "${words[@]:0:1}" "$WORK/$name.port" "${words[@]:1}" &
        PIDS+=($!)
        NAMES+=("$name")
        shift 2
        ;;
    --set) echo "$2" >>"$INI"; shift 2 ;;
    *) echo "run_net.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ "${1:-}" = -- ] && shift
for name in "${NAMES[@]}"; do
    deadline=$((SECONDS + 60))
    until [ -s "$WORK/$name.port" ] || ((SECONDS > deadline)); do
        sleep 0.1
    done
    [ -s "$WORK/$name.port" ] || { echo "FAIL server $name did not start"; exit 1; }
    echo "$name=$(cat "$WORK/$name.port")" >>"$INI"
done
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
bash "$RUN_PACKED" "${PACKED_ARGS[@]}" "$WORK/netdata" -- "$@"
