"""The command-line conventions of the four programs, from the table in
conventions.txt: for each row the program's status, the stream its text goes
to (the other one empty) and the line itself. A row that fails names the
program and its arguments; every row is run, then the failures are listed.

usage: test_conventions.py --table FILE --program NAME=PATH... [--version V] [PROGRAM]
  PROGRAM  run only that program's rows
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def read_table(path):
    rows = []
    for line in open(path):
        if not line.strip() or line.startswith("#"):
            continue
        cells = re.split(r"\s{2,}", line.rstrip("\n"), maxsplit=5)
        if cells[0] == "program":
            continue
        program, arguments, status, stream, lines, expected = cells
        rows.append((program, arguments.split(" "), int(status), stream, lines, expected))
    return rows


def check_row(path, row, folder, version):
    program, arguments, status, stream, lines, expected = row
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    try:
        p = subprocess.run([path] + arguments, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        return "did not end within 30 s"
    text = {"stdout": p.stdout, "stderr": p.stderr}
    other = "stderr" if stream == "stdout" else "stdout"
    shown = "status %d, stdout %r, stderr %r" % (p.returncode, p.stdout[:300], p.stderr[:300])
    if p.returncode != status:
        return "status %d, not %d (%s)" % (p.returncode, status, shown)
    if text[other]:
        return "%s is not empty (%s)" % (other, shown)
    got = text[stream].splitlines()
    if not got:
        return "nothing on %s (%s)" % (stream, shown)
    if lines == "1" and len(got) != 1:
        return "%d lines on %s, not one (%s)" % (len(got), stream, shown)
    if not re.fullmatch(expected, got[0]):
        return "the line %r does not match %r" % (got[0], expected)
    if version and arguments == ["--version"] and got[0].split(" ")[1] != version:
        return "version %r, not the project's %r" % (got[0].split(" ")[1], version)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("--version")
    parser.add_argument("only", nargs="?")
    args = parser.parse_args()
    paths = {name: os.path.abspath(path) for name, path in (p.split("=", 1) for p in args.program)}
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for row in read_table(args.table):
            if args.only and row[0] != args.only:
                continue
            what = "%s %s" % (row[0], " ".join(row[1]))
            if row[0] not in paths:
                print("skip %s: not built" % what)
                continue
            fault = check_row(paths[row[0]], row, folder, args.version)
            print("%s %s%s" % ("FAIL" if fault else "ok", what, ": " + fault if fault else ""))
            failures += fault is not None
            if os.listdir(folder):
                print("FAIL %s: left %s in the working folder" % (what, os.listdir(folder)))
                failures += 1
                for name in os.listdir(folder):
                    os.remove(os.path.join(folder, name))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
