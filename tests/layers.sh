#!/usr/bin/env bash
# The layer rule: a folder includes only from itself and the layers below
# it. One line a folder, lowest first, with what it may include.
# Usage: tests/layers.sh [SOURCE_DIR]; prints each include that reaches up
# and fails, or prints nothing and succeeds.
set -euo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

allowed() {
  case "$1" in
    core) echo "core" ;;
    mesh) echo "core mesh" ;;
    import) echo "core mesh import" ;;
    render) echo "core mesh render" ;;
    compose) echo "core mesh render compose" ;;
    app) echo "core mesh import render compose app" ;;
    tools) echo "core mesh import render compose app tools" ;;
    python) echo "core mesh import render compose app tools python" ;;
  esac
}

status=0
for layer in core mesh import render compose app tools python; do
  [ -d "$top/$layer" ] || continue
  ok=" $(allowed "$layer") "
  while IFS= read -r hit; do
    file="${hit%%:*}"
    target="$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")"
    case "$ok" in
      *" $target "*) ;;
      *) echo "layers: ${file#$top/} includes from $target/, a layer above $layer/"; status=1 ;;
    esac
  done < <(grep -rE '^#include "[^/"]+/' "$top/$layer" --include='*.cpp' --include='*.h' || true)
done
exit $status
