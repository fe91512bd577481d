#!/usr/bin/env bash
# Builds finlines and starts the viewer on the bundled models in data/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
# Without an X display the viewer cannot open its window; say what draws the
# same pictures instead of freeglut's "failed to open display".
case " $* " in
  *" --help "* | *" -h "* | *" --version "*) ;;
  *)
    if [ -z "${DISPLAY:-}" ]; then
      echo "run.sh: the viewer needs an X display (DISPLAY is not set); without one, $top/build/finlines-shot --data $top/data -o jeep.png draws the same picture (--help lists its events)" >&2
      exit 1
    fi
    ;;
esac
cd "$top/data"
exec "$top/build/finlines" "$@"
