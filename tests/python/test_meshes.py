"""Meshes from arrays and files: what is accepted, what is refused and how."""
import os
import subprocess
import types

import numpy as np
import pytest

import finlines
from conftest import run_shot, torus, write_obj

SMALL = dict(size=(120, 90))


def test_arrays_of_any_numeric_dtype_and_mesh_objects_give_one_picture():
    v, t = torus()
    v = np.round(v * 100)  # whole numbers, exact in every dtype below
    reference = finlines.render(finlines.Mesh(v, t), **SMALL)
    assert len(np.unique(reference.reshape(-1, 3), axis=0)) > 2
    forms = [
        (v.astype(np.float32), t.astype(np.int32)),
        (v.astype(np.int32), t.astype(np.uint16)),
        (v.astype(np.int64), t.astype(np.int64)),
        (v.tolist(), t.tolist()),
        (np.asfortranarray(v), t[:, :]),  # not C-ordered
    ]
    for vertices, triangles in forms:
        mesh = finlines.Mesh(vertices, triangles)
        assert np.array_equal(finlines.render(mesh, **SMALL), reference), (type(vertices), np.asarray(vertices).dtype)
    like = types.SimpleNamespace(vertices=v.astype(np.float64), faces=t.astype(np.int64))
    assert np.array_equal(finlines.render(finlines.Mesh(like), **SMALL), reference)
    mesh = finlines.Mesh(v, t)
    assert mesh.vertices.dtype == np.float32 and mesh.vertices.shape == v.shape
    assert mesh.triangles.dtype == np.int32 and np.array_equal(mesh.triangles, t)
    assert np.array_equal(mesh.vertices, v.astype(np.float32))


def test_arrays_are_a_mesh_files_contents(shot, tmp_path):
    # The arrays of a loaded file draw the file's picture, and so do the
    # file's axes given to Mesh.
    v, t = torus()
    path = write_obj(str(tmp_path / "t.obj"), v.astype(np.float32), t)
    loaded = finlines.load(path, up="z", front="x")
    from_arrays = finlines.Mesh(loaded.vertices, loaded.triangles, up="z", front="x")
    run_shot(shot, ["--model", path, "--up", "z", "--front", "x", "--size", "120x90", "-o", str(tmp_path / "s.png")])
    from conftest import read_png
    want = read_png(str(tmp_path / "s.png"))
    assert np.array_equal(finlines.render(loaded, **SMALL), want)
    assert np.array_equal(finlines.render(from_arrays, **SMALL), want)
    assert not np.array_equal(finlines.render(finlines.Mesh(loaded.vertices, loaded.triangles), **SMALL), want)


def test_keep_winding_keeps_an_inward_winding_as_finlines_shot_does(shot, tmp_path):
    # The torus wound inward: turned outward by default, kept so with
    # keep_winding (its back faces shown), from the file and from arrays.
    v, t = torus()
    a, b, c = (v[t[:, k]] for k in range(3))
    volume = np.sum(a * np.cross(b, c))  # negative: the faces point inward
    inward = t if volume < 0 else t[:, ::-1]
    path = write_obj(str(tmp_path / "inward.obj"), v.astype(np.float32), inward)
    from conftest import read_png
    pictures = []
    for keep in (False, True):
        out = str(tmp_path / ("keep.png" if keep else "turned.png"))
        run_shot(shot, ["--model", path, "--size", "120x90", "-o", out] + (["--keep-winding"] if keep else []))
        want = read_png(out)
        assert np.array_equal(finlines.render(finlines.load(path, keep_winding=keep), **SMALL), want), keep
        assert np.array_equal(finlines.render(finlines.Mesh(v, inward, keep_winding=keep), **SMALL), want), keep
        pictures.append(want)
    assert not np.array_equal(pictures[0], pictures[1])


def test_bad_arrays_are_refused_naming_what_is_wrong():
    v, t = torus()
    nan = v.copy()
    nan[5, 1] = np.nan
    inf = v.copy()
    inf[0, 0] = np.inf
    out = t.copy()
    out[7, 2] = len(v)
    negative = t.copy()
    negative[0, 0] = -1
    grid = 300  # 2 * 299 * 299 = 178802 triangles, more than a slot's 140000
    gv = np.array([(i, j, (i * j) % 7) for i in range(grid) for j in range(grid)], np.float32)
    cells = np.array([(i * grid + j) for i in range(grid - 1) for j in range(grid - 1)])
    gt = np.concatenate([np.stack([cells, cells + grid, cells + 1], 1), np.stack([cells + 1, cells + grid, cells + grid + 1], 1)])
    cases = [
        ((nan, t), "vertex 5 has a coordinate that is not a finite number"),
        ((inf, t), "vertex 0 has a coordinate that is not a finite number"),
        ((v, out), "triangle 7 has the index %d, outside the %d vertices" % (len(v), len(v))),
        ((v, negative), "triangle 0 has the index -1"),
        ((v[:, :2], t), r"vertices must be an array of shape \(N, 3\), not \(144, 2\)"),
        ((v, t[:, :2]), r"triangles must be an array of shape \(N, 3\)"),
        ((v.ravel(), t), r"vertices must be an array of shape \(N, 3\), not \(432,\)"),
        ((v, t.astype(np.float64)), "triangles must hold integers, not float64"),
        ((v.astype(str), t), "vertices must hold numbers"),
        ((v, t[:0]), "holds no triangles"),
        ((gv, gt), "178802 triangles are more than a viewer slot holds"),
    ]
    for (vertices, triangles), message in cases:
        with pytest.raises(ValueError, match=message):
            finlines.Mesh(vertices, triangles)
    with pytest.raises(TypeError, match="needs vertices and triangles"):
        finlines.Mesh(v)
    with pytest.raises(ValueError, match="an axis is x, y, z"):
        finlines.Mesh(v, t, up="w")
    with pytest.raises(ValueError, match="different axes"):
        finlines.Mesh(v, t, up="z", front="-z")


def test_a_mesh_above_the_slot_is_reduced_with_decimate():
    grid = 300
    gv = np.array([(i, j, ((i // 10 + j // 10) % 2) * 3) for i in range(grid) for j in range(grid)], np.float32)
    cells = np.array([(i * grid + j) for i in range(grid - 1) for j in range(grid - 1)])
    gt = np.concatenate([np.stack([cells, cells + grid, cells + 1], 1), np.stack([cells + 1, cells + grid, cells + grid + 1], 1)])
    mesh = finlines.Mesh(gv, gt, decimate=True)
    assert mesh.triangles.shape == gt.shape  # as given; the slot holds the reduced one
    assert finlines.render(mesh, **SMALL).min() < 255


def tool_line(shot, path, tmp_path):
    """The line finlines-shot --model prints for a refused file."""
    r = run_shot(shot, ["--model", path, "-o", str(tmp_path / "never.png")], check=False)
    assert r.returncode == 255, r.stdout + r.stderr
    return r.stdout.strip().splitlines()[-1]


def test_files_that_cannot_be_read_raise_the_tools_line(shot, tmp_path):
    header = "property float x\nproperty float y\nproperty float z\n"
    files = {
        "points.ply": ("ply\nformat ascii 1.0\nelement vertex 3\n" + header + "end_header\n0 0 0\n1 0 0\n0 1 0\n",
                       "holds only points (a point cloud), no faces to draw"),
        "billion.ply": ("ply\nformat binary_little_endian 1.0\nelement vertex 1073741824\n" + header +
                        "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + "\0" * 120,
                        "promises 1073741824 vertices, but only 120 bytes follow"),
        "bad.dat": ("12 x\n", ""),
    }
    for name, (text, reason) in files.items():
        path = str(tmp_path / name)
        open(path, "w").write(text)
        with pytest.raises(finlines.MeshFileError) as caught:
            finlines.load(path)
        assert str(caught.value) == tool_line(shot, path, tmp_path)
        assert str(caught.value).startswith(path + ": ") and reason in str(caught.value)
    missing = str(tmp_path / "missing.obj")
    with pytest.raises(FileNotFoundError) as caught:
        finlines.load(missing)
    assert str(caught.value) == tool_line(shot, missing, tmp_path)


def grid_obj(path, n):
    """An n x n grid of bumps: 2 (n - 1)^2 triangles, a few MB of text."""
    with open(path, "w") as f:
        for i in range(n):
            f.write("".join("v %d %d %d\n" % (i, j, (i * j) % 5) for j in range(n)))
        for i in range(n - 1):
            f.write("".join("f %d %d %d\nf %d %d %d\n" % (a, a + n, a + 1, a + 1, a + n, a + n + 1)
                            for a in (i * n + j + 1 for j in range(n - 1))))
    return path


def test_files_are_read_after_drawing_without_touching_the_drawing(tmp_path):
    # Drawing loads the graphics driver into this process (gigabytes of
    # address space); the importer still runs under its own memory limit,
    # forked from the importer process, and the context stays as it is.
    v, t = torus()
    finlines.render(finlines.Mesh(v, t), size=(1000, 800))
    displays = finlines._counts()[3]
    path = str(tmp_path / "sparse.ply")
    with open(path, "wb") as f:
        f.write(b"ply\nformat binary_little_endian 1.0\nelement vertex 1073741824\n"
                b"property float x\nproperty float y\nproperty float z\nend_header\n")
        f.truncate(12 * 1073741824 + 4096)
    if finlines._import_memory_limited():  # not under AddressSanitizer
        with pytest.raises(finlines.MeshFileError, match="the importer needed more than 1024 MB of memory"):
            finlines.load(path)
    # An honest mesh of 80000 triangles after it, through the same importer.
    big = finlines.load(grid_obj(str(tmp_path / "grid.obj"), 201))
    assert big.triangles.shape == (80000, 3)
    finlines.render(big, size=(100, 80))
    assert finlines._counts()[3] == displays, "reading a file restarted the drawing"
