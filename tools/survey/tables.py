#!/usr/bin/env python3
"""tables.py - the per-mesh table of docs/orientation.md from the survey's
output (build/tests/survey/survey_axes, one line per mesh), one table per
part, in Markdown.

    build/tests/survey/survey_axes | tools/survey/tables.py [PART ...]
"""
import re
import sys

ROW = re.compile(r"^  (\S+)\s+(\S+)\s+up (\S+)\s+front (\S+)\s+(\S+)\s+(\S+)\s+\| chose up (\S+)\s+front (\S+)\s+\| "
                 r"(upright|LYING)(, good side|, BAD SIDE)?(, 3/4 good|, 3/4 BAD)?")


def main():
    wanted = sys.argv[1:]
    parts = {}
    for line in sys.stdin:
        m = ROW.match(line)
        if not m:
            continue
        mesh, part, up, front, view, kind, cup, cfront, result, side, quarter = m.groups()
        verdict = result + (side or "") + (" (3/4: %s)" % quarter.split()[-1] if quarter and side == ", BAD SIDE" else "")
        parts.setdefault(part, []).append("| %s | %s | %s | %s | %s | %s %s | %s |" % (
            mesh, kind, up, front, view, cup, cfront, verdict))
    for part in wanted or list(parts):
        print("\n### %s\n" % part)
        print("| mesh | kind | up | front | good view | chosen up, front | result |")
        print("|---|---|---|---|---|---|---|")
        print("\n".join(parts.get(part, [])))


main()
