#!/usr/bin/env python3
"""End-to-end tests of finlines MESH: the real viewer opens a mesh file
named on its command line, in a folder without any model file, and its
window shows what finlines-shot --model draws for the same file; a file it
cannot use ends it with one line and status 255 before any window opens.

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


def ship_obj():
    points, quads = ship()
    return "".join("v %g %g %g\n" % p for p in points) + \
        "".join("f %s\n" % " ".join(str(i + 1) for i in q) for q in quads)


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
        for name, text in (("ship.obj", ship_obj()), ("ship.dae", ship_collada_z_up())):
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
                                 rb" \t: Vertices : 16 \t\| Triangles : 24 \t\| its y is up, "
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
        # The same ship, y up in one file and z up in the other: the same picture.
        self.assertTrue(pictures[0] == pictures[1], "the z-up file shows another picture")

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


def main():
    e2e.run_tests(__doc__, globals())


if __name__ == "__main__":
    main()
