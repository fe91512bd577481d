#!/usr/bin/env bash
# The layer rule: a folder includes only from itself and the layers below
# it. One line a layer, lowest first, with what it may include. Each
# program's folder in tools/ is a layer of its own, beside the others and
# beside python/: none includes another's files.
# Both include forms are read: "folder/x.h" and <folder/x.h> for any folder
# of the source tree (a system header such as <GL/gl.h> names no folder of
# ours and is let through).
# Usage: tests/layers.sh [SOURCE_DIR]; prints each include that reaches up
# or across and fails, or prints nothing and succeeds.
set -euo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

below_programs="core mesh import render compose app picture"
allowed() {
  case "$1" in
    core) echo "core" ;;
    mesh) echo "core mesh" ;;
    import) echo "core mesh import" ;;
    render) echo "core mesh render" ;;
    compose) echo "core mesh render compose" ;;
    app) echo "core mesh import render compose app" ;;
    picture) echo "core mesh import render compose app picture" ;;
    tools/*|python) echo "$below_programs $1" ;;
  esac
}

layers="core mesh import render compose app picture"
for dir in "$top"/tools/*/; do
  [ -d "$dir" ] && layers="$layers tools/$(basename "$dir")"
done
layers="$layers python"

# The folders an include can name: the layers, and tools/ itself.
ours=" $layers tools "

status=0
for layer in $layers; do
  [ -d "$top/$layer" ] || continue
  ok=" $(allowed "$layer") "
  while IFS= read -r hit; do
    file="${hit%%:*}"
    path="$(sed -E 's/^[^:]*:[0-9]+:#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"$hit")"
    first="${path%%/*}"
    case "$ours" in *" $first "*) ;; *) continue ;; esac
    target="$first"
    if [ "$first" = tools ]; then
      rest="${path#tools/}"
      target="tools/${rest%%/*}"
    fi
    case "$ok" in
      *" $target "*) ;;
      *) echo "layers: ${file#$top/} includes from $target/, a layer above or beside $layer/"; status=1 ;;
    esac
  done < <(grep -rnE '^#[[:space:]]*include[[:space:]]*["<][^/">]+/' "$top/$layer" --include='*.cpp' --include='*.h' \
             || true)
done
exit $status
