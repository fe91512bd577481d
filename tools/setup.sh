#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test finlines,
# then configures and builds it in build/. Sourced by run.sh and test.sh.
# Usage: [JOBS=N] tools/setup.sh [extra Debian packages...]
#   JOBS  compilers at once (default: every core)
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
          libpng-dev libassimp-dev libpotrace-dev help2man "$@")

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/tools/lib.sh"
jobs="$(build_jobs)"
install_missing "${packages[@]}"

cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" -j "$jobs"
