#!/usr/bin/env python3
"""finlines-shot as a maker of figures: supersampling, the palette, line
art, transparency, SVG, and what happens when the command line or an
output is wrong. Run on the bundled models (data/) and on small fixtures.

Needs ImageMagick (convert, identify) and librsvg's rsvg-convert.
"""
import argparse
import hashlib
import os
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_support as e2e  # noqa: E402

SHOT = DATA = ARTIFACTS = None

YELLOW, WHITE, BLACK = (255, 255, 0), (255, 255, 255), (0, 0, 0)
RIDGE_GREY, DARK_BLUE, BLUE = (51, 51, 51), (0, 0, 51), (0, 0, 255)
SVG_NS = "{http://www.w3.org/2000/svg}"


def run_shot(args, folder=None, cwd=None, preexec=None, user=None):
    command = [SHOT, "--data", folder or DATA] + [str(a) for a in args]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=120, cwd=cwd, preexec_fn=preexec, user=user)


def picture(path):
    return e2e.read_picture(path)


def rgba(path):
    """(width, height, bytes) of an RGBA file, 4 bytes per pixel."""
    size = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                          check=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], stdout=subprocess.PIPE,
                          check=True).stdout
    return int(size[0]), int(size[1]), data


def png_size(path):
    """Width and height from the PNG header (ImageMagick's policy refuses
    pictures wider than 16000 pixels)."""
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24])


def channels(path):
    return int(subprocess.run(["identify", "-format", "%[channels]", path], stdout=subprocess.PIPE,
                              check=True, text=True).stdout.startswith("srgba")) + 3


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="finlines-figures-")
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def shot(self, name, *args, folder=None):
        out = self.path(name)
        result = run_shot(list(args) + ["-o", out], folder)
        self.assertEqual(result.returncode, 0, "finlines-shot %s: %s" % (" ".join(args), result.stderr))
        return out

    def save(self, path, label):
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            target = os.path.join(ARTIFACTS, re.sub(r"\W+", "_", self.id() + "_" + label))
            subprocess.run(["cp", path, target + os.path.splitext(path)[1]])


# --- failures ---------------------------------------------------------------

def snapshot(folder):
    """Every entry under `folder`: a link's target, a file's digest, or a
    folder, so that a test can tell nothing was replaced or left behind."""
    entries = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                entries[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                entries[key] = ("folder",)
            else:
                with open(path, "rb") as f:
                    entries[key] = ("file", hashlib.sha256(f.read()).hexdigest()[:16])
    return entries


def write_tetrahedron(path):
    with open(path, "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n")


class Failures(Scratch):
    def assertRefused(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertRegex(lines[0], "^finlines-shot: .*" + message)

    def assertNothingLeft(self, allowed=()):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(allowed))

    def empty_folder(self):
        """Each case of a table starts afresh, whatever the one before left."""
        for name in os.listdir(self.dir):
            path = self.path(name)
            if os.path.isdir(path) and not os.path.islink(path):
                subprocess.run(["rm", "-rf", path], check=True)
            else:
                os.remove(path)

    def test_help_and_version_go_to_standard_output_with_status_0(self):
        for option, pattern in (("--help", r"^usage: finlines-shot .*--version.*Exit status"),
                                ("--version", r"^finlines-shot \d+\.\d+\.\d+( \(git [^)]+\))?\n$")):
            with self.subTest(option=option):
                result = subprocess.run([SHOT, option], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, timeout=20)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertRegex(result.stdout, re.compile(pattern, re.S))

    def test_bad_command_lines_exit_2_naming_the_problem_and_write_nothing(self):
        recordings = tempfile.TemporaryDirectory()
        self.addCleanup(recordings.cleanup)

        def recording(name, text):
            path = os.path.join(recordings.name, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        bad_line = recording("bad.txt", "reshape 640 480\ndisplay\nkey 300 0 0\ndisplay\n")
        no_frame = recording("no-frame.txt", "reshape 640 480\nmenu 7\n")
        huge = recording("huge.txt", "reshape 20000 20000\ndisplay\n")
        flat = recording("flat.txt", "reshape 640 480\ndisplay\nreshape 640 0\ndisplay\n")
        wide = recording("wide.txt", "reshape 4000 3000\ndisplay\n")
        face = os.path.join(DATA, "face.dat")
        cases = [
            (["--bogus"], r"unknown option '--bogus' \(see 'finlines-shot --help'\)$"),
            (["stray", "other"], r"one mesh only, MESH or --model MESH: 'stray' and 'other'$"),
            (["stray", "--model", face], r"one mesh only, MESH or --model MESH: '.*face.dat' and 'stray'$"),
            (["--help", "--bogus"], r"unknown option '--bogus' \(see 'finlines-shot --help'\)$"),
            (["--replay", bad_line], "bad.txt:3: not an event of the recording format$"),
            (["--replay", no_frame], "no-frame.txt: no frame was drawn"),
            (["--replay", huge], r"--replay .*huge.txt: a window of 20000x20000 is larger than .* \d+x\d+$"),
            (["--replay", flat], r"--replay .*flat.txt: a window of 640x0 leaves the final picture without"),
            (["--replay", wide, "--supersample", "8"],
             r"--replay .*wide.txt: a window of 4000x3000 with --supersample 8 needs 32000x24000"),
            (["--supersample", "0"], "--supersample .*1 to 8.*'0'"),
            (["--supersample", "9"], "--supersample .*'9'"),
            (["--supersample", "2x"], "--supersample .*'2x'"),
            (["--color", "outline=red"], "unknown kind 'outline'"),
            (["--color", "ridge=purple"], "ridge: unknown colour 'purple'"),
            (["--color", "ridge=#12345"], "unknown colour '#12345'"),
            (["--color", "ridge"], "KIND=COLOUR"),
            (["--size", "4294967936x480"], "--size .*'4294967936x480'"),
            (["--size", "640x-480"], "--size .*'640x-480'"),
            (["--size", "20000x480"], r"--size 20000x480 is larger than .* \d+x\d+$"),
            (["--size", "4096x4096", "--supersample", "8"],
             r"--supersample 8 needs 32768x32768 pixels.* \d+x\d+$"),
            (["--size", "0x0"], "--size 0x0 leaves the final picture without pixels"),
            (["--size", "640x0"], "--size 640x0 leaves the final picture without pixels"),
            (["--supersample", "8", "--size", "2100x10"], "--size 2100x10 with --supersample 8 needs 16800x80"),
            (["--up", "z"], "--up, --front and --keep-winding need --model MESH$"),
            (["--keep-winding"], "need --model MESH$"),
            (["--up", "q", "--model", face], "an axis is x, y, z, -x, -y or -z, not q$"),
            (["--up", "y", "--front", "-y", "--model", face], "--up and --front must be different axes"),
            (["--data", self.path("nowhere")], "cannot enter the data folder .*nowhere: No such file or directory$"),
            (["--replay", self.path("missing.txt")], "missing.txt: No such file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.empty_folder()
                result = run_shot(args + ["-o", self.path("out.png"), "--svg", self.path("out.svg")])
                self.assertRefused(result, 2, message)
                self.assertEqual(result.stdout, "")
                if "--size" not in args:  # a recording's window is not a --size the user gave
                    self.assertNotIn("--size", result.stderr)
                self.assertNothingLeft()

    def test_outputs_that_cannot_be_written_or_are_one_file_leave_every_file_as_it_was(self):
        """-o and --svg: a device, a folder, a missing folder (status 1); the
        two outputs one file, or an output that is an input, however spelled
        (status 2). Nothing is replaced, created or left behind."""
        def previous(*names):
            for name in names:
                with open(self.path(name), "w") as f:
                    f.write("previous " + name)

        def recording(name):
            with open(self.path(name), "w") as f:
                f.write("reshape 640 480\ndisplay\n")

        def folder_and_link():
            os.mkdir(self.path("sub"))
            os.symlink("sub", self.path("linked"))

        same = "-o and --svg name the same file"
        cases = [
            (lambda: None, ["-o", "/dev/full"], 1, "/dev/full: is not a regular file"),
            (lambda: os.mkdir(self.path("folder")), ["-o", "folder"], 1, "folder: is a folder"),
            (lambda: None, ["-o", "none/out.png"], 1, "none/out.png: No such file"),
            (lambda: None, ["-o", "out.png", "--svg", "none/out.svg"], 1, "out.svg: No such file"),
            (lambda: previous("x.png"), ["-o", "x.png", "--svg", "x.png"], 2, same),
            (lambda: None, ["-o", "x.png", "--svg", "x.png"], 2, same),
            (lambda: None, ["-o", "./x.png", "--svg", "x.png"], 2, same),
            (lambda: os.mkdir(self.path("sub")), ["-o", "sub/../x.png", "--svg", "x.png"], 2, same),
            (lambda: (previous("x.svg"), os.symlink("x.svg", self.path("link.png"))),
             ["-o", "link.png", "--svg", "x.svg"], 2, same),
            (lambda: os.symlink("x.svg", self.path("link.png")), ["-o", "link.png", "--svg", "x.svg"], 2, same),
            (lambda: (folder_and_link(), previous("sub/x.png")), ["-o", "linked/x.png", "--svg", "sub/x.png"], 2,
             same),
            (lambda: folder_and_link(), ["--svg", "linked/x.svg", "-o", "sub/x.svg"], 2, same),
            (lambda: write_tetrahedron(self.path("mesh.obj")), ["--model", "mesh.obj", "-o", "./mesh.obj"], 2,
             "-o and --model name the same file"),
            (lambda: (recording("session.txt"), self.shot("keep.png")), [
                "--replay", "session.txt", "-o", "keep.png", "--svg", "session.txt"], 2,
             "--svg and --replay name the same file"),
            (lambda: (os.mkdir(self.path("models")), e2e.write_models(self.path("models"))), ["--data", "models", "-o", "models/face.dat"], 2,
             "-o and face.dat name the same file"),
        ]
        for setup, args, status, message in cases:
            with self.subTest(args=args, status=status):
                self.empty_folder()
                setup()
                before = snapshot(self.dir)
                result = subprocess.run([SHOT, "--data", DATA] + args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=120, cwd=self.dir)
                self.assertRefused(result, status, message)
                self.assertEqual(snapshot(self.dir), before)

    def test_the_limit_named_in_the_message_is_drawn_and_one_more_is_not(self):
        refused = run_shot(["--size", "1000000x1", "-o", self.path("out.png")])
        self.assertEqual(refused.returncode, 2, refused.stderr)
        width, height = map(int, re.search(r"(\d+)x(\d+)$", refused.stderr.strip()).groups())
        self.assertGreaterEqual(min(width, height), 4096)
        # One row at the largest width (and one column at the largest
        # height), not a picture of gigabytes.
        for size, shape in (("%dx1" % width, (width, 1)), ("1x%d" % height, (1, height))):
            with self.subTest(size=size):
                out = self.shot("limit.png", "--size", size)
                self.assertEqual(png_size(out), shape)
        os.remove(self.path("limit.png"))
        for size in ("%dx1" % (width + 1), "1x%d" % (height + 1)):
            with self.subTest(size=size):
                self.assertRefused(run_shot(["--size", size, "-o", self.path("limit.png")]), 2,
                                   "is larger than")
                self.assertNothingLeft()

    def test_a_read_only_folder_exits_1(self):
        folder = self.path("read-only")
        os.mkdir(folder, 0o555)
        user = None
        if os.getuid() == 0:  # root writes anywhere: try as nobody
            user = "nobody"
            probe = subprocess.run([SHOT, "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   user=user)
            if probe.returncode != 0:
                self.skipTest("user nobody cannot run finlines-shot here")
        result = run_shot(["-o", os.path.join(folder, "out.png")], user=user)
        self.assertRefused(result, 1, "read-only/out.png: Permission denied")
        self.assertEqual(os.listdir(folder), [])

    def test_a_full_disk_keeps_the_previous_picture_and_leaves_no_temporary(self):
        old = self.shot("out.png", "--menu", "7", "--svg", self.path("out.svg"))
        with open(old, "rb") as f:
            before = f.read()
        with open(self.path("out.svg"), "rb") as f:
            svg_before = f.read()

        def small_file_limit():
            # The disk is "full" after 4 KiB: writes fail with EFBIG.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        result = run_shot(["--supersample", "2", "-o", old], preexec=small_file_limit)
        self.assertRefused(result, 1, "out.png: File too large")
        with open(old, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertNothingLeft(["out.png", "out.svg"])

        # A picture and its SVG go together: here the SVG (mode 1 has only a
        # surface, which --transparent leaves out) fits in 4 KiB, the PNG
        # does not, and neither is replaced.
        result = run_shot(["--menu", "1", "--transparent", "--size", "1000x750", "--svg",
                           self.path("out.svg"), "-o", old], preexec=small_file_limit)
        self.assertRefused(result, 1, "out.png: File too large")
        with open(self.path("out.svg"), "rb") as f:
            self.assertEqual(f.read(), svg_before)
        self.assertNothingLeft(["out.png", "out.svg"])

    def test_a_missing_model_file_leaves_no_temporary(self):
        os.mkdir(self.path("models"))
        e2e.write_models(self.path("models"), skip=("sparks.dat",))
        result = run_shot(["-o", self.path("out.png")], folder=self.path("models"))
        self.assertEqual(result.returncode, 255, result.stderr)
        self.assertNothingLeft(["models"])

    def test_a_signal_while_drawing_or_writing_keeps_the_previous_picture_and_no_temporary(self):
        """SIGINT, SIGTERM and SIGHUP sent while the picture is drawn, and
        SIGXFSZ from a file-size limit in the middle of writing it: the
        program ends by that signal, and the folder is as before."""
        self.shot("big.png", "--menu", "7", "--svg", self.path("big.svg"))
        before = snapshot(self.dir)
        big = ["--size", "2048x1536", "--supersample", "8"]

        def file_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))  # SIGXFSZ keeps its default action

        cases = [(signal.SIGINT, big, None), (signal.SIGTERM, big, None), (signal.SIGHUP, big, None),
                 (signal.SIGXFSZ, ["--supersample", "2"], file_limit)]
        for sig, args, preexec in cases:
            with self.subTest(signal=sig):
                process = subprocess.Popen(
                    [SHOT, "--data", DATA] + args + ["--svg", self.path("big.svg"), "-o", self.path("big.png")],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=preexec)
                if preexec is None:
                    e2e.wait_until(lambda: len(os.listdir(self.dir)) > 2 or process.poll() is not None,
                                   what="the temporary files")
                    self.assertIsNone(process.poll(), "finished before the signal could be sent")
                    process.send_signal(sig)
                self.assertEqual(process.wait(60), -sig)
                self.assertEqual(snapshot(self.dir), before)


# --- supersampling ----------------------------------------------------------

def fold_models(folder):
    """face.dat (slot 3, kept as written): a convex fold along the z axis
    facing the eye, its face normals 90 degrees apart; its ridge band runs
    down the middle of the picture."""
    # One quad a side: the fins of edges between coplanar triangles leak
    # single pixels, which are edges of their own at four times the size.
    fold = e2e.Mesh()
    fold.quad((0, 0, -150), (0, 0, 150), (120, 120, 150), (120, 120, -150))
    fold.quad((0, 0, -150), (120, -120, -150), (120, -120, 150), (0, 0, 150))
    e2e.write_models(folder, skip=("face.dat",))
    fold.write(os.path.join(folder, "face.dat"))


def band_centres(pic, rows, columns, weight):
    """Per row: the weighted mean of x + 0.5 over `columns`, weight(pixel)."""
    centres = {}
    for y in rows:
        total = moment = 0.0
        for x in columns:
            w = weight(pic.pixel(x, y))
            total += w
            moment += w * (x + 0.5)
        if total > 0:
            centres[y] = moment / total
    return centres


class Console(Scratch):
    """What finlines-shot prints: what the events did, quiet about the
    window's start-up unless asked."""

    DRIVER = re.compile(r"\n --Your graphics support--\n\n OpenGL Version: .*\n Vendor: .*, Stencil bits: \d+\n")
    MOUSE = "\n\nLeft mouse button for rotation\n\nMiddle mouse button for translation\n\nRight mouse button for menu\n\n"

    def test_the_driver_report_and_mouse_lines_only_with_verbose(self):
        mesh = self.path("tetrahedron.obj")
        write_tetrahedron(mesh)
        quiet = run_shot(["--model", mesh, "--keys", "s", "-o", self.path("quiet.png")])
        verbose = run_shot(["--verbose", "--model", mesh, "--keys", "s", "-o", self.path("verbose.png")])
        for result in (quiet, verbose):
            self.assertEqual((result.returncode, result.stderr), (0, ""))
        # Quiet: the models read, the mesh's report and the key's echo, nothing else.
        lines = quiet.stdout.splitlines()
        self.assertEqual([l.split(" \t")[0] for l in lines[:4]], ["face.dat", "venus.dat", "lrover.dat", mesh])
        self.assertEqual(len(lines), 5, quiet.stdout)
        self.assertRegex(lines[4], r"^scaleT \d")
        self.assertNotIn("graphics support", quiet.stdout)
        self.assertNotIn("mouse button", quiet.stdout)
        # Verbose: the viewer's own start-up lines around the same ones.
        report = self.DRIVER.match(verbose.stdout)
        self.assertTrue(report, verbose.stdout)
        rest = verbose.stdout[report.end():]
        self.assertIn(self.MOUSE, rest)
        self.assertEqual(rest.replace(self.MOUSE, ""), quiet.stdout)
        self.assertEqual(picture(self.path("quiet.png")), picture(self.path("verbose.png")))

    def test_a_mesh_named_alone_is_the_model(self):
        mesh = self.path("tetrahedron.obj")
        write_tetrahedron(mesh)
        alone = run_shot([mesh, "-o", self.path("alone.png")])
        given = run_shot(["--model", mesh, "-o", self.path("given.png")])
        self.assertEqual((alone.returncode, alone.stderr), (0, ""))
        self.assertEqual(alone.stdout, given.stdout)
        self.assertEqual(picture(self.path("alone.png")), picture(self.path("given.png")))
        bundled = self.shot("bundled.png")
        self.assertNotEqual(picture(self.path("alone.png")), picture(bundled))
        # A missing one is refused as --model refuses it.
        missing = run_shot([self.path("missing.obj"), "-o", self.path("never.png")])
        self.assertEqual(missing.returncode, 255, missing.stderr)
        self.assertRegex(missing.stdout.splitlines()[-1], r"missing\.obj: .*No such file or directory")
        self.assertFalse(os.path.exists(self.path("never.png")))


class Supersample(Scratch):
    def test_n_1_is_the_plain_picture_byte_for_byte(self):
        for mode in ("9", "0", "7", "11", "12", "2"):
            with self.subTest(mode=mode):
                with open(self.shot("plain.png", "--menu", mode), "rb") as f:
                    plain = f.read()
                with open(self.shot("one.png", "--menu", mode, "--supersample", "1"), "rb") as f:
                    one = f.read()
                self.assertEqual(plain, one)

    def test_n_4_keeps_the_ridge_band_of_a_fold_in_place_with_greys_only_on_edges(self):
        os.mkdir(self.path("fold"))
        fold_models(self.path("fold"))
        args = ["--menu", "15", "--menu", "7"]
        plain = picture(self.shot("plain.png", *args, folder=self.path("fold")))
        smooth = picture(self.shot("smooth.png", *(args + ["--supersample", "4"]),
                                   folder=self.path("fold")))
        self.save(self.path("plain.png"), "plain")
        self.save(self.path("smooth.png"), "smooth")
        # The band lies inside the yellow fold, so each pixel mixes only
        # yellow and ridge grey: its share of grey is blue / 51.
        # Rows across the middle of the fold, where the band runs between
        # two yellow faces, away from their dotted open borders.
        columns = range(plain.width // 2 - 20, plain.width // 2 + 20)
        rows = [y for y in range(plain.height)
                if RIDGE_GREY in [plain.pixel(x, y) for x in columns]
                and all(plain.pixel(x, y) != WHITE for x in columns)][5:-5]
        self.assertGreater(len(rows), 200, "the fold shows no ridge band")

        def grey_share(p):
            return p[2] / 51.0 if p[0] >= 51 and abs(p[0] - p[1]) <= 1 and p[2] <= 51 else 0.0

        before = band_centres(plain, rows, columns, grey_share)
        after = band_centres(smooth, rows, columns, grey_share)
        self.assertEqual(sorted(before), sorted(after))
        worst = max(abs(before[y] - after[y]) for y in rows)
        self.assertLess(worst, 0.5, "band centre moved by %.2f pixels" % worst)

        # Every mixed colour lies next to a colour change of the plain picture.
        pure = {YELLOW, WHITE, BLACK, RIDGE_GREY}
        lonely = []
        for y in range(1, smooth.height - 1):
            for x in range(1, smooth.width - 1):
                if smooth.pixel(x, y) in pure:
                    continue
                around = {plain.pixel(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
                if len(around) == 1:
                    lonely.append((x, y))
        self.assertEqual(lonely, [], "mixed colours away from any edge")
        mixed = sum(1 for y in range(smooth.height) for x in range(smooth.width)
                    if smooth.pixel(x, y) not in pure)
        self.assertGreater(mixed, 2 * len(rows), "no smoothed edges")

    def test_transparent_keeps_the_drawn_pixels_and_clears_only_the_background(self):
        plain = picture(self.shot("plain.png", "--menu", "9"))
        path = self.shot("clear.png", "--menu", "9", "--transparent")
        self.assertEqual(channels(path), 4)
        width, height, data = rgba(path)
        self.assertEqual((width, height), (plain.width, plain.height))
        cleared = opaque = 0
        for i in range(width * height):
            alpha = data[4 * i + 3]
            colour = tuple(data[4 * i:4 * i + 3])
            expected = plain.pixel(i % width, i // width)
            self.assertIn(alpha, (0, 255))
            if alpha == 255:
                opaque += 1
                self.assertEqual(colour, expected)
            else:
                cleared += 1
                self.assertEqual(expected, WHITE)
        self.assertGreater(opaque, 10000)
        self.assertGreater(cleared, 100000)

        # Supersampled: partial alpha exactly along the outline.
        width, height, data = rgba(self.shot("soft.png", "--menu", "9", "--transparent",
                                             "--supersample", "4"))
        partial = [(i % width, i // width) for i in range(width * height) if 0 < data[4 * i + 3] < 255]
        self.assertGreater(len(partial), 500)
        for x, y in partial[::17]:
            around = {plain.pixel(min(max(x + dx, 0), width - 1), min(max(y + dy, 0), height - 1)) == WHITE
                      for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
            self.assertEqual(around, {True, False}, "partial alpha at %d,%d away from the outline" % (x, y))


# --- palette ----------------------------------------------------------------

# Mode (menu values), the kind, its default colour in that picture (the only
# kind of that colour there), the colour chosen.
COLOUR_CASES = [
    (["--menu", "9"], "object", YELLOW, "#00c000", (0, 192, 0)),
    (["--menu", "9"], "ridge", RIDGE_GREY, "red", (255, 0, 0)),
    (["--menu", "6"], "silhouette", BLACK, "#0000ff", (0, 0, 255)),
    (["--menu", "9"], "background", WHITE, "#102030", (16, 32, 48)),
    (["--menu", "8"], "valley", DARK_BLUE, "orange", (255, 165, 0)),
    (["--menu", "11", "--frame"], "intersection", BLUE, "red", (255, 0, 0)),
    (["--menu", "13", "--menu", "11"], "prepass", (255, 0, 0), "green", (0, 128, 0)),
    (["--menu", "12"], "crossing", BLACK, "red", (255, 0, 0)),
    (["--menu", "1"], "mesh", (204, 204, 255), "cyan", (0, 255, 255)),
    (["--menu", "3"], "wirefill", (252, 252, 255), "#ff00ff", (255, 0, 255)),
    (["--menu", "2"], "wire", BLACK, "blue", (0, 0, 255)),
]


class Palette(Scratch):
    def test_each_kind_becomes_its_colour_and_nothing_else_changes(self):
        for events, kind, default, colour, rgb in COLOUR_CASES:
            with self.subTest(kind=kind):
                plain = picture(self.shot("plain.png", *events))
                mapped = picture(self.shot("mapped.png", *(events + ["--color", kind + "=" + colour])))
                changed = 0
                for y in range(plain.height):
                    for x in range(plain.width):
                        before, after = plain.pixel(x, y), mapped.pixel(x, y)
                        if before == after:
                            continue
                        changed += 1
                        if before != default or after != rgb:
                            self.fail("%s at %d,%d: %s became %s" % (kind, x, y, before, after))
                self.assertGreater(changed, 50, "no %s pixels in the picture" % kind)
                self.assertEqual(changed, plain.count_colour(default) - (rgb == default and 0))

    def test_charcoal_greys_follow_their_colour_even_where_they_equal_the_ridge_grey(self):
        events = ["--menu", "14", "--keys", "m"]  # charcoal silhouettes with ridges
        plain = picture(self.shot("plain.png", *events))
        red = picture(self.shot("red.png", *(events + ["--color", "charcoal=red"])))
        ridges_kept = charcoal_red = 0
        for y in range(plain.height):
            for x in range(plain.width):
                before, after = plain.pixel(x, y), red.pixel(x, y)
                if before == after:
                    ridges_kept += before == RIDGE_GREY
                    continue
                # A grey g becomes (g, 0, 0).
                self.assertEqual(before[0], before[1])
                self.assertEqual(after, (before[0], 0, 0))
                charcoal_red += 1
        self.assertGreater(charcoal_red, 500)
        self.assertGreater(ridges_kept, 100)

    def test_line_art_of_mode_7_shows_the_ridge_band_in_black_on_white(self):
        plain = picture(self.shot("plain.png", "--menu", "7"))
        art = picture(self.shot("art.png", "--menu", "7", "--line-art"))
        self.save(self.path("art.png"), "line_art")
        for y in range(plain.height):
            for x in range(plain.width):
                expected = BLACK if plain.pixel(x, y) == RIDGE_GREY else WHITE
                if art.pixel(x, y) != expected:
                    self.fail("%d,%d: %s, plain %s" % (x, y, art.pixel(x, y), plain.pixel(x, y)))
        self.assertGreater(art.count_colour(BLACK), 1000)

    def test_line_art_then_colour_in_every_mode_leaves_only_white_and_the_lines(self):
        for mode in ("0", "6", "8", "10", "11", "12"):
            with self.subTest(mode=mode):
                art = picture(self.shot("art.png", "--menu", mode, "--frame", "--line-art",
                                        "--color", "background=#808080"))
                colours = {art.pixel(x, y) for y in range(0, art.height, 2) for x in range(0, art.width, 2)}
                self.assertLessEqual(colours, {WHITE, BLACK, (128, 128, 128)})
                self.assertIn(BLACK, colours)


# --- SVG --------------------------------------------------------------------

def svg_groups(path):
    root = ElementTree.parse(path).getroot()  # raises on a malformed file
    return root, {g.get("id"): g for g in root.iter(SVG_NS + "g")}


class Svg(Scratch):
    def test_one_group_per_kind_shown_with_its_colour(self):
        cases = [
            (["--menu", "9"], [], {"background", "object", "silhouette", "ridge"}),
            (["--menu", "9"], ["--line-art"], {"background", "silhouette", "ridge"}),
            (["--menu", "9"], ["--transparent"], {"silhouette", "ridge"}),
            (["--menu", "8"], [], {"background", "object", "valley"}),
            (["--menu", "12"], [], {"background", "object", "crossing"}),
            (["--menu", "14"], [], {"background", "object", "charcoal"}),
            # The wireframes: wire is the last kind of the palette.
            (["--menu", "2"], [], {"background", "wire"}),
            (["--menu", "3"], [], {"background", "wirefill", "wire"}),
            (["--menu", "3"], ["--line-art"], {"background", "wire"}),
        ]
        for events, options, kinds in cases:
            with self.subTest(events=events, options=options):
                svg = self.path("out.svg")
                self.shot("out.png", *(events + options + ["--svg", svg]))
                root, groups = svg_groups(svg)
                self.assertEqual(root.get("viewBox"), "0 0 640 480")
                self.assertEqual(set(groups), kinds)
                for kind, group in groups.items():
                    self.assertRegex(group.get("fill"), "^#[0-9a-f]{6}$")
                    self.assertTrue(len(group), kind + " is empty")
                if "--line-art" in options:
                    for kind in kinds - {"background"}:
                        self.assertEqual(groups[kind].get("fill"), "#000000", kind)

    def test_the_rendered_svg_matches_the_png_away_from_band_edges(self):
        for events in (["--menu", "9"], ["--menu", "11", "--frame"], ["--menu", "8"]):
            with self.subTest(events=events):
                svg = self.path("out.svg")
                png = self.shot("out.png", *(events + ["--supersample", "4", "--svg", svg]))
                subprocess.run(["rsvg-convert", svg, "-o", self.path("svg.png")], check=True)
                drawn, rendered = picture(png), picture(self.path("svg.png"))
                self.save(self.path("svg.png"), "svg")
                self.assertEqual((rendered.width, rendered.height), (drawn.width, drawn.height))
                # Away from edges: pixels amid a patch of one colour.
                inner = off = 0
                for y in range(2, drawn.height - 2):
                    for x in range(2, drawn.width - 2):
                        colour = drawn.pixel(x, y)
                        if any(drawn.pixel(x + dx, y + dy) != colour
                               for dx in (-2, 0, 2) for dy in (-2, 0, 2)):
                            continue
                        inner += 1
                        a, b = drawn.pixel(x, y), rendered.pixel(x, y)
                        if max(abs(a[i] - b[i]) for i in range(3)) > 8:
                            off += 1
                self.assertGreater(inner, 100000)
                self.assertLess(off, inner // 2000, "%d of %d inner pixels differ" % (off, inner))

    def test_an_empty_picture_gives_a_valid_empty_svg(self):
        for options, kinds in (([], {"background"}), (["--transparent"], set())):
            with self.subTest(options=options):
                svg = self.path("empty.svg")
                self.shot("empty.png", "--set", "displayMode=4", "--svg", svg, *options)
                root, groups = svg_groups(svg)
                self.assertEqual(root.tag, SVG_NS + "svg")
                self.assertEqual(set(groups), kinds)
                self.assertEqual(root.findall(".//" + SVG_NS + "path"), [])


def main():
    global SHOT, DATA, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--shot", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--artifacts")
    parser.add_argument("rest", nargs="*")
    args = parser.parse_args()
    SHOT, DATA, ARTIFACTS = args.shot, args.data, args.artifacts
    e2e.require_programs("convert", "identify", "rsvg-convert")
    unittest.main(argv=[sys.argv[0]] + args.rest, verbosity=2)


if __name__ == "__main__":
    main()
