#!/bin/bash
# Builds the runtime and runs every test. Headless: no display or sound
# device is needed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/build.sh"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$ROOT/build" -j"$(nproc)" --output-on-failure "$@"
