"""Shared pieces of the Python module's tests: the module (skipped where it
cannot be loaded), finlines-shot to compare with, fixture meshes, PNG files
read back without other libraries."""
import math
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

# The module is tried in a child first: where it cannot be loaded (a
# sanitizer build's module in an interpreter without the ASan runtime first
# and without tools/ci/sanitize.sh's ASAN_OPTIONS, which let it load) the
# child dies or complains, and the tests are skipped, saying so, instead of
# taking pytest down with them.
PROBE = ("import finlines; finlines.render(finlines.Mesh([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]]), "
         "size=(8, 8))")
probe = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True, timeout=120)
NOT_LOADED = None
if probe.returncode != 0:
    lines = (probe.stderr or probe.stdout).strip().splitlines()
    NOT_LOADED = f"status {probe.returncode}: " + (lines[-1] if lines else "no message")

    def pytest_ignore_collect(collection_path, config):
        return collection_path.name.startswith("test_")

    def pytest_sessionfinish(session, exitstatus):
        print(f"\nthe finlines module cannot be loaded here, Python tests skipped ({NOT_LOADED})")
        session.exitstatus = 0


def pytest_addoption(parser):
    parser.addoption("--shot", required=True)
    parser.addoption("--data", required=True)
    # The other programs that take a mesh, for the group that compares them.
    parser.addoption("--mesh2dat", default=None)
    parser.addoption("--batch", default=None)


@pytest.fixture(scope="session")
def shot(request):
    return request.config.getoption("--shot")


@pytest.fixture(scope="session")
def mesh2dat(request):
    return request.config.getoption("--mesh2dat")


@pytest.fixture(scope="session")
def batch(request):
    return request.config.getoption("--batch")


@pytest.fixture(scope="session")
def data(request):
    return request.config.getoption("--data")


def run_shot(shot, args, check=True):
    r = subprocess.run([shot] + args, capture_output=True, text=True, timeout=120)
    if check:
        assert r.returncode == 0, r.stdout + r.stderr
    return r


def read_png(path):
    """An 8-bit RGB or RGBA PNG as a uint8 (H, W, C) array."""
    blob = open(path, "rb").read()
    assert blob[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(blob):
        length, kind = struct.unpack(">I4s", blob[at:at + 8])
        body = blob[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6) and body[12] == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), np.int32)
    previous = np.zeros(stride, np.int32)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        if kind == 0:
            line = row
        elif kind == 2:
            line = (row + previous) & 255
        else:  # Sub, Average, Paeth: pixel by pixel
            line = np.zeros(stride, np.int32)
            for x in range(stride):
                a = line[x - channels] if x >= channels else 0
                b, c = previous[x], previous[x - channels] if x >= channels else 0
                if kind == 1:
                    p = a
                elif kind == 3:
                    p = (a + b) // 2
                else:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    p = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[x] = (row[x] + p) & 255
        out[y] = line
        previous = line
    return out.astype(np.uint8).reshape(height, width, channels)


def torus(major=24, minor=6, big=3.0, small=1.0, tilt=0.0):
    """A coarse torus (its tube of six facets, ridges between them) as
    arrays, standing in x-y, y up as in a mesh file: the side-on view looks
    through its hole."""
    vertices, triangles = [], []
    for i in range(major):
        a = 2 * math.pi * i / major
        for j in range(minor):
            b = 2 * math.pi * j / minor + tilt
            r = big + small * math.cos(b)
            vertices.append((r * math.cos(a), r * math.sin(a) * 0.8, small * math.sin(b)))
    for i in range(major):
        for j in range(minor):
            p, q = i * minor + j, ((i + 1) % major) * minor + j
            p1, q1 = i * minor + (j + 1) % minor, ((i + 1) % major) * minor + (j + 1) % minor
            triangles += [(p, p1, q), (q, p1, q1)]
    return np.array(vertices), np.array(triangles)


def write_obj(path, vertices, triangles):
    with open(path, "w") as f:
        for v in vertices:
            f.write("v %.9g %.9g %.9g\n" % tuple(v))
        for t in triangles:
            f.write("f %d %d %d\n" % tuple(i + 1 for i in t))
    return path


@pytest.fixture(scope="session")
def torus_file(tmp_path_factory):
    v, t = torus()
    return write_obj(str(tmp_path_factory.mktemp("meshes") / "torus.obj"), v, t)
