#!/usr/bin/env bash
# Builds finlines and starts the viewer on the bundled models in data/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
cd "$top/data"
exec "$top/build/finlines" "$@"
