#!/usr/bin/env bash
# Makes the pictures of the "Making figures" section of docs/shot.md in
# docs/figures/ with build/finlines-shot and rsvg-convert (librsvg2-bin), and
# prints the file sizes for that section's table.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
shot="$top/build/finlines-shot"
out="$top/docs/figures"
mkdir -p "$out"
# The jeep, nearer and turned a little, in the start-up mode "Sil and Ridges".
view=(--data "$top/data" --set panZ=150 --drag left:320,240:300,200 --size 800x600)
"$shot" "${view[@]}" -o "$out/plain.png" >/dev/null
"$shot" "${view[@]}" --supersample 4 -o "$out/supersampled.png" >/dev/null
"$shot" "${view[@]}" --supersample 4 --line-art -o "$out/line-art.png" >/dev/null
"$shot" "${view[@]}" --supersample 4 --line-art --color ridge=#c00000 --transparent \
        -o "$out/transparent.png" >/dev/null
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
"$shot" "${view[@]}" --supersample 4 --svg "$out/figure.svg" -o "$tmp/twin.png" >/dev/null
rsvg-convert "$out/figure.svg" -o "$out/svg-rendered.png"
cd "$out" && ls -l plain.png supersampled.png line-art.png transparent.png figure.svg svg-rendered.png |
  awk '{print $5, $9}'
