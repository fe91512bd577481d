#!/usr/bin/env python3
"""Assembles the Python module into a wheel that pip installs without a
network: the built extension and the metadata pip reads, nothing compiled
here. The tag is the interpreter's the module was built for, so pip takes it
into that interpreter, a venv made from it, or another build of the same
Python version and platform.

usage: make_wheel.py --module FILE.so --version V --python PYTHON --out DIR
Prints the wheel's path.
"""
import argparse
import base64
import hashlib
import os
import subprocess
import sys
import zipfile

SUMMARY = "Feature lines of triangle meshes (silhouettes, ridges, valleys) as NumPy pictures"


def interpreter_tags(python):
    """(python tag, abi tag, platform tag) of PYTHON, as its own pip would
    name a wheel built for it: cp311, cp311, linux_x86_64."""
    code = ("import sys, sysconfig; v = sys.version_info; "
            "print('cp%d%d' % (v.major, v.minor)); "
            "print(sysconfig.get_platform().replace('-', '_').replace('.', '_'))")
    out = subprocess.run([python, "-c", code], check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return out[0], out[0], out[1]


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--python", required=True)
    parser.add_argument("--out", required=True)
    a = parser.parse_args()

    py, abi, platform = interpreter_tags(a.python)
    tag = "%s-%s-%s" % (py, abi, platform)
    info = "finlines-%s.dist-info" % a.version
    with open(a.module, "rb") as f:
        module = f.read()
    files = [
        (os.path.basename(a.module), module),
        (info + "/METADATA", ("Metadata-Version: 2.1\nName: finlines\nVersion: %s\nSummary: %s\n"
                              "Requires-Python: ==%s.%s.*\nRequires-Dist: numpy\n" %
                              (a.version, SUMMARY, py[2], py[3:])).encode()),
        (info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: finlines make_wheel.py\n"
                           "Root-Is-Purelib: false\nTag: %s\n" % tag).encode()),
    ]
    record = [record_line(name, data) for name, data in files] + [info + "/RECORD,,"]
    files.append((info + "/RECORD", ("\n".join(record) + "\n").encode()))

    os.makedirs(a.out, exist_ok=True)
    path = os.path.join(a.out, "finlines-%s-%s.whl" % (a.version, tag))
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    os.replace(partial, path)
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
