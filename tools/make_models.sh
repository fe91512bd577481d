#!/bin/sh
# make_models.sh - regenerates the four bundled models in data/ from their
# sources: three meshes from Debian's libcgal-demo package and the jeep of
# tools/jeep. The committed files are exactly what this script writes.
#
#   tools/make_models.sh [BUILD_DIR]     (default: build-models)
#
# Brings mesh2dat and jeep in BUILD_DIR up to date (configuring it first
# when it is new), and installs libcgal-demo (through sudo when not root)
# when it is missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-models"}
mesh2dat="$build/tools/mesh2dat/mesh2dat"
jeep="$build/tools/jeep/jeep"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" >/dev/null
fi
make -C "$build" -j4 mesh2dat jeep >/dev/null

if ! dpkg -s libcgal-demo >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get install -y libcgal-demo
fi
# The package keeps its data under libcgal-dev's documentation folder.
archive=$(dpkg -L libcgal-demo | grep '/data\.tar\.gz$' | head -n 1)
if [ -z "$archive" ] || [ ! -f "$archive" ]; then
    echo "make_models.sh: libcgal-demo has no data.tar.gz" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$archive" -C "$work" data/meshes/bunny00.off data/meshes/man.off data/meshes/mannequin-devil.off
meshes="$work/data/meshes"
mkdir -p "$root/data"

# Each mesh is turned so that the default view (from -x, +z up) shows it
# upright, and sized so that its largest extent is 300 after the slot scale.
# --orient is a check on the closed ones: it must report nothing turned.
"$mesh2dat" "$meshes/mannequin-devil.off" --slot face --up z --front -y --keep-winding -o "$root/data/face.dat"
"$mesh2dat" "$meshes/man.off" --slot venus --up z --front -y --orient -o "$root/data/venus.dat"
"$mesh2dat" "$meshes/bunny00.off" --slot bunny --up y --front z --orient -o "$root/data/sparks.dat"

# The jeep is built in vehicle axes (x forward, y left, z up); its right
# side faces the default view, so its whole length fills the window.
"$jeep" -o "$work/jeep.dat" >/dev/null
"$mesh2dat" "$work/jeep.dat" --slot jeep --up z --front -y --orient -o "$root/data/lrover.dat"
