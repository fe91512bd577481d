#!/usr/bin/env bash
# Builds finlines and runs every test: unit, pixel (offscreen EGL), the
# end-to-end tests of the real window under an Xvfb started here, the
# install and the Debian package (man-db, lintian). Ends with the result.
# JOBS=N runs N compilers and N tests at once (default: every core), for a
# shared machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh" xvfb xdotool x11-utils imagemagick python3 librsvg2-bin parallel \
    python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest unzip \
    man-db lintian dpkg-dev file

# The benchmark's short run first, on a machine not yet busy with the tests.
echo "finlines-bench --quick: this machine's figures from a short run, for reading, not checked"
echo "(its target lines need the full run: docs/performance.md)"
"$top/build/tools/bench/finlines-bench" --quick --data "$top/data"
echo

# A display of our own for the window tests, unless one is given.
. "$top/tools/lib.sh"
start_xvfb 90 120

cd "$top/build"
status=0
ctest --output-on-failure -j "$(build_jobs)" || status=$?
if [ "$status" -eq 0 ]; then
  echo "tools/test.sh: every test passed"
else
  echo "tools/test.sh: tests failed (status $status): see the list above"
fi
exit "$status"
