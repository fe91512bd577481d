#!/usr/bin/env bash
# Builds finlines and runs every test: unit, pixel (offscreen EGL) and the
# end-to-end tests of the real window under an Xvfb started here.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh" xvfb xdotool x11-utils imagemagick python3 librsvg2-bin parallel \
    python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest

# A display of our own for the window tests, unless one is given.
. "$top/tools/lib.sh"
start_xvfb 90 120

cd "$top/build"
ctest --output-on-failure -j "$(nproc)"

# The benchmark's short run: figures printed, not asserted.
"$top/build/tools/bench/finlines-bench" --quick --data "$top/data"
