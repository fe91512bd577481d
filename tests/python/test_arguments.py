"""The module as a new user and a careless or hostile one calls it: values
as Python has them (arrays, NumPy scalars, mode names, other libraries'
meshes), refusals in Python's words, files that save() must not write,
and load() under a big process and under Ctrl-C."""
import os
import signal
import subprocess
import sys
import threading
import time
import types

import numpy as np
import pytest

import finlines
from conftest import read_png, run_shot, torus, write_obj

# Big enough for whole lines on the coarse torus, from above its rim.
SMALL = dict(size=(320, 240), rot=(-60, 30))


@pytest.fixture(scope="module")
def mesh():
    return finlines.Mesh(*torus())


def test_values_as_python_has_them_draw_the_same_picture(mesh):
    # Each call beside the one with plain ints and tuples it stands for.
    cases = [
        (dict(size=np.array([120, 90])), dict(size=(120, 90))),
        (dict(size=[np.int32(120), np.uint16(90)]), dict(size=(120, 90))),
        (dict(mode="silhouettes", **SMALL), dict(mode=6, **SMALL)),
        (dict(mode="SIL, RIDGES AND VALLEY", **SMALL), dict(mode=10, **SMALL)),
        (dict(mode=np.int64(7), **SMALL), dict(mode=7, **SMALL)),
        (dict(rot=np.array([-50.0, 30.5]), pan=[5, -3, -100], size=[320, 240]),
         dict(rot=(-50, 30.5), pan=(5, -3, -100), size=(320, 240))),
        (dict(mode="Sil and Ridges"), dict()),  # every default
        (dict(line_art=np.True_, supersample=np.int64(2), **SMALL), dict(line_art=True, supersample=2, **SMALL)),
        (dict(settings={"showObject": False, "lineWidth": np.float32(1.5)}, **SMALL),
         dict(settings={"showObject": 0, "lineWidth": 1.5}, **SMALL)),
    ]
    for given, plain in cases:
        want = finlines.render(mesh, **plain)
        assert np.array_equal(finlines.render(mesh, **given), want), given
    # The names are the menu's, from the same table as finlines.modes; the
    # modes' pictures differ, so that a name taken for another mode shows.
    pictures = []
    for number, label in finlines.modes.items():
        picture = finlines.render(mesh, mode=number, **SMALL)
        assert np.array_equal(finlines.render(mesh, mode=label.lower(), **SMALL), picture), label
        pictures.append(picture.tobytes())
    assert len(set(pictures)) >= 8


def test_help_of_the_programs_lists_the_modes_of_finlines_modes(shot, batch):
    # finlines.modes comes from the mode table: each program's list of the
    # modes in --help must be the same, number and name.
    want = [(str(n), label) for n, label in finlines.modes.items()]
    helps = {"finlines-shot": run_shot(shot, ["--help"]).stdout}
    if batch:
        helps["finlines-batch"] = subprocess.run([batch, "--help"], capture_output=True, text=True, timeout=60).stdout
    for program, text in helps.items():
        listed = [tuple(line.split(None, 1)) for line in text.splitlines()
                  if line.strip()[:2].strip().isdigit() and line.strip().split(None, 1)[1:] and
                  line.strip().split(None, 1)[1] in finlines.modes.values()]
        assert listed == want, program


class LikeTrimesh:
    def __init__(self, v, t):
        self.vertices, self.faces = v, t


class Vectors:
    """A stand-in for Open3D's Vector3dVector: an array through __array__."""

    def __init__(self, rows):
        self.rows = rows

    def __array__(self, dtype=None, copy=None):
        return np.asarray(self.rows, dtype=dtype)

    def __len__(self):
        return len(self.rows)


class LikeOpen3d:
    def __init__(self, v, t):
        self.vertices, self.triangles = Vectors(v), Vectors(t)


def test_meshes_of_other_libraries_are_taken_as_they_come():
    v, t = torus()
    want = finlines.render(finlines.Mesh(v, t), **SMALL)
    for other in (LikeTrimesh(v, t), LikeOpen3d(v, t), types.SimpleNamespace(vertices=v.tolist(), triangles=t.tolist())):
        assert np.array_equal(finlines.render(finlines.Mesh(other), **SMALL), want), type(other)
    with pytest.raises(TypeError, match=r"an object with .vertices and .faces \(or .triangles\), not <object"):
        finlines.Mesh(object())


def refused(call):
    try:
        call()
    except (ValueError, TypeError) as e:
        return type(e), str(e)
    return None, "accepted"


def test_refusals_name_the_keyword_what_it_must_be_and_what_it_was(mesh, tmp_path):
    cases = [
        (dict(size=(10,)), ValueError, r"^size must be \(width, height\), two whole numbers .*, not \(10,\)$"),
        (dict(size=np.array([[320, 240]])), ValueError, r"^size must be \(width, height\).*not array\(\[\[320, 240\]\]\)$"),
        (dict(size=(320.5, 240)), ValueError, r"^size must be \(width, height\).*not \(320.5, 240\)$"),
        (dict(size=(0, 10)), ValueError, r"^size .*at least one pixel each way, not \(0, 10\)$"),
        (dict(size=(2 ** 31, 10)), ValueError, r"^size must be .*up to 2147483647"),
        (dict(size="640x480"), ValueError, r"^size must be \(width, height\).*not '640x480'$"),
        (dict(mode="Silhouettez"), ValueError, r"^mode 'Silhouettez' is not the name of a display mode \(finlines.modes: 0 Object"),
        (dict(mode=4), ValueError, r"^mode 4 is not a display mode \(finlines.modes: .*6 Silhouettes"),
        (dict(mode=2 ** 40), ValueError, r"^mode 1099511627776 is not a display mode"),
        (dict(mode=True), TypeError, r"^mode must be a display mode's number or name \(finlines.modes\), not True$"),
        (dict(mode=9.0), TypeError, r"^mode must be .*, not 9.0$"),
        (dict(supersample=9), ValueError, r"^supersample must be a whole number from 1 to 8, not '9'$"),
        (dict(supersample=[2]), TypeError, r"^supersample must be a number or a text, not \[2\]$"),
        (dict(rot=5), ValueError, r"^rot must be \(rotX, rotY\), two numbers of degrees, not 5$"),
        (dict(rot=(1, 2, 3)), ValueError, r"^rot must be \(rotX, rotY\).*not \(1, 2, 3\)$"),
        (dict(pan=("a", 1, 2)), ValueError, r"^pan must be \(panX, panY, panZ\).*not \('a', 1, 2\)$"),
        (dict(rot=(float("nan"), 0)), ValueError, r"^rot: rotX: 'nan' is not a finite number"),
        (dict(line_art="yes"), TypeError, r"^line_art must be True or False, not 'yes'$"),
        (dict(line_art=2), TypeError, r"^line_art must be True or False, not 2$"),
        (dict(colors="ridge=red"), TypeError, r"^colors must be a dict of KIND=COLOUR, not 'ridge=red'$"),
        (dict(colors={"ridge": "purple"}), ValueError, r"^colors: ridge: unknown colour 'purple'"),
        (dict(settings={"bogus": 1}), ValueError, r"^settings: unknown variable 'bogus' \(known: rotY"),
        (dict(line_artt=True), TypeError, r"^unexpected keyword argument 'line_artt'$"),
    ]
    # The slot a picture is drawn in is its own: another would be blank.
    cases += [(dict(settings={"currentModel": slot}), ValueError,
               r"^settings: currentModel cannot be set: each picture draws its own mesh$") for slot in (0, 1, 2, 3)]
    for keywords, kind, message in cases:
        got_kind, got = refused(lambda: finlines.render(mesh, **keywords))
        assert got_kind is kind and __import__("re").search(message, got), (keywords, got_kind, got)
    # Paths: a NUL would cut the name short where the system reads it.
    write_obj(str(tmp_path / "a.obj"), *torus())
    for call, message in [
        (lambda: finlines.load(str(tmp_path / "a.obj") + "\0x"), r"^path must not hold a NUL character: '.*a.obj\\x00x'$"),
        (lambda: finlines.load(os.fsencode(str(tmp_path / "a.obj")) + b"\0"), r"^path must not hold a NUL character: b'"),
        (lambda: finlines.save(str(tmp_path / "b.png") + "\0.png", mesh), r"^path must not hold a NUL character"),
        (lambda: finlines.save(tmp_path / "c.png", mesh, svg="c.svg\0x"), r"^svg must not hold a NUL character"),
    ]:
        got_kind, got = refused(call)
        assert got_kind is ValueError and __import__("re").search(message, got), (message, got)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.obj"]
    # The byte path itself is a path like any other.
    assert finlines.load(os.fsencode(str(tmp_path / "a.obj"))).triangles.shape == (288, 3)


def test_arrays_meet_the_limits_of_a_mesh_file(shot, tmp_path):
    # The same coordinates in an OBJ and in arrays: refused alike, or
    # taken alike (a coordinate below the 32-bit numbers is 0 in both).
    tiny = 5e-324
    cases = [
        ([[0, 0, 0], [1e300, 0, 0], [0, 1e300, 0]], "vertex 1 has a coordinate beyond the 32-bit numbers of a mesh file (1e+300)",
         "vertex 1 has a coordinate that is not a finite number"),
        ([[0, 0, 0], [-3.5e38, 1, 0], [0, 1, 1]], "vertex 1 has a coordinate beyond the 32-bit numbers of a mesh file (-3.5e+38)",
         "vertex 1 has a coordinate that is not a finite number"),
        ([[0, 0, 0], [tiny, 0, 0], [0, tiny, 0]], "has no extent to scale: all its vertices are at one point", None),
    ]
    for vertices, message, file_message in cases:
        path = str(tmp_path / "c.obj")
        with open(path, "w") as f:
            f.write("".join("v %r %r %r\n" % tuple(v) for v in vertices) + "f 1 2 3\n")
        with pytest.raises(finlines.MeshFileError) as from_file:
            finlines.load(path)
        assert str(from_file.value) == path + ": " + (file_message or message)
        with pytest.raises(ValueError) as from_arrays:
            finlines.Mesh(np.array(vertices, np.float64), [[0, 1, 2]])
        assert str(from_arrays.value) == message
    # 3e38 is a 32-bit number: the arrays draw what the file draws.
    vertices = np.array([[0, 0, 0], [3e38, 0, 0], [0, 3e38, 0], [0, 0, 3e38]])
    triangles = [[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]]
    path = write_obj(str(tmp_path / "huge.obj"), vertices, triangles)
    run_shot(shot, ["--model", path, "--size", "320x240", "--set", "rotX=-60", "--set", "rotY=30",
                    "-o", str(tmp_path / "huge.png")])
    assert np.array_equal(finlines.render(finlines.Mesh(vertices, triangles), **SMALL), read_png(str(tmp_path / "huge.png")))
    # Indices in their own type: 2^63 as uint64 is no negative number.
    for dtype, index, shown in [(np.uint64, 2 ** 63, "9223372036854775808"), (np.uint64, 2 ** 64 - 1, "18446744073709551615"),
                                (np.int64, -2 ** 63, "-9223372036854775808"), (np.uint32, 4, "4")]:
        with pytest.raises(ValueError, match="^triangle 1 has the index %s, outside the 4 vertices$" % shown):
            finlines.Mesh(vertices, np.array([[0, 1, 2], [0, 1, index]], dtype))


def test_save_refuses_what_it_would_write_wrong_before_writing_anything(mesh, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # "./x.svg" and "x.svg" are one file
    v, t = torus()
    obj = write_obj(str(tmp_path / "torus.obj"), v, t)
    loaded = finlines.load(obj)
    os.symlink("torus.obj", tmp_path / "view.png")
    os.link(obj, tmp_path / "hard.png")
    (tmp_path / "old.png").write_bytes(b"kept")
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    cases = [
        ("x.jpg", mesh, {}, r"^save writes a .png or an .svg file \(in any case\), not '.*x.jpg'$"),
        ("x.png.gz", mesh, {}, r"^save writes a .png or an .svg file"),
        ("x.svg", mesh, dict(svg="./x.svg"), r"^path and svg name the same file, .*x.svg: one would be lost$"),
        ("old.png", mesh, dict(svg="old.png"), r"^path and svg name the same file, .*old.png: one would be lost$"),
        ("y.png", mesh, dict(svg="y.png"), r"^path and svg name the same file"),
        ("a.svg", mesh, dict(svg="b.svg"), r"^path '.*a.svg' is an SVG already"),
        ("a.png", mesh, dict(svg="b.txt"), r"^svg must name an .svg file \(in any case\), not '.*b.txt'$"),
        ("view.png", loaded, {}, r"^.*view.png is .*torus.obj, the file the mesh was read from"),
        ("hard.png", loaded, {}, r"^.*hard.png is .*torus.obj, the file the mesh was read from"),
        ("fine.png", loaded, dict(svg="view.png"), r"^svg must name an .svg file"),
    ]
    for name, which, keywords, message in cases:
        with pytest.raises(ValueError, match=message):
            finlines.save(name, which, size=(40, 30), **keywords)
        assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before, name
    os.symlink("torus.obj", tmp_path / "view.svg")
    with pytest.raises(ValueError, match="the file the mesh was read from"):
        finlines.save(tmp_path / "fine.png", loaded, size=(40, 30), svg=str(tmp_path / "view.svg"))
    # The extension in any case: an SVG in UP.SVG, a PNG in UP.PNG.
    finlines.save(tmp_path / "UP.SVG", mesh, size=(40, 30))
    finlines.save(tmp_path / "UP.PNG", mesh, size=(40, 30), svg=str(tmp_path / "Beside.Svg"))
    assert (tmp_path / "UP.SVG").read_text() == finlines.render_svg(mesh, size=(40, 30))
    assert (tmp_path / "Beside.Svg").read_text() == finlines.render_svg(mesh, size=(40, 30))
    assert np.array_equal(read_png(str(tmp_path / "UP.PNG")), finlines.render(mesh, size=(40, 30)))
    # The mesh's file is still the mesh.
    assert finlines.load(obj).triangles.shape == loaded.triangles.shape


BIG_PROCESS = r"""
import mmap, sys
held = mmap.mmap(-1, 1200 << 20)  # address space, untouched
import finlines
mesh = finlines.load(sys.argv[1])
print(mesh.triangles.shape[0])
"""


def test_a_small_file_loads_whatever_the_interpreter_holds(torus_file):
    # The importer is forked from this process; what the interpreter had
    # mapped before is not the reading's to count against its limit.
    r = subprocess.run([sys.executable, "-c", BIG_PROCESS, torus_file], capture_output=True, text=True, timeout=120)
    assert (r.returncode, r.stdout.strip(), r.stderr) == (0, "288", "")


def test_the_module_prints_nothing_of_its_own(torus_file, tmp_path):
    # Quiet as a library: no driver report, no viewer's mouse lines, on
    # either stream (the C level's, which capsys would not see).
    script = ("import finlines; m = finlines.load(%r); finlines.render(m, size=(40, 30)); "
              "finlines.save(%r, m, size=(40, 30)); finlines.render_svg(m, size=(40, 30))"
              % (torus_file, str(tmp_path / "q.png")))
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (r.returncode, r.stdout, r.stderr) == (0, "", "")
    # Asked for, the driver's report as finlines-shot --verbose prints it,
    # once for the process.
    r = subprocess.run([sys.executable, "-c", "import finlines; finlines.verbose = True; " + script],
                       capture_output=True, text=True, timeout=120)
    assert (r.returncode, r.stderr) == (0, "")
    assert r.stdout.count("--Your graphics support--") == 1 and "Stencil bits: 8" in r.stdout, r.stdout


def test_the_batch_prints_the_driver_report_only_with_verbose(batch, torus_file, tmp_path):
    if not batch:
        pytest.skip("finlines-batch not built")
    meshes = tmp_path / "meshes"
    meshes.mkdir()
    os.symlink(torus_file, meshes / "torus.obj")
    outputs = {}
    for verbose in (False, True):
        out = tmp_path / ("verbose" if verbose else "quiet")
        r = subprocess.run([batch, "--meshes", str(meshes), "--out", str(out), "--size", "40x30", "--modes", "7,9"] +
                           (["--verbose"] if verbose else []), capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, r.stdout + r.stderr
        outputs[verbose] = r.stdout
    assert "graphics support" not in outputs[False] and "mouse button" not in outputs[False], outputs[False]
    assert outputs[True].count("--Your graphics support--") == 1 and "Stencil bits: " in outputs[True]
    assert outputs[True].endswith(outputs[False].replace("quiet", "verbose")), outputs


def write_ply(path, vertices, triangles):
    faces = np.zeros(len(triangles), dtype=[("n", "u1"), ("i", "<i4", 3)])
    faces["n"], faces["i"] = 3, triangles
    with open(path, "wb") as f:
        f.write(b"ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                b"property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
                % (len(vertices), len(triangles)))
        f.write(vertices.astype("<f4").tobytes())
        f.write(faces.tobytes())
    return path


def bumps_ply(path, side):
    """A side x side grid of bumps, 2 (side - 1)^2 triangles: read in a
    moment, simplified for seconds."""
    i, j = np.meshgrid(np.arange(side), np.arange(side), indexing="ij")
    vertices = np.stack([i.ravel(), j.ravel(), ((i * j) % 7).ravel()], 1)
    cells = (np.arange(side - 1)[:, None] * side + np.arange(side - 1)[None, :]).ravel()
    return write_ply(path, vertices, np.concatenate([np.stack([cells, cells + side, cells + 1], 1),
                                                     np.stack([cells + 1, cells + side, cells + side + 1], 1)]))


def line_ply(path, n):
    """n triangles along a line: read for seconds, then refused at once
    (none has an area)."""
    vertices = np.zeros((n + 2, 3))
    vertices[:, 0] = np.arange(n + 2)
    return write_ply(path, vertices, np.stack([np.arange(n), np.arange(n) + 1, np.arange(n) + 2], 1))


def load_seconds(path):
    started = time.monotonic()
    try:
        finlines.load(path)
    except finlines.MeshFileError:
        pass
    return time.monotonic() - started


@pytest.mark.parametrize("phase", ["reading", "simplifying"])
def test_ctrl_c_during_load_ends_it_at_once(tmp_path, torus_file, phase):
    # Reading: the importer's processes, ended from here; simplifying: in
    # this process, between two steps of the simplification.
    if phase == "reading":
        path = line_ply(str(tmp_path / "line.ply"), 3900000)
    else:
        path = bumps_ply(str(tmp_path / "bumps.ply"), 1001)  # 2000000 triangles
    whole = load_seconds(path)
    # Ctrl-C a quarter of the way through, from a timer thread as a user's
    # key would come while the main thread waits.
    timer = threading.Timer(whole / 4, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            finlines.load(path)
        interrupted = time.monotonic() - started
    finally:
        timer.cancel()
    # A generous bound: half of the whole load, which it would take if the
    # interrupt were seen only at its end.
    assert interrupted < whole / 2, (interrupted, whole)
    # The importer goes on serving.
    assert finlines.load(torus_file).triangles.shape == (288, 3)
