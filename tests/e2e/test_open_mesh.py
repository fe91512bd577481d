#!/usr/bin/env python3
"""End-to-end tests of finlines MESH: the real viewer opens a mesh file
named on its command line, in a folder without any model file, and its
window shows what finlines-shot --model draws for the same file; a file it
cannot use ends it with one line and status 255 before any window opens.
F2 and F3 turn the mesh (and reach no handler without one); a recording
names its mesh, which finlines-shot --replay opens with the recorded axes.

    test_open_mesh.py --finlines PATH --shot PATH [--artifacts DIR] [unittest args]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

FINLINES = SHOT = ARTIFACTS = None
SERVER = None
USAGE = (b"\n\nLeft mouse button for rotation\n\nMiddle mouse button for translation\n"
         b"\nRight mouse button for menu\n\n")


def setUpModule():
    global SERVER
    e2e.require_programs("Xvfb", "xdotool", "xdpyinfo", "xwininfo", "import", "convert", "identify")
    SERVER = e2e.XServer().start()


def tearDownModule():
    if SERVER:
        SERVER.stop()


def ship():
    """A hull 4 long along z with a mast at one end, y up, as points and
    quads."""
    points, quads = [], []

    def box(lo, hi):
        base = len(points)
        for k in range(8):
            points.append((hi[0] if k & 1 else lo[0], hi[1] if k & 2 else lo[1], hi[2] if k & 4 else lo[2]))
        for f in ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)):
            quads.append([base + i for i in f])

    box((-0.5, 0, -2), (0.5, 1, 2))
    box((-0.25, 1, 1.5), (0.25, 3, 2))
    return points, quads


def ship_obj(inward=False):
    points, quads = ship()
    return "".join("v %g %g %g\n" % p for p in points) + \
        "".join("f %s\n" % " ".join(str(i + 1) for i in (q[::-1] if inward else q)) for q in quads)


def ship_stl_z_up():
    """The same ship in an ASCII STL file, z up as STL files are taken."""
    points, quads = ship()
    turned = [(x, -z, y) for x, y, z in points]
    facets = "".join("facet normal 0 0 0\nouter loop\n%sendloop\nendfacet\n"
                     % "".join("vertex %g %g %g\n" % turned[i] for i in tri)
                     for q in quads for tri in ((q[0], q[1], q[2]), (q[0], q[2], q[3])))
    return "solid ship\n" + facets + "endsolid ship\n"


def ship_collada_z_up():
    """The same ship in a Collada file that declares z up."""
    points, quads = ship()
    positions = " ".join("%g %g %g" % (x, -z, y) for x, y, z in points)
    triangles = " ".join("%d %d %d %d %d %d" % (q[0], q[1], q[2], q[0], q[2], q[3]) for q in quads)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
            '<asset><up_axis>Z_UP</up_axis></asset>\n'
            '<library_geometries><geometry id="g"><mesh>\n'
            '<source id="p"><float_array id="a" count="%d">%s</float_array>\n'
            '<technique_common><accessor source="#a" count="%d" stride="3"><param name="X" type="float"/>'
            '<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>\n'
            '<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>\n'
            '<triangles count="%d"><input semantic="VERTEX" source="#v" offset="0"/><p>%s</p></triangles>\n'
            '</mesh></geometry></library_geometries>\n'
            '<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node>'
            '</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene>\n'
            '</COLLADA>\n') % (3 * len(points), positions, len(points), 2 * len(quads), triangles)


class OpenMesh(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="finlines-e2e-open-")
        self.viewer = None

    def tearDown(self):
        if self.viewer:
            self.viewer.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_window_shows_the_mesh_as_finlines_shot_draws_it(self):
        pictures = []
        cases = (("ship.obj", ship_obj(), b"y"), ("ship.dae", ship_collada_z_up(), b"y"),  # assimp turns it
                 ("ship.stl", ship_stl_z_up(), b"z"))
        for name, text, up in cases:
            with self.subTest(mesh=name):
                mesh = os.path.join(self.folder, name)
                with open(mesh, "w") as f:
                    f.write(text)
                self.viewer = e2e.Viewer(FINLINES, self.folder, [name]).start()
                self.viewer.press_enter()
                self.viewer.wait_window()
                self.viewer.wait_for_output(USAGE)
                console = self.viewer.output()
                self.assertRegex(console, re.escape(name.encode()) +
                                 rb" \t: Vertices : 16 \t\| Triangles : 24 \t\| its " + up + rb" is up, "
                                 rb"its x towards the viewer \(side-on\)")
                for model in (b"face.dat", b"venus.dat", b"lrover.dat"):
                    self.assertRegex(console, rb"/data/" + re.escape(model) + rb" \t: Vertices : \d+")
                window = self.viewer.settled_picture()
                expected = e2e.shot(SHOT, self.folder, "--model", mesh, "--frame")
                if window != expected and ARTIFACTS:
                    os.makedirs(ARTIFACTS, exist_ok=True)
                    window.save(os.path.join(ARTIFACTS, "open_mesh_%s_window.png" % name))
                    expected.save(os.path.join(ARTIFACTS, "open_mesh_%s_expected.png" % name))
                self.assertTrue(window == expected, "the window differs from finlines-shot --model in %d pixels"
                                % len(window.differing_pixels(expected)))
                pictures.append(window)
                self.viewer.type("\x1b")
                self.assertEqual(self.viewer.wait_exit(), 0)
                self.viewer.stop()
        # The same ship, y up in one file and z up in the others: the same picture.
        for name, picture in zip(("ship.dae", "ship.stl"), pictures[1:]):
            self.assertTrue(pictures[0] == picture, "%s shows another picture" % name)

    def test_a_point_cloud_ends_with_one_line_and_status_255_before_the_banner(self):
        cloud = os.path.join(self.folder, "cloud.ply")
        with open(cloud, "w") as f:
            f.write("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                    "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n")
        before = e2e.viewer_windows()
        # No Enter is given: a refused mesh costs no keystroke.
        result = subprocess.run([FINLINES, "cloud.ply"], cwd=self.folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 255)
        self.assertEqual(result.stdout, b"cloud.ply: holds only points (a point cloud), no faces to draw\n")
        self.assertEqual(result.stderr, b"")
        self.assertEqual(e2e.viewer_windows() - before, set(), "a window was opened")


def ship_dat():
    """The ship in the model file format, as it is (not turned)."""
    points, quads = ship()
    triangles = [(q[0], q[1], q[2]) for q in quads] + [(q[0], q[2], q[3]) for q in quads]
    return "%d\n%s%d\n%s" % (len(points), "".join("%g %g %g\n" % p for p in points), len(triangles),
                             "".join("%d %d %d\n" % t for t in triangles))


F2, F3 = "F2", "F3"
SPECIAL = {F2: 2, F3: 3}  # GLUT's numbers of the keys


def first_lines(given, path, up, front):
    return "mesh %s\nmesh-file %s\nmesh-options --up %s --front %s\n" % (given, path, up, front)


def printed_axes(console):
    """Every "--up A --front B" line the keys printed, as (A, B)."""
    return re.findall(rb"^--up (\S+) --front (\S+)$", console, re.M)


class TurnMesh(unittest.TestCase):
    """F2 and F3 in the real window, with real key events."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="finlines-e2e-turn-")
        self.viewer = None

    def tearDown(self):
        if self.viewer:
            self.viewer.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def assertSame(self, window, expected, label):
        if window != expected and ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            stem = os.path.join(ARTIFACTS, "turn_mesh_" + re.sub(r"\W+", "_", label))
            window.save(stem + "_window.png")
            expected.save(stem + "_expected.png")
        self.assertTrue(window == expected, "%s: differs in %d pixels" % (label, len(window.differing_pixels(expected))))

    def test_each_key_turns_the_mesh_to_the_axes_it_prints_and_the_recording_replays_it(self):
        name = "my ship.obj"  # a name with a space, as given
        mesh = os.path.join(self.folder, name)
        with open(mesh, "w") as f:
            f.write(ship_obj())
        recording = os.path.join(self.folder, "session.txt")
        self.viewer = e2e.Viewer(FINLINES, self.folder, ["--record", "session.txt", name]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        end = self.viewer.wait_for_output(USAGE)
        picture = self.viewer.settled_picture()
        # From y up and x to the viewer (the console's summary): F2 turns it
        # upside down, F3 then shows its stern (the mast end, -z) ... as
        # the command line's axes show it.
        for key, axes in ((F2, b"--up -y --front x"), (F3, b"--up -y --front -z")):
            e2e.xdotool("key", key)
            end = self.viewer.wait_for_output(axes + b"\n", end)
            picture = self.viewer.settled_picture(unlike=picture)
            up, front = axes.decode().split()[1::2]
            expected = e2e.shot(SHOT, self.folder, "--model", mesh, "--up", up, "--front", front, "--frame")
            self.assertSame(picture, expected, "after %s" % key)
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)
        self.assertEqual(self.viewer.errors(), "")

        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:3], ["mesh my ship.obj", "mesh-file " + mesh, "mesh-options --up y --front x"])
        turns = [l.split()[1] for l in lines if l.startswith("special ")]
        self.assertEqual(turns, ["2", "3"])
        # Replayed without --model: the recorded mesh with the axes it was
        # opened with, then the turns.
        result = subprocess.run([SHOT, "--replay", recording, "-o", os.path.join(self.folder, "replay.png")],
                                cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(printed_axes(result.stdout), [(b"-y", b"x"), (b"-y", b"-z")])
        self.assertSame(e2e.read_picture(os.path.join(self.folder, "replay.png")), picture, "replayed")

    def test_the_wheel_moves_the_mesh_nearer_and_farther_and_the_recording_replays_it(self):
        mesh = os.path.join(self.folder, "ship.obj")
        with open(mesh, "w") as f:
            f.write(ship_obj())
        recording = os.path.join(self.folder, "session.txt")
        self.viewer = e2e.Viewer(FINLINES, self.folder, ["--record", "session.txt", "ship.obj"]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        self.viewer.wait_for_output(USAGE)
        picture = self.viewer.settled_picture()
        self.viewer.pointer_to(320, 240)
        # X's buttons 4 and 5 are the wheel's notches away from and towards
        # the user: three nearer, then one farther, 10 units each.
        for button, panZ in ((4, 10), (4, 20), (4, 30), (5, 20)):
            e2e.xdotool("click", button)
            picture = self.viewer.settled_picture(unlike=picture)
            expected = e2e.shot(SHOT, self.folder, "--model", mesh, "--set", "panZ=%d" % panZ, "--frame")
            self.assertSame(picture, expected, "panZ %d" % panZ)
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)
        result = subprocess.run([SHOT, "--replay", recording, "-o", os.path.join(self.folder, "replay.png")],
                                cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertSame(e2e.read_picture(os.path.join(self.folder, "replay.png")), picture, "the wheel replayed")

    def test_without_a_mesh_the_wheel_turns_nothing(self):
        e2e.write_models(self.folder)
        self.viewer = e2e.Viewer(FINLINES, self.folder, []).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        end = self.viewer.wait_for_output(USAGE)
        before = self.viewer.settled_picture()
        self.viewer.pointer_to(320, 240)
        for button in (4, 4, 5):
            e2e.xdotool("click", button)
        self.viewer.type("z")
        self.viewer.wait_for_output(b"z_near 1.130000\n", end)
        self.assertTrue(self.viewer.settled_picture() == before, "the wheel changed the picture")
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)

    def test_a_kept_winding_is_recorded_and_replayed(self):
        # The ship wound inward: kept so, its back faces show; the recording
        # says so, and its replay keeps the winding too.
        mesh = os.path.join(self.folder, "inward.obj")
        with open(mesh, "w") as f:
            f.write(ship_obj(inward=True))
        recording = os.path.join(self.folder, "session.txt")
        self.viewer = e2e.Viewer(FINLINES, self.folder, ["--keep-winding", "--record", recording, mesh]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        self.viewer.wait_for_output(USAGE)
        picture = self.viewer.settled_picture()
        kept = e2e.shot(SHOT, self.folder, "--model", mesh, "--keep-winding", "--frame")
        turned = e2e.shot(SHOT, self.folder, "--model", mesh, "--frame")
        self.assertSame(picture, kept, "--keep-winding")
        self.assertFalse(kept == turned, "the fixture's winding shows in no pixel")
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)
        with open(recording) as f:
            self.assertEqual(f.read().splitlines()[2], "mesh-options --up y --front x --keep-winding")
        result = subprocess.run([SHOT, "--replay", recording, "-o", os.path.join(self.folder, "replay.png")],
                                cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertSame(e2e.read_picture(os.path.join(self.folder, "replay.png")), picture, "replayed")

    def test_without_a_mesh_the_function_keys_reach_no_handler(self):
        e2e.write_models(self.folder)
        recording = os.path.join(self.folder, "session.txt")
        self.viewer = e2e.Viewer(FINLINES, self.folder, ["--record", recording]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        end = self.viewer.wait_for_output(USAGE)
        before = self.viewer.settled_picture()
        e2e.xdotool("key", F2)
        e2e.xdotool("key", F3)
        # Handled once the echo of z comes: every key before it was too.
        self.viewer.type("z")
        self.viewer.wait_for_output(b"z_near 1.130000\n", end)
        self.assertEqual(self.viewer.output()[end:], b"z_near 1.130000\n")
        self.assertTrue(self.viewer.settled_picture() == before, "F2 or F3 changed the picture")
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)
        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "models bundled")
        self.assertEqual([l for l in lines if l.startswith("special")], [])


class ReplayMesh(unittest.TestCase):
    """finlines-shot --replay of a recording that names its mesh."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="finlines-e2e-replay-mesh-")
        self.ship = self.write("ship.obj", ship_obj())

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def shot(self, *args, status=0):
        out = os.path.join(self.folder, "out.png")
        if os.path.exists(out):
            os.remove(out)
        result = subprocess.run([SHOT] + list(args) + ["-o", out], cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, status, result.stderr)
        return result, (e2e.read_picture(out) if status == 0 else None)

    def test_the_turned_picture_is_the_one_of_the_axes_printed(self):
        dat = self.write("ship.dat", ship_dat())
        cases = [
            # (the mesh, its first axes, the menu values and keys, the axes printed)
            (self.ship, ("y", "x"), [F2], [("-y", "x")]),
            (self.ship, ("y", "x"), [F3], [("y", "z")]),
            (self.ship, ("y", "x"), [F2, F2, F2, F2], [("-y", "x"), ("z", "x"), ("-z", "x"), ("x", "z")]),
            (self.ship, ("y", "x"), [F3, F3, F3, F3], [("y", "z"), ("y", "-x"), ("y", "-z"), ("y", "x")]),
            (self.ship, ("z", "-y"), [8, F3, F2, F3], [("z", "-x"), ("-z", "-x"), ("-z", "-y")]),
            (self.ship, ("-x", "y"), [7, F2, F2, 12, F3], [("y", "x"), ("-y", "x"), ("-y", "-z")]),
            # A model file is shown as it is: z up, -x to the viewer.
            (dat, ("z", "-x"), [F2], [("-z", "-x")]),
        ]
        for mesh, (up, front), steps, printed in cases:
            with self.subTest(mesh=os.path.basename(mesh), axes=(up, front), steps=steps):
                lines = [first_lines(os.path.basename(mesh), mesh, up, front), "reshape 640 480\ndisplay\n"]
                for step in steps:
                    lines.append("special %d 0 0\ndisplay\n" % SPECIAL[step] if step in SPECIAL
                                 else "menu %d\ndisplay\n" % step)
                recording = self.write("turns.txt", "".join(lines))
                result, replayed = self.shot("--replay", recording)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(printed_axes(result.stdout), [(a.encode(), b.encode()) for a, b in printed])
                modes = [str(s) for s in steps if s not in SPECIAL]
                menus = ["--menu", modes[-1]] if modes else []
                last_up, last_front = printed[-1]
                _, expected = self.shot("--model", mesh, "--up", last_up, "--front", last_front, *menus)
                self.assertTrue(replayed == expected, "differs from --up %s --front %s in %d pixels"
                                % (last_up, last_front, len(replayed.differing_pixels(expected))))

    def test_the_models_drawn_against_the_models_recorded(self):
        other = self.write("other.obj", AN_OTHER_OBJ)
        e2e.write_models(self.folder)
        events = "reshape 640 480\ndisplay\nmenu 7\ndisplay\n"
        of_ship = self.write("ship-session.txt", first_lines("ship.obj", self.ship, "y", "x") + events)
        of_turned = self.write("turned-session.txt", first_lines("ship.obj", self.ship, "z", "-y") + events)
        of_models = self.write("models-session.txt", "models bundled\n" + events)
        older = self.write("older-session.txt", events)
        cases = [
            # (arguments, the one warning line or None, the same picture as these arguments)
            (["--replay", of_ship], None, ["--model", self.ship, "--up", "y", "--front", "x", "--menu", "7"]),
            (["--replay", of_ship, "--model", "./ship.obj"], None, ["--model", self.ship, "--menu", "7"]),
            # The recorded mesh itself: its recorded axes, unless --model comes with its own.
            (["--replay", of_turned, "--model", "./ship.obj"], None,
             ["--model", self.ship, "--up", "z", "--front", "-y", "--menu", "7"]),
            (["--replay", of_turned, "--model", "./ship.obj", "--up", "y"], None,
             ["--model", self.ship, "--up", "y", "--menu", "7"]),
            (["--replay", of_ship, "--model", other],
             r"^finlines-shot: --replay .*ship-session\.txt showed the mesh ship\.obj \(.*/ship\.obj\); its events "
             r"are drawn on the mesh .*other\.obj \(.*/other\.obj\)$", ["--model", other, "--menu", "7"]),
            (["--data", ".", "--replay", of_models, "--model", "ship.obj"],
             r"^finlines-shot: --replay .*models-session\.txt showed the bundled models; its events are drawn on "
             r"the mesh ship\.obj \(.*/ship\.obj\)$", ["--model", self.ship, "--menu", "7"]),
            (["--data", ".", "--replay", of_models], None, ["--data", ".", "--menu", "7"]),
            (["--data", ".", "--replay", older, "--model", "ship.obj"], None, ["--model", self.ship, "--menu", "7"]),
            # Two sessions: the first that says what it showed decides.
            (["--data", ".", "--replay", older, "--replay", of_models, "--replay", of_ship],
             r"^finlines-shot: --replay .*ship-session\.txt showed the mesh ship\.obj .*; its events are drawn on "
             r"the bundled models$", ["--data", ".", "--menu", "7"]),
        ]
        for args, warning, same_as in cases:
            with self.subTest(args=args):
                result, replayed = self.shot(*args)
                errors = result.stderr.decode().splitlines()
                if warning:
                    self.assertEqual(len(errors), 1, errors)
                    self.assertRegex(errors[0], warning)
                else:
                    self.assertEqual(errors, [])
                _, expected = self.shot(*same_as)
                self.assertTrue(replayed == expected, "differs in %d pixels" % len(replayed.differing_pixels(expected)))

    def test_a_recorded_mesh_that_is_gone_or_no_mesh_is_refused_with_one_line(self):
        fifo = os.path.join(self.folder, "fifo.obj")
        os.mkfifo(fifo)
        shell = os.path.join(self.folder, "$(touch pwned).obj")
        events = "reshape 640 480\ndisplay\n"
        cases = [
            # (the mesh-file, the status, the stream, the one line)
            (os.path.join(self.folder, "gone.obj"), 255, "stderr",
             r"^finlines-shot: --replay .*session\.txt: its mesh .*/gone\.obj is gone \(No such file or directory\); "
             r"--model MESH draws its events on another$"),
            (shell, 255, "stderr", r"is gone \(No such file or directory\)"),
            # Outside input like any --model name: the guarded importer's verdict.
            ("/dev/zero", 255, "stdout", r"^/dev/zero: "),
            (fifo, 255, "stdout", r"^.*/fifo\.obj: "),
            (self.folder, 255, "stdout", r"^.*finlines-e2e-replay-mesh-\w+: "),
        ]
        for path, status, stream, line in cases:
            with self.subTest(path=path):
                recording = self.write("session.txt", first_lines("m.obj", path, "y", "x") + events)
                result, _ = self.shot("--replay", recording, status=status)
                lines = getattr(result, stream).decode().splitlines()
                lines = [l for l in lines if stream == "stderr" or l.startswith(path)]
                self.assertEqual(len(lines), 1, result)
                self.assertRegex(lines[0], line)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "out.png")))
                self.assertFalse(os.path.exists(os.path.join(self.folder, "pwned")))

    def test_a_recorded_name_reaches_the_console_escaped(self):
        # A name in a recording is outside input: written escaped in the
        # file, it must not reach the terminal as an escape sequence or a
        # forged line, whether the mesh is gone or there.
        forged = "\\x1b]0;PWNED\\x07\\x0afinlines-shot: wrote figure.png"
        real = "ship\x1b]0;PWNED\x07.obj"
        shutil.copy(self.ship, os.path.join(self.folder, real))
        events = "reshape 640 480\ndisplay\n"
        for path, status in (("/nonexistent" + forged, 255),
                             (os.path.join(self.folder, "ship\\x1b]0;PWNED\\x07.obj"), 0)):
            with self.subTest(path=path):
                recording = self.write("session.txt", "mesh m%s.obj\nmesh-file %s\nmesh-options --up y --front x\n%s"
                                       % (forged, path, events))
                result, _ = self.shot("--replay", recording, status=status)
                for stream in (result.stdout, result.stderr):
                    self.assertFalse(any(b < 32 and b not in (9, 10) for b in stream), stream)
                    self.assertNotIn(b"\nfinlines-shot: wrote figure.png", b"\n" + stream)
                if status:
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn(b"\\x1b]0;PWNED\\x07\\x0a", result.stderr)
                else:
                    self.assertIn(b"ship\\x1b]0;PWNED\\x07.obj", result.stdout)

    def test_the_output_is_never_the_recorded_mesh(self):
        recording = self.write("session.txt", first_lines("ship.obj", self.ship, "y", "x") + "display\n")
        result = subprocess.run([SHOT, "--replay", recording, "-o", "ship.obj"], cwd=self.folder,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["finlines-shot: -o and --replay's mesh name the same file, %s: one would be lost" % self.ship])
        with open(self.ship) as f:
            self.assertEqual(f.read(), ship_obj())


AN_OTHER_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"


def main():
    e2e.run_tests(__doc__, globals())


if __name__ == "__main__":
    main()
