"""finlines.render draws what finlines-shot --model draws, byte for byte."""
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import finlines
from conftest import read_png, run_shot

# (python keywords, the same as finlines-shot options); each case on the
# torus file and on the bundled jeep.
CASES = [
    ({}, []),  # every default, no --size
    (dict(mode=1, size=(160, 120)), ["--size", "160x120", "--menu", "1"]),
    (dict(mode=0, size=(160, 120)), ["--size", "160x120", "--menu", "0"]),
    (dict(mode=2, size=(160, 120), supersample=2), ["--size", "160x120", "--menu", "2", "--supersample", "2"]),
    (dict(mode=3, size=(160, 120)), ["--size", "160x120", "--menu", "3"]),
    (dict(mode=6, size=(160, 120), settings={"charcoalMode": 1}),
     ["--size", "160x120", "--menu", "6", "--set", "charcoalMode=1"]),
    (dict(mode=7, size=(200, 150), rot=(-60, 30.5), pan=(5, -3, -100)),
     ["--size", "200x150", "--menu", "7", "--set", "rotX=-60", "--set", "rotY=30.5",
      "--set", "panX=5", "--set", "panY=-3", "--set", "panZ=-100"]),
    (dict(mode=8, size=(200, 150), settings={"sharpThreshold": 0.3, "lineWidth": 1.5}),
     ["--size", "200x150", "--menu", "8", "--set", "sharpThreshold=0.3", "--set", "lineWidth=1.5"]),
    (dict(mode=9, size=(200, 150), line_art=True, supersample=3),
     ["--size", "200x150", "--menu", "9", "--line-art", "--supersample", "3"]),
    (dict(mode=10, size=(200, 150), settings={"showObject": 0}, colors={"valley": "red", "silhouette": "#00ff00"}),
     ["--size", "200x150", "--menu", "10", "--set", "showObject=0", "--color", "valley=red",
      "--color", "silhouette=#00ff00"]),
    (dict(mode=11, size=(200, 150), transparent=True), ["--size", "200x150", "--menu", "11", "--transparent"]),
    (dict(mode=12, size=(200, 150), transparent=True, supersample=2, line_art=True, colors={"ridge": "#c00000"}),
     ["--size", "200x150", "--menu", "12", "--transparent", "--supersample", "2", "--line-art",
      "--color", "ridge=#c00000"]),
]


@pytest.fixture(scope="module")
def meshes(torus_file, data):
    return {"torus": (finlines.load(torus_file), torus_file),
            "jeep": (finlines.load(os.path.join(data, "lrover.dat")), os.path.join(data, "lrover.dat"))}


@pytest.mark.parametrize("name", ["torus", "jeep"])
def test_render_equals_finlines_shot_over_modes_and_options(meshes, shot, tmp_path, name):
    mesh, path = meshes[name]
    drawn = []
    for i, (keywords, options) in enumerate(CASES):
        expected = str(tmp_path / f"shot-{i}.png")
        run_shot(shot, ["--model", path] + options + ["-o", expected])
        picture = finlines.render(mesh, **keywords)
        want = read_png(expected)
        assert picture.dtype == np.uint8 and picture.shape == want.shape, (keywords, picture.shape)
        assert np.array_equal(picture, want), f"case {i} {keywords}: {np.sum(picture != want)} bytes differ"
        drawn.append(picture)
    # Each picture from a fresh start: a second round in the other order,
    # after all the others' state, draws the same.
    for i in reversed(range(len(CASES))):
        assert np.array_equal(finlines.render(mesh, **CASES[i][0]), drawn[i]), f"case {i} again"
    # Not blank: the lines are there.
    assert len(np.unique(drawn[0].reshape(-1, 3), axis=0)) > 2


def test_save_writes_finlines_shots_files(meshes, shot, tmp_path):
    mesh, path = meshes["torus"]
    options = ["--size", "200x150", "--menu", "9", "--supersample", "2"]
    run_shot(shot, ["--model", path] + options + ["--svg", str(tmp_path / "shot.svg"), "-o", str(tmp_path / "shot.png")])
    finlines.save(tmp_path / "py.png", mesh, mode=9, size=(200, 150), supersample=2, svg=str(tmp_path / "py.svg"))
    assert (tmp_path / "py.png").read_bytes() == (tmp_path / "shot.png").read_bytes()
    assert (tmp_path / "py.svg").read_text() == (tmp_path / "shot.svg").read_text()
    assert finlines.render_svg(mesh, mode=9, size=(200, 150), supersample=2) == (tmp_path / "shot.svg").read_text()
    finlines.save(str(tmp_path / "alone.svg"), mesh, mode=9, size=(200, 150), supersample=2)
    assert (tmp_path / "alone.svg").read_text() == (tmp_path / "shot.svg").read_text()
    assert '<g id="silhouette"' in (tmp_path / "shot.svg").read_text()
    # Transparency at every supersampling, the background's alpha 0 and
    # the drawing's 255 as finlines-shot writes them.
    for supersample in (1, 2):
        options = ["--size", "200x150", "--menu", "9", "--transparent", "--supersample", str(supersample)]
        run_shot(shot, ["--model", path] + options + ["-o", str(tmp_path / "shot-clear.png")])
        finlines.save(tmp_path / "py-clear.png", mesh, mode=9, size=(200, 150), transparent=True,
                      supersample=supersample)
        assert (tmp_path / "py-clear.png").read_bytes() == (tmp_path / "shot-clear.png").read_bytes(), supersample
        assert {0, 255} <= set(np.unique(read_png(str(tmp_path / "py-clear.png"))[:, :, 3])), supersample


def test_save_refuses_a_folder_and_leaves_nothing(meshes, tmp_path):
    mesh, _ = meshes["torus"]
    (tmp_path / "folder.png").mkdir()
    with pytest.raises(OSError, match="cannot write .*folder.png"):
        finlines.save(tmp_path / "folder.png", mesh, size=(40, 30))
    with pytest.raises(OSError, match="cannot write"):
        finlines.save(tmp_path / "missing" / "x.png", mesh, size=(40, 30))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder.png"]


def test_keywords_come_from_the_option_table(meshes):
    mesh, _ = meshes["torus"]
    with pytest.raises(TypeError, match="unexpected keyword argument 'line_artt'"):
        finlines.render(mesh, line_artt=True)
    with pytest.raises(TypeError, match="'svg'"):
        finlines.render(mesh, svg="x.svg")
    refusals = [
        (dict(mode=4), "mode 4 is not a display mode"),
        (dict(supersample=9), "supersample must be a whole number from 1 to 8, not '9'"),
        (dict(size=(0, 10)), "at least one pixel"),
        (dict(size=(10,)), "size must be (width, height)"),
        (dict(colors={"nothing": "red"}), "unknown kind 'nothing'"),
        (dict(colors={"ridge": "purple"}), "unknown colour 'purple'"),
        (dict(settings={"bogus": 1}), "unknown variable 'bogus'"),
        (dict(settings={"lineWidth": "wide"}), "'wide' is not a finite number"),
        (dict(rot=(1, 2, 3)), "rot must be (rotX, rotY)"),
        (dict(size=(100000, 100)), "more than this OpenGL driver draws"),
    ]
    for keywords, message in refusals:
        with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
            finlines.render(mesh, **keywords)
    for word in ("size", "supersample", "line_art", "colors", "transparent", "settings", "rot", "pan", "mode"):
        assert word in finlines.render.__doc__, word
    assert "svg" in finlines.save.__doc__
    assert finlines.modes[9] == "Sil and Ridges" and 4 not in finlines.modes
    assert finlines.__version__.count(".") == 2


# A picture drawn in a fresh process, then again after each of sixteen
# others of every kind (modes, sizes, views, options, three meshes, a traced
# one): nothing any of them leaves (GL state, the viewer's variables, the
# palette, the slot, the buffer's size) may reach it. Each state a mode
# leaves is the next one's to override, so the first picture follows every
# other in turn.
LEAK_SCRIPT = r"""
import os, sys
import numpy as np
import finlines
sys.path.insert(0, {tests!r})
from conftest import torus
meshes = [finlines.load({torus_file!r}), finlines.load(os.path.join({data!r}, "lrover.dat")),
          finlines.Mesh(*torus(12, 4, 2.0, 1.0, 0.3))]
first_mesh, first = {first!r}
OTHERS = [
    (1, dict(mode=10, size=(200, 150), settings={{"showObject": 0}}, colors={{"valley": "red", "silhouette": "#00ff00"}})),
    (0, dict(mode=7, size=(90, 200), rot=(-60, 30.5), pan=(5, -3, -100))),
    (2, dict(mode=12, size=(150, 150), transparent=True, supersample=3, line_art=True)),
    (0, dict(mode=2, size=(160, 120), settings={{"lineWidth": 3}})),
    (1, dict(mode=3, size=(61, 47))),
    (0, dict(mode=6, settings={{"charcoalMode": 1, "scaleT": 2.5}})),
    (2, dict(mode=8, size=(200, 150), settings={{"sharpThreshold": 0.3, "lineWidth": 1.5, "withRidges": 1}})),
    (0, dict(mode=11, size=(120, 90), settings={{"intersectOffset": -40, "offsetUnits": 30}})),
    (1, dict(mode=9, size=(300, 200), line_art=True, colors={{"ridge": "#c00000"}}, rot=(10, 200))),
    (0, dict(mode=1, size=(33, 21), supersample=4, pan=(200, 0, 300))),
    (2, dict(mode=10, size=(140, 100), settings={{"displayMode": 7}})),
    (0, dict(mode=0, size=(100, 100), colors={{"object": "red"}}, settings={{"showObject": 0}})),
    (1, dict(mode=12, size=(128, 96), supersample=2)),
    (0, dict(mode=10, size=(160, 120), transparent=True)),
    (2, dict(mode=7, size=(50, 400), settings={{"z_near": 5}})),
]
def draw(mesh, keywords):
    return finlines.render(meshes[mesh], **keywords).tobytes()
def traced():
    finlines.render_svg(meshes[1], mode=11, size=(80, 60), supersample=2)
before = draw(first_mesh, first)
others = [lambda m=m, k=k: draw(m, k) for m, k in OTHERS] + [traced]
for n, other in enumerate(others, 1):
    other()
    after = draw(first_mesh, first)
    if after != before:
        print(n, sum(a != b for a, b in zip(before, after)))
        break
else:
    print(len(others), 0)
"""


@pytest.mark.parametrize("first", [
    (0, dict(mode=0, size=(160, 120))),  # ties in depth: the depth function another mode left would show
    (1, dict()),  # every default
    (1, dict(mode=9, size=(200, 150), supersample=2, transparent=True)),  # the RGBA context
], ids=["mode0", "defaults", "transparent"])
def test_a_picture_depends_on_its_arguments_alone(torus_file, data, first):
    script = LEAK_SCRIPT.format(tests=os.path.dirname(__file__), torus_file=torus_file, data=data, first=first)
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=240)
    assert r.returncode == 0, r.stderr
    after, bytes_differ = map(int, r.stdout.split())
    assert (after, bytes_differ) == (16, 0), f"{bytes_differ} bytes differ after the other picture {after}"


def test_finlines_shots_help_gives_every_figure_option_as_the_option_table_does(shot):
    # The module's keyword help and finlines-shot's --help come from one
    # table: each figure option there with the same help, default and
    # names; --size and --set are finlines-shot's events, listed as such.
    help_text = run_shot(shot, ["--help"]).stdout
    words = " ".join(help_text.split())
    figures = " ".join(help_text.split("Figures (the final frame only):")[1].split())
    rows = re.findall(r"^    \w+: (.*), default (.*?): (.*) \(finlines-shot (--[a-z-]+)\)\n(?:        (.*)\n)?",
                      finlines.save.__doc__, re.M)
    assert len(rows) >= 7, finlines.save.__doc__
    for form, fallback, help_line, name, names in rows:
        if name in ("--size", "--set"):
            assert re.search(r"^  %s \S+ +\S" % name, help_text, re.M), name
            continue
        value = "" if form == "True or False" else " " + form.replace("a dict {", "").replace(": ", "=").rstrip("}")
        if value == " (width, height)":
            value = " WxH"
        assert f"{name}{value} {help_line} (default {fallback})" in figures, name
        assert " ".join(names.split()) in figures, name
    assert words.startswith("usage: finlines-shot ") and "Exit status:" in words
