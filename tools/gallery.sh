#!/usr/bin/env bash
# Makes the pictures of the viewer page's gallery (docs/viewer.md): every
# display mode on each of the four bundled models, plus the charcoal style,
# the silhouettes without the object (showObject 0), and "Sil, Ridges and
# Valley" as line art at its defaults beside the same with the widths in
# screen pixels (--line-width-px). Each picture is one fresh run of
# finlines-shot at the window's 640 x 480, halved with ImageMagick (a box
# filter keeps the thin lines as grey instead of dropping them).
# Prints the Markdown table for docs/viewer.md on standard output.
#
# Usage: tools/gallery.sh [--data DIR] [--out DIR] [FINLINES_SHOT]
#   FINLINES_SHOT  the headless viewer (default: build/finlines-shot)
#   --data DIR     folder with face.dat, venus.dat, lrover.dat, sparks.dat
#                  (default: data/)
#   --out DIR      where the pictures go (default: docs/gallery/)
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
shot="$top/build/finlines-shot"
data="$top/data"
out="$top/docs/gallery"

usage() {
  if [ "$1" -eq 0 ]; then sed -n '9,13s/^# \{0,1\}//p' "$0"; else sed -n '9,13s/^# \{0,1\}//p' "$0" >&2; fi
  exit "$1"
}
while [ $# -gt 0 ]; do
  case "$1" in
    --data) [ $# -ge 2 ] || usage 2; data="$2"; shift 2 ;;
    --out) [ $# -ge 2 ] || usage 2; out="$2"; shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "gallery.sh: unknown option '$1'" >&2; usage 2 ;;
    *) shot="$1"; shift ;;
  esac
done

[ -x "$shot" ] || { echo "gallery.sh: no finlines-shot at '$shot' (build it, or give its path)" >&2; exit 1; }
command -v convert >/dev/null || { echo "gallery.sh: needs ImageMagick's convert" >&2; exit 1; }
for f in face.dat venus.dat lrover.dat sparks.dat; do
  [ -f "$data/$f" ] || { echo "gallery.sh: '$data' has no $f" >&2; exit 1; }
done
# finlines-shot reads the models from the data folder it is given; the
# pictures are written by absolute path.
data="$(cd "$data" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Model columns: menu value and picture name.
models=("15 face Face" "16 venus Venus" "17 jeep Jeep" "18 bunny Bunny")
# Rows in menu order: picture name, the menu values chosen after the
# model, the label, and finlines-shot's figure options if any.
rows=(
  "mode01|1|Object (first layer)"
  "mode00|0|Object (second layer)"
  "mode02|2|Object as wireframe"
  "mode03|3|Object as wirefilled"
  "mode06|6|Silhouettes"
  "mode07|7|Ridges"
  "mode08|8|Valleys"
  "mode11|11|Intersect"
  "mode09|9|Sil and Ridges"
  "mode10|10|Sil, Ridges and Valley"
  "mode12|12|Valley and Intersect"
  "charcoal|14|Silhouettes, charcoal style (Toggle Charcoal Style)"
  "silhouettes-only|13 6|Silhouettes without the object (Toggle Object+Sil / Sil)"
  "lineart10|10|Sil, Ridges and Valley as line art (--line-art --supersample 4)|--line-art --supersample 4"
  "lineart10-px|10|The same, widths in screen pixels (--line-width-px 1.5)|--line-art --supersample 4 --line-width-px 1.5"
)

# How docs/viewer.md refers to the pictures: from docs/ for a folder under
# it, else by the path given.
case "$out/" in
  "$top/docs/"*) link="${out#"$top/docs/"}" ;;
  *) link="$out" ;;
esac

header="| Display mode |"
rule="|---|"
for m in "${models[@]}"; do
  read -r _ _ title <<<"$m"
  header+=" $title |"
  rule+="---|"
done
table=("$header" "$rule")

for r in "${rows[@]}"; do
  IFS='|' read -r name values label options <<<"$r"
  line="| $label |"
  for m in "${models[@]}"; do
    read -r modelValue modelName title <<<"$m"
    events=(--menu "$modelValue")
    for v in $values; do events+=(--menu "$v"); done
    # shellcheck disable=SC2206  # the options are words
    events+=(${options:-})
    file="$name-$modelName.png"
    echo "gallery.sh: $file (${events[*]})" >&2
    if ! "$shot" --data "$data" "${events[@]}" -o "$work/full.png" >"$work/log" 2>&1; then
      cat "$work/log" >&2
      echo "gallery.sh: finlines-shot failed for $file" >&2
      exit 1
    fi
    convert "$work/full.png" -filter box -resize 50% -strip "$out/$file"
    line+=" ![$label, $title]($link/$file) |"
  done
  table+=("$line")
done

printf '%s\n' "${table[@]}"
echo "gallery.sh: $(find "$out" -name '*.png' | wc -l) pictures, $(du -sh "$out" | cut -f1) in $out" >&2
