#!/bin/sh
# sheet.sh - one picture of a mesh from its six axis directions, for
# labelling the survey by looking: tiles "front A, up U" drawn by
# finlines-shot with --front A --up U (z up for the x and y sides, y up for
# the z sides), joined with ImageMagick's montage.
#
#   tools/survey/sheet.sh BUILD MESH OUT.png
set -eu
build=$1 mesh=$2 out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for view in "x z" "-x z" "y z" "-y z" "z y" "-z y"; do
    set -- $view
    "$build/finlines-shot" --data "$(dirname "$0")/../../data" --model "$mesh" --front "$1" --up "$2" \
        --size 240x200 -o "$tmp/front$1-up$2.png" >/dev/null
done
montage -label '%t' -geometry +2+2 -tile 6x1 "$tmp"/front*.png "$out"
