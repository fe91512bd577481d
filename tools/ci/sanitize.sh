#!/usr/bin/env bash
# The whole test suite in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/, -DFINLINES_SANITIZE=ON); the
# normal build stays optimised and without them.
#
# Leaks of Mesa's driver and of the X libraries under it are suppressed by
# tests/sanitizer/lsan.supp, which names only those libraries; any report
# in our code fails the run.
#
# Usage: tools/ci/sanitize.sh [ctest arguments...]
# Needs: the build's usual packages (tools/setup.sh), and xvfb, xdotool and
# x11-utils for the window tests when no DISPLAY is given.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$top/build-asan"
jobs="${FINLINES_JOBS:-4}"

# The instrumented programs run several times slower than the tests' time
# limits allow for (tests/CMakeLists.txt): each limit is scaled.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFINLINES_SANITIZE=ON \
  -DFINLINES_TEST_TIME_SCALE="${FINLINES_TEST_TIME_SCALE:-10}" >/dev/null
cmake --build "$build" -j "$jobs"

# A display of our own for the window tests, unless one is given.
if command -v Xvfb >/dev/null; then
  . "$top/tools/lib.sh"
  start_xvfb 121 160
fi

# Mesa unloads its driver when the offscreen display is terminated, before
# LeakSanitizer looks, so the driver's own leaks would be reported from an
# "<unknown module>" that no suppression can name. Loading the driver first
# keeps it mapped (its blocks stay reachable from its globals, and anything
# else is reported with its name). The sanitizer runtime then no longer
# comes first in the library order, which is harmless for a preloaded
# library that does not allocate before main.
driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
if [ -n "$driver" ]; then
  export LD_PRELOAD="$driver${LD_PRELOAD:+:$LD_PRELOAD}"
fi

# Every sanitizer report ends the process with an error status, so that
# the test that ran it fails.
export ASAN_OPTIONS="detect_leaks=1:exitcode=99:verify_asan_link_order=0:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=98"

cd "$build"
# The install tests build a plain tree of their own, which they check the
# same way in every build: tools/test.sh runs them.
ctest --output-on-failure -j "$jobs" -LE '^install$' "$@"
