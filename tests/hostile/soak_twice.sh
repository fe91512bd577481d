#!/usr/bin/env bash
# Runs finlines-soak twice with the same arguments: both runs must pass and
# print the same digest, since the same sequence must draw the same frames.
# Usage: soak_twice.sh FINLINES-SOAK [soak arguments...]
set -euo pipefail
soak="$1"
shift
first="$("$soak" "$@")" || { echo "$first"; echo "first run failed"; exit 1; }
echo "$first"
second="$("$soak" "$@")" || { echo "$second"; echo "second run failed"; exit 1; }
echo "$second"
a="$(grep '^soak: digest ' <<<"$first" | cut -d' ' -f3)"
b="$(grep '^soak: digest ' <<<"$second" | cut -d' ' -f3)"
if [ -z "$a" ] || [ "$a" != "$b" ]; then
  echo "the same sequence drew different frames: digest '$a', then '$b'"
  exit 1
fi
echo "same digest $a in both runs"
