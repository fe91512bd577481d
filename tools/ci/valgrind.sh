#!/usr/bin/env bash
# Valgrind memcheck on finlines-shot: one frame of every display mode, with
# each model, the charcoal style, the surface hidden, drags, keys and a
# perturbation, and one start-up that refuses a model file. Fails on any
# memcheck error or definite leak outside Mesa's driver
# (tests/valgrind/mesa.supp names only the driver and the loader's
# over-read when the driver is loaded).
#
# Usage: tools/ci/valgrind.sh
# Needs: valgrind, plus the build's usual packages (tools/setup.sh).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$top/build-valgrind"
jobs="${FINLINES_JOBS:-4}"

. "$top/tools/lib.sh"
command -v valgrind >/dev/null || install_missing valgrind

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target finlines-shot finlines-soak

out="$build/valgrind"
rm -rf "$out"
mkdir -p "$out/models" "$out/refused"
"$build/tests/hostile/finlines-soak" --write-models "$out/models"
cp "$out"/models/*.dat "$out/refused/"
cp "$top/tests/hostile/corpus/nan_coordinate.dat" "$out/refused/lrover.dat"

memcheck=(valgrind --tool=memcheck --keep-debuginfo=yes --error-limit=no --num-callers=40
          --suppressions="$top/tests/valgrind/mesa.supp" --leak-check=full
          --show-leak-kinds=definite --errors-for-leak-kinds=definite --error-exitcode=77)

frames=()
for model in 15 16 17 18; do
  frames+=(--menu "$model")
  [ "$model" = 17 ] && modes=(0 1 2 3 6 7 8 9 10 11 12) || modes=(9 10 11)
  for mode in "${modes[@]}"; do frames+=(--menu "$mode" --frame); done
done
# Charcoal style, the surface hidden, the settings stepped, drags, a
# perturbation, and a resize to nothing and back.
frames+=(--menu 14 --frame --menu 13 --menu 9 --frame --keys "lLsStTuUcmp" --menu 10 --frame
         --drag left:100,100:200,150 --drag middle:300,200:340,180 --frame
         --size 0x0 --frame --size 640x480 --menu 13)

status=0
echo "memcheck: every mode"
"${memcheck[@]}" --log-file="$out/modes.log" \
  "$build/finlines-shot" --data "$out/models" "${frames[@]}" -o "$out/modes.png" >"$out/modes.out" || status=$?
grep "ERROR SUMMARY" "$out/modes.log"
[ "$status" -eq 0 ] || { echo "valgrind: errors (status $status), see $out/modes.log"; exit 1; }

echo "memcheck: a refused model file"
status=0
"${memcheck[@]}" --log-file="$out/refused.log" \
  "$build/finlines-shot" --data "$out/refused" -o "$out/refused.png" >"$out/refused.out" || status=$?
grep "ERROR SUMMARY" "$out/refused.log"
if [ "$status" -ne 255 ]; then
  echo "valgrind: expected the refusal's status 255, got $status; see $out/refused.log"
  exit 1
fi
grep -q "^lrover.dat: line 3: vertex coordinate is not a finite number$" "$out/refused.out" ||
  { echo "valgrind: the refusal line is missing"; exit 1; }
echo "valgrind: no error in finlines"
