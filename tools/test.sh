#!/usr/bin/env bash
# Builds finlines and runs every test: unit, pixel (offscreen EGL) and the
# end-to-end tests of the real window under an Xvfb started here.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh" xvfb xdotool x11-utils imagemagick python3

# A display of our own for the window tests, unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

cd "$top/build"
ctest --output-on-failure -j "$(nproc)"

# The benchmark's short run: figures printed, not asserted.
"$top/build/tools/bench/finlines-bench" --quick --data "$top/data"
