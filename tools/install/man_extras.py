#!/usr/bin/env python3
"""Writes the sections of a man page that --help does not hold, as a
help2man include file, from the program's page under docs/, so that the
page stays the one place they are written: EXAMPLES from the page's first
block of commands, KEYS from its table of keys and mouse buttons (the
viewer's), SEE ALSO naming the other programs.

usage: man_extras.py PAGE.md PROGRAM OUT.h2m
"""
import re
import sys

PROGRAMS = ["finlines", "finlines-shot", "finlines-batch", "mesh2dat"]


def roff(text):
    """Markdown's inline marks dropped, and what troff would take as its own
    escaped: backslashes, and a dot or quote at the start of a line."""
    text = text.replace("\\|", "|").replace("`", "").replace("**", "")
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return ("\\&" + text) if text[:1] in (".", "'") else text


def first_commands(lines):
    block, inside = [], False
    for line in lines:
        if line.startswith("```"):
            if inside:
                return block
            inside = line.strip() in ("```sh", "```sh runnable")
            continue
        if inside:
            block.append(line.rstrip("\n"))
    return block


def key_rows(lines):
    rows, inside = [], False
    for line in lines:
        if line.startswith("| input | effect |"):
            inside = True
            continue
        if inside and line.startswith("|---"):
            continue
        if inside and line.startswith("|"):
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            rows.append((cells[0], cells[1]))
        elif inside:
            break
    return rows


def main():
    page, program, out = sys.argv[1:4]
    with open(page, encoding="utf-8") as f:
        lines = f.readlines()
    parts = []
    rows = key_rows(lines)
    if rows:
        parts.append("[KEYS]")
        for key, effect in rows:
            parts += [".TP", roff(key), roff(effect)]
    commands = first_commands(lines)
    if commands:
        parts += ["[EXAMPLES]", ".nf"] + [roff(c.replace("build/tools/batch/", "").replace(
            "build/tools/mesh2dat/", "").replace("build/", "")) for c in commands] + [".fi"]
    others = [p for p in PROGRAMS if p != program]
    parts += ["[SEE ALSO]", ", ".join("\\fB%s\\fR(1)" % p for p in others) +
              "; the pages under /usr/share/doc/finlines/docs/ (or the prefix's share/doc/finlines/docs/)."]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
