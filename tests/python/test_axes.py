"""One way to open a mesh: a mesh file converted by mesh2dat with some axis
options draws, as the .dat, exactly what the mesh file draws with the same
options, in every program that takes a mesh (finlines-shot, finlines-batch,
the Python module), at their default settings."""
import csv
import os
import subprocess

import numpy as np
import pytest

import finlines
from conftest import read_png, run_shot

# A box 1 x 2 x 3 with one corner pushed in: no mirror plane and no turn
# that gives it back, and a thinnest axis (x) that --up alone must find.
# Wound inward throughout, so that the winding step and --keep-winding
# draw differently.
CORNERS = [(x, y, z) for x in (0, 1) for y in (0, 2) for z in (0, 3)]
CORNERS[7] = (0.6, 1.3, 2.2)
QUADS = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]

# An OBJ file is y-up, so that the defaults show what --up y shows: the
# second case is y up with the other side towards the viewer.
CASES = [
    [],
    ["--up", "y", "--front", "z"],
    ["--up", "z"],
    ["--up", "-x"],
    ["--front", "-x"],
    ["--front", "y"],
    ["--up", "z", "--front", "-y"],
    ["--up", "-y", "--front", "x"],
    ["--keep-winding"],
    ["--up", "-z", "--keep-winding"],
]


def box_obj(path):
    with open(path, "w") as f:
        for c in CORNERS:
            f.write("v %g %g %g\n" % c)
        for a, b, c, d in QUADS:  # outward as listed: written reversed
            f.write("f %d %d %d\nf %d %d %d\n" % (a + 1, c + 1, b + 1, a + 1, d + 1, c + 1))
    return path


def keywords(options):
    """The options as the Python module's keywords."""
    k = {}
    for name, value in zip(options, options[1:] + [None]):
        if name in ("--up", "--front"):
            k[name[2:]] = value
    k["keep_winding"] = "--keep-winding" in options
    return k


def columns(options):
    """The options as the batch's cells: up, front, keep_winding."""
    k = keywords(options)
    return [k.get("up") or "", k.get("front") or "", "1" if k["keep_winding"] else "0"]


@pytest.fixture(scope="module")
def converted(tmp_path_factory, mesh2dat):
    if not mesh2dat:
        pytest.fail("this group needs --mesh2dat")
    folder = tmp_path_factory.mktemp("axes")
    obj = box_obj(str(folder / "box.obj"))
    dats = []
    for i, options in enumerate(CASES):
        dat = str(folder / ("box%d.dat" % i))
        r = subprocess.run([mesh2dat, obj, "--slot", "bunny", "-o", dat] + options, capture_output=True, text=True,
                           timeout=120)
        assert r.returncode == 0, r.stderr
        dats.append(dat)
    return folder, obj, dats


def drawn(picture):
    """The picture holds the mesh: dark lines and the grey body, not a blank."""
    dark = int((picture[:, :, :3].max(axis=2) < 64).sum())
    return dark > 200 and len(np.unique(picture.reshape(-1, picture.shape[2]), axis=0)) > 2


def test_the_dat_draws_as_the_mesh_file_in_finlines_shot(converted, shot, data, tmp_path):
    folder, obj, dats = converted
    pictures = []
    for i, options in enumerate(CASES):
        of_dat, of_obj = str(tmp_path / ("dat%d.png" % i)), str(tmp_path / ("obj%d.png" % i))
        run_shot(shot, ["--data", data, "--model", dats[i], "-o", of_dat])
        run_shot(shot, ["--data", data, "--model", obj, "-o", of_obj] + options)
        a, b = read_png(of_dat), read_png(of_obj)
        assert drawn(b), options
        differ = int((a != b).any(axis=2).sum())
        assert differ == 0, "%s: %d pixels differ" % (options, differ)
        pictures.append(b)
    # The cases are told apart: each turn or winding draws its own picture.
    for i in range(len(CASES)):
        for j in range(i):
            assert not np.array_equal(pictures[i], pictures[j]), (CASES[j], CASES[i])


def test_the_dat_draws_as_the_mesh_file_in_finlines_batch(converted, batch, tmp_path):
    if not batch:
        pytest.fail("this group needs --batch")
    folder, obj, dats = converted
    jobs = str(tmp_path / "jobs.csv")
    with open(jobs, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["mesh", "output", "up", "front", "keep_winding"])
        for i, options in enumerate(CASES):
            w.writerow([dats[i], str(tmp_path / ("dat%d.png" % i)), "", "", "0"])
            w.writerow([obj, str(tmp_path / ("obj%d.png" % i))] + columns(options))
    r = subprocess.run([batch, jobs, "--jobs", "2"], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    for i, options in enumerate(CASES):
        a, b = read_png(str(tmp_path / ("dat%d.png" % i))), read_png(str(tmp_path / ("obj%d.png" % i)))
        assert drawn(b), options
        differ = int((a != b).any(axis=2).sum())
        assert differ == 0, "%s: %d pixels differ" % (options, differ)


def test_the_dat_draws_as_the_mesh_file_in_the_python_module(converted, shot, data, tmp_path):
    folder, obj, dats = converted
    for i, options in enumerate(CASES):
        a = finlines.render(finlines.load(dats[i]))
        b = finlines.render(finlines.load(obj, **keywords(options)))
        assert drawn(b), options
        differ = int((a != b).any(axis=2).sum())
        assert differ == 0, "%s: %d pixels differ" % (options, differ)
    # The module's picture is the shot's, so the three programs agree.
    of_obj = str(tmp_path / "shot.png")
    run_shot(shot, ["--data", data, "--model", obj, "-o", of_obj] + CASES[1])
    assert np.array_equal(read_png(of_obj), finlines.render(finlines.load(obj, **keywords(CASES[1]))))
