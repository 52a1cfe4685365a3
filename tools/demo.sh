#!/bin/bash
# Builds the runtime and runs the bundled demo game.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/build.sh"
exec "$ROOT/build/run-grylhold" "$@"
