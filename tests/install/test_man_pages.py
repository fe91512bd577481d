#!/usr/bin/env python3
"""The man pages as man shows them: the synopsis whole under SYNOPSIS, the
sections taken from the programs' pages (KEYS for the viewer, EXAMPLES and
SEE ALSO for all), and the settings table of --set one row a line.

usage: test_man_pages.py MAN_DIR
"""
import os
import re
import subprocess
import sys

# Program, a word the last line of its synopsis ends with, sections it has.
PAGES = [
    ("finlines", "[MESH]", ["KEYS", "EXAMPLES", "SEE ALSO"]),
    ("finlines-shot", "FILE.png", ["EXAMPLES", "SEE ALSO"]),
    ("finlines-batch", None, ["EXAMPLES", "SEE ALSO"]),
    ("mesh2dat", None, ["EXAMPLES", "SEE ALSO"]),
]


def shown(path):
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8")
    return subprocess.run(["man", "-l", path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=60, check=True).stdout


def sections(text):
    found, name = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return found


def main():
    folder = sys.argv[1]
    faults = []
    for program, last, wanted in PAGES:
        path = os.path.join(folder, program + ".1.gz")
        if not os.path.exists(path):
            continue
        parts = sections(shown(path))
        for name in wanted:
            if not any(l.strip() for l in parts.get(name, [])):
                faults.append("%s: no %s section" % (program, name))
        synopsis = " ".join(parts.get("SYNOPSIS", []))
        if last and last not in synopsis:
            faults.append("%s: the synopsis does not end with %s under SYNOPSIS: %r" % (program, last, synopsis))
        if program == "finlines":
            keys = "\n".join(parts.get("KEYS", []))
            for key in ("left drag", "Escape"):
                if key not in keys:
                    faults.append("finlines: KEYS has no %r" % key)
        if program == "finlines-shot":
            rows = [l for l in "\n".join(parts.get("OPTIONS", []) + parts.get("DESCRIPTION", [])).splitlines()
                    if re.match(r"^\s+(rotX|rotY|lineWidth)\s+default\s", l)]
            if len(rows) != 3:
                faults.append("finlines-shot: the --set table is not one row a line (rows seen: %d)" % len(rows))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
