"""Pictures that register and the camera written out: every mode of one
view projects alike at any size, the camera's azimuth and elevation keep
the mesh's up vertical on the screen, and the matrices finlines.camera()
gives map the mesh's own vertices onto the drawn pixels."""
import math
import os

import numpy as np
import pytest

import finlines
from conftest import read_png, run_shot, write_obj

SIZES = [(640, 480), (512, 512), (1024, 512), (480, 640), (333, 777)]


def sphere(n=24, centre=(0.0, 0.0, 0.0), radius=1.0):
    """A UV sphere as arrays, its poles along z."""
    vertices = [(0.0, 0.0, 1.0)]
    for i in range(1, n):
        t = math.pi * i / n
        for j in range(2 * n):
            p = math.pi * j / n
            vertices.append((math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)))
    vertices.append((0.0, 0.0, -1.0))
    ring = lambda i, j: 1 + (i - 1) * 2 * n + j % (2 * n)
    triangles = []
    for j in range(2 * n):
        triangles.append((0, ring(1, j), ring(1, j + 1)))
        triangles.append((len(vertices) - 1, ring(n - 1, j + 1), ring(n - 1, j)))
    for i in range(1, n - 1):
        for j in range(2 * n):
            a, b, c, d = ring(i, j), ring(i, j + 1), ring(i + 1, j), ring(i + 1, j + 1)
            triangles += [(a, c, b), (b, c, d)]
    return np.array(vertices) * radius + np.array(centre), np.array(triangles)


def cylinder(n=48, radius=0.5, height=2.0):
    """A closed cylinder as arrays, its axis along z."""
    vertices = []
    for k in range(n):
        a = 2 * math.pi * k / n
        vertices += [(radius * math.cos(a), radius * math.sin(a), -height / 2),
                     (radius * math.cos(a), radius * math.sin(a), height / 2)]
    vertices += [(0, 0, -height / 2), (0, 0, height / 2)]
    bottom, top = 2 * n, 2 * n + 1
    triangles = []
    for k in range(n):
        a, b, c, d = 2 * k, 2 * k + 1, 2 * ((k + 1) % n), 2 * ((k + 1) % n) + 1
        triangles += [(a, c, b), (b, c, d), (bottom, c, a), (top, b, d)]
    return np.array(vertices, float), np.array(triangles)


def ink_box(picture):
    """(left, right, top, bottom) of the pixels that are not background."""
    ys, xs = np.nonzero((picture != 255).any(axis=2))
    assert len(xs), "nothing drawn"
    return xs.min(), xs.max(), ys.min(), ys.max()


def projected(camera, vertices):
    """The window positions (column, row from the top) of the mesh's own
    vertices through the camera's model, view and projection."""
    m = camera["projection"] @ camera["view"] @ camera["model"]
    h = np.c_[vertices, np.ones(len(vertices))] @ m.T
    width, height = camera["size"]
    return (h[:, 0] / h[:, 3] + 1) / 2 * width, (1 - h[:, 1] / h[:, 3]) / 2 * height


@pytest.fixture(scope="module")
def ball():
    return finlines.Mesh(*sphere(), up="z", front="x")


# The default view draws the unit sphere whole where the picture is wider
# than tall; the fit keeps it whole at every size.
VIEWS = [("default", {}, [s for s in SIZES if s[0] >= s[1]]), ("fit", {"fit": True}, SIZES)]


@pytest.mark.parametrize("name,view,sizes", VIEWS, ids=[v[0] for v in VIEWS])
def test_a_sphere_is_round_and_every_mode_registers_at_every_size(ball, name, view, sizes):
    for size in sizes:
        boxes = {mode: ink_box(finlines.render(ball, mode=mode, size=size, **view)) for mode in finlines.modes}
        for mode, (left, right, top, bottom) in boxes.items():
            width, height = right - left + 1, bottom - top + 1
            # Round within a pixel at each side (the silhouette fins round
            # to pixels on their own); Intersect's moving copy widens it.
            if mode != 11:
                assert abs(width - height) <= 2, (name, size, mode, width, height)
        reference = np.array(boxes[9])
        for mode, box in boxes.items():
            # Intersect's second copy stands to the left of the first.
            sides = slice(1, 4) if mode == 11 else slice(0, 4)
            assert np.abs(np.array(box)[sides] - reference[sides]).max() <= 1, (name, size, mode, box, boxes[9])


def test_finlines_shot_draws_its_size_from_the_first_frame(shot, tmp_path, ball):
    # --size before anything is drawn is the drawing area from the start:
    # the mode without a projection of its own (6) registers with the one
    # with its own (7), as render() draws them; one after a frame stays a
    # window's resize and keeps the first projection.
    path = write_obj(str(tmp_path / "ball.obj"), *sphere())
    common = ["--model", path, "--up", "z", "--front", "x"]
    pictures = {}
    for mode in (6, 7):
        out = str(tmp_path / f"m{mode}.png")
        run_shot(shot, common + ["--size", "512x512", "--menu", str(mode), "-o", out])
        pictures[mode] = read_png(out)
        assert np.array_equal(pictures[mode], finlines.render(ball, mode=mode, size=(512, 512))), mode
    assert np.abs(np.array(ink_box(pictures[6])) - ink_box(pictures[7])).max() <= 1
    out = str(tmp_path / "resized.png")
    run_shot(shot, common + ["--menu", "6", "--frame", "--size", "512x512", "-o", out])
    left, right, top, bottom = ink_box(read_png(out))
    assert (bottom - top) - (right - left) > 50, "a resize after a frame keeps the 4:3 projection"


def test_the_camera_keeps_a_vertical_axis_vertical_and_looks_from_above(tmp_path):
    v, t = cylinder()
    mesh = finlines.Mesh(v, t, up="z", front="x")
    axis = np.array([[0, 0, -1.0], [0, 0, 1.0]])
    rim = np.array([[math.cos(a), math.sin(a), 2.0] for a in np.linspace(0, 2 * math.pi, 64, endpoint=False)]) * \
        [0.5, 0.5, 0.5]
    flat = finlines.render(mesh, mode=1, size=(512, 512), elevation=0)
    for azimuth in (0, 45, 90, 200):
        picture, camera = finlines.render(mesh, mode=1, size=(512, 512), azimuth=azimuth, elevation=30,
                                          camera=True)
        assert not np.array_equal(picture, flat)
        # The axis's two ends one above the other, the top higher up.
        x, y = projected(camera, axis)
        assert abs(x[0] - x[1]) < 0.01 and y[1] < y[0], (azimuth, x, y)
        # The outline is symmetric about that vertical line, row by row.
        ink = (picture != 255).any(axis=2)
        rows = [r for r in range(512) if ink[r].any()]
        for r in rows:
            xs = np.nonzero(ink[r])[0]
            assert abs((xs.min() + xs.max() + 1) / 2 - x[0]) <= 1, (azimuth, r, xs.min(), xs.max(), x[0])
        # From above, the top's rim is an ellipse seen from outside: its
        # nearest point lies lower on the screen than the axis's top end.
        rx, ry = projected(camera, rim)
        assert ry.max() - y[1] > 10 and y[1] - ry.min() > 10, (azimuth, ry.min(), y[1], ry.max())
        # And the top, nearer the eye, is drawn wider than the bottom.
        widths = [np.count_nonzero(ink[r]) for r in rows]
        half = len(widths) // 2
        assert max(widths[:half]) > max(widths[half:]) + 4, (azimuth, max(widths[:half]), max(widths[half:]))


# Meshes in their own axes and place, views of each kind: the silhouette's
# box is where the matrices put the vertices.
SHIFTED = (sphere(12, centre=(5.0, -2.0, 30.0), radius=3.0), "y", None)
PLACED = [
    ("default view", sphere(12), "z", "x", {}),
    ("rotX and rotY, 512x512", sphere(12), "z", "x", {"size": (512, 512), "rot": (-60, 30)}),
    ("camera, fit, 333x777", cylinder(), "z", "x", {"size": (333, 777), "azimuth": 20, "elevation": 40, "fit": True}),
    ("camera, panned, its axes chosen", cylinder(), None, None,
     {"size": (600, 400), "azimuth": 200, "elevation": -25, "pan": (20, -10, 30)}),
    ("moved and turned, y up", sphere(12, centre=(5.0, -2.0, 30.0), radius=3.0), "y", "-z",
     {"size": (512, 512), "azimuth": 45, "elevation": 30}),
]


@pytest.mark.parametrize("name,arrays,up,front,view", PLACED, ids=[p[0] for p in PLACED])
def test_the_matrices_put_the_vertices_on_the_drawn_silhouette(name, arrays, up, front, view):
    v, t = arrays
    mesh = finlines.Mesh(v, t, up=up, front=front)
    picture, camera = finlines.render(mesh, mode=1, camera=True, **view)
    for key in ("view", "projection", "model"):
        assert camera[key].shape == (4, 4), key
    again = finlines.camera(mesh, mode=1, **view)
    for key in ("view", "projection", "model"):
        assert np.array_equal(camera[key], again[key]), key
    x, y = projected(camera, v)
    left, right, top, bottom = ink_box(picture)
    # Pixel k covers [k, k + 1): the box's outer edges within a pixel.
    assert abs(left - x.min()) <= 1 and abs(right + 1 - x.max()) <= 1, (name, left, right, x.min(), x.max())
    assert abs(top - y.min()) <= 1 and abs(bottom + 1 - y.max()) <= 1, (name, top, bottom, y.min(), y.max())
    if up is None:
        assert camera["axes_chosen"] and camera["up"] is not None and camera["front"] is not None
    else:
        assert not camera["axes_chosen"] and (camera["up"], camera["front"] or "") == (up, front or camera["front"])


def test_the_camera_at_zero_is_the_default_view_and_rot_keeps_its_meaning(ball):
    # Azimuth 0 and elevation 0 are the default view exactly; rotX/rotY
    # still turn as the viewer does when no camera is asked for.
    assert np.array_equal(finlines.render(ball, azimuth=0, elevation=0), finlines.render(ball))
    v, t = cylinder()
    mesh = finlines.Mesh(v, t, up="z", front="x")
    tilted = finlines.render(mesh, mode=1, size=(512, 512), rot=(0, 90))
    left, right, top, bottom = ink_box(tilted)
    assert (right - left) > 1.5 * (bottom - top), "rotX 0 at rotY 90 lays the cylinder down in the picture's plane"


@pytest.mark.parametrize("keywords,fault", [
    # In Python's words: the keyword, what it must be, what it was.
    ({"azimuth": "north"}, "azimuth must be a finite number of degrees, not 'north'"),
    ({"elevation": float("nan")}, "elevation must be a finite number of degrees"),
    ({"elevation": 1e300}, "elevation must be a finite number of degrees"),
])
def test_bad_angles_are_refused(ball, keywords, fault):
    with pytest.raises(ValueError, match=fault):
        finlines.render(ball, **keywords)
    with pytest.raises(ValueError, match=fault):
        finlines.camera(ball, **keywords)


def test_camera_must_be_a_flag(ball):
    with pytest.raises(TypeError, match="camera must be True or False"):
        finlines.render(ball, camera="yes")


def test_the_batch_writes_the_camera_python_gives(batch, tmp_path):
    # The results' matrices are the ones finlines.camera() gives for the
    # same options, for a camera and for rotX/rotY's view.
    if batch is None:
        pytest.skip("finlines-batch not built")
    import csv
    import subprocess
    v, t = cylinder()
    write_obj(str(tmp_path / "can.obj"), v, t)
    mesh = finlines.Mesh(v, t)
    cases = [{"size": (333, 777), "azimuth": 200, "elevation": 30, "fit": True},
             {"size": (512, 512), "rot": (-60, 45), "pan": (5, 0, -20)}]
    with open(tmp_path / "jobs.csv", "w") as f:
        f.write("mesh,output,size,azimuth,elevation,fit,rotX,rotY,panX,panZ\n")
        for k, c in enumerate(cases):
            rot, pan = c.get("rot", ("", "")), c.get("pan", ("", "", ""))
            f.write(f"can.obj,c{k}.png,{c['size'][0]}x{c['size'][1]},{c.get('azimuth', '')},"
                    f"{c.get('elevation', '')},{1 if c.get('fit') else 0},{rot[0]},{rot[1]},{pan[0]},{pan[2]}\n")
    r = subprocess.run([batch, "jobs.csv"], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    rows = list(csv.DictReader(open(tmp_path / "jobs-results.csv")))
    for c, row in zip(cases, rows):
        camera = finlines.camera(mesh, **c)
        for key in ("view", "projection"):
            written = np.array([float(n) for n in row[key + "_matrix"].split(" ")]).reshape(4, 4)
            assert np.allclose(written, camera[key], rtol=1e-7, atol=1e-6), (c, key, written, camera[key])
