"""Fails, naming them, on the ctest tests of BUILD_DIR that have no label
(`ctest -L LABEL` runs each group whole only when every test is in one) or
no time limit (a hang must fail with the test's name, not hold the suite),
and on a test script under SOURCE/tests whose groups (tests/groups.py) are
not each run by a ctest: a new script or group that nothing registers
would never run.

usage: labels.py --source SOURCE [--not-built SCRIPT]... BUILD_DIR
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from groups import script_groups  # noqa: E402


def has(test, name):
    return any(p["name"] == name and p["value"] for p in test.get("properties", []))


def scripts_under(folder):
    for parent, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            if name.startswith("test_") and name.endswith(".py"):
                yield os.path.join(parent, name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--not-built", action="append", default=[])
    parser.add_argument("build")
    args = parser.parse_args()
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=args.build, capture_output=True,
                             text=True, check=True).stdout
    tests = json.loads(listing)["tests"]
    faults = ["no label: %s" % t["name"] for t in tests if not has(t, "LABELS")]
    faults += ["no time limit: %s" % t["name"] for t in tests if not has(t, "TIMEOUT")]

    not_built = {os.path.realpath(p) for p in args.not_built}
    commands = [[os.path.realpath(a) if os.path.isabs(a) else a for a in t.get("command", [])] for t in tests]
    for script in scripts_under(os.path.join(args.source, "tests")):
        path = os.path.realpath(script)
        if path in not_built:
            continue
        runs = [c for c in commands if path in c]
        shown = os.path.relpath(script, args.source)
        if not runs:
            faults.append("no ctest runs %s" % shown)
            continue
        for group in script_groups(script):
            if not any(group in c[c.index(path) + 1:] for c in runs):
                faults.append("no ctest runs the group %s of %s" % (group, shown))
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


main()
