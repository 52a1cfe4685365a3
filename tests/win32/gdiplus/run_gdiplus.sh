#!/bin/bash
# Makes the images, then runs gdiplus.exe packed with them.
# Usage: run_gdiplus.sh RUN_PACKED_ARGUMENTS... (the program before "--")
set -u
DATA=$(mktemp -d /tmp/qin-gdiplus-XXXXXX)
trap 'rm -rf "$DATA"' EXIT
bash "$(dirname "$0")/make_images.sh" "$DATA" || { echo "FAIL images: they could not be made"; exit 1; }
ARGS=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    ARGS+=("$1")
    shift
done
bash "${ARGS[@]}" "$DATA/images" "$@"
