#!/usr/bin/env python3
"""End-to-end tests of finlines --record and finlines-shot --replay as a
careless user and an attacker would use them: command lines refused before
the banner without touching a file, recordings over files that are not
recordings, a full device and a file-size limit, recordings cut short,
endless sources, an Escape inside a recording, long recordings, and the
frames a replay may leave undrawn.

    test_recording.py --finlines PATH --shot PATH [--artifacts DIR] [unittest args]

Every case ends in one line (or none), the right status, no signal, within
a bound of time, with nothing replaced.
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
USAGE_END = b"\nRight mouse button for menu\n\n"
BOUND = 60  # seconds: far beyond what any case takes, short of a hang
BUNDLED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")

A_RECORDING = b"reshape 640 480\ndisplay\nmenu 7\ndisplay\nkey 27 10 10\n"
AN_OBJ = b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
A_CLOUD = (b"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
           b"property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n")


def setUpModule():
    global SERVER
    e2e.require_programs("Xvfb", "xdotool", "xdpyinfo", "xwininfo", "import", "convert", "identify", "prlimit")
    SERVER = e2e.XServer().start()


def tearDownModule():
    if SERVER:
        SERVER.stop()


def snapshot(folder):
    """Every file of the folder with its bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="finlines-e2e-record-")
        self.counts = e2e.write_models(self.folder)
        self.viewer = None

    def tearDown(self):
        if self.viewer:
            self.viewer.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def run_program(self, argv, **options):
        """Runs a program with a standard input that never gives Enter: a
        case that reached the banner's prompt would wait there until the
        bound."""
        return subprocess.run(argv, cwd=self.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=BOUND, **options)

    def assertOneLine(self, stream, pattern):
        lines = stream.decode(errors="replace").splitlines()
        self.assertEqual(len(lines), 1, stream)
        self.assertRegex(lines[0], pattern)


# --- finlines: the command line and --record ----------------------------

class RecordCommandLine(Scratch):
    def test_faults_are_refused_before_the_banner_and_touch_no_file(self):
        # (arguments, status, stream, the one line, files made for the case)
        cases = [
            (["--record", "scan.obj"], 2, "stderr",
             r"^finlines: will not record over scan\.obj: it is not a recording \(scan\.obj:1: ", {"scan.obj": AN_OBJ}),
            (["--record", "face.dat"], 2, "stderr", r"^finlines: will not record over face\.dat: it is not a", {}),
            (["--record", "scan.obj", "scan.obj"], 2, "stderr", r"^finlines: will not record over scan\.obj",
             {"scan.obj": AN_OBJ}),
            (["--record", "s.txt", "--frnot", "z"], 2, "stderr",
             r"^finlines: unknown option '--frnot' \(see 'finlines --help'\)$", {"s.txt": A_RECORDING}),
            (["--record", "new.txt", "--frnot"], 2, "stderr", r"^finlines: unknown option '--frnot'", {}),
            (["--record", "s.txt", "--up", "q", "m.obj"], 2, "stderr",
             r"^finlines: an axis is x, y, z, -x, -y or -z, not q$", {"s.txt": A_RECORDING, "m.obj": AN_OBJ}),
            (["--record", "s.txt", "--up"], 2, "stderr", r"^finlines: --up needs an axis", {"s.txt": A_RECORDING}),
            (["--record", "--up", "z", "m.obj"], 2, "stderr", r"^finlines: --record needs a FILE$", {"m.obj": AN_OBJ}),
            (["--data"], 2, "stderr", r"^finlines: --data needs a folder DIR$", {}),
            (["--data", "nowhere"], 2, "stderr", r"^finlines: --data nowhere: No such file or directory$", {}),
            (["--keep-winding"], 2, "stderr", r"^finlines: --up, --front, --keep-winding and --allow-outside-references need a mesh file$", {}),
            (["a.obj", "b.obj"], 2, "stderr", r"^finlines: only one mesh file, but also b\.obj$", {}),
            (["-bogus"], 2, "stderr", r"^finlines: unknown option '-bogus' \(see 'finlines --help'\)$", {}),
            (["--bogus", "--help"], 2, "stderr", r"^finlines: unknown option '--bogus' \(see 'finlines --help'\)$", {}),
            (["-geometry"], 2, "stderr", r"^finlines: -geometry needs a value", {}),
            # A mesh that is refused: the recording there stays as it was.
            (["--record", "s.txt", "cloud.ply"], 255, "stdout",
             r"^cloud\.ply: holds only points \(a point cloud\), no faces to draw$",
             {"s.txt": A_RECORDING, "cloud.ply": A_CLOUD}),
            (["--version"], 0, "stdout", r"^finlines \d+\.\d+\.\d+( \(git [0-9a-f]+(-dirty)?\))?$", {}),
        ]
        for args, status, stream, line, files in cases:
            with self.subTest(args=args):
                for name, data in files.items():
                    self.write(name, data)
                before = snapshot(self.folder)
                windows = e2e.viewer_windows()
                result = self.run_program([FINLINES] + args)
                self.assertEqual(result.returncode, status, result)
                self.assertOneLine(getattr(result, stream), line)
                self.assertEqual(getattr(result, "stdout" if stream == "stderr" else "stderr"), b"")
                self.assertEqual(snapshot(self.folder), before, "a file was touched")
                self.assertEqual(e2e.viewer_windows() - windows, set(), "a window was opened")
                for name in files:
                    os.remove(self.path(name))

    def test_help_names_every_option_and_the_search_for_the_models(self):
        result = self.run_program([FINLINES, "--help"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        text = result.stdout.decode()
        for word in ("--data DIR", "--record FILE", "--up AXIS", "--front AXIS", "--keep-winding", "--version",
                     "-display", "share/finlines/data", "beside the program", "build folder"):
            self.assertIn(word, text)
        self.assertNotIn("Press enter", text)


class RecordSessions(Scratch):
    def session(self, args, binary=None):
        """A session in the window: Enter, three keys with their echoes,
        Escape. Returns the status, the console and the errors."""
        binary = binary or [FINLINES]
        self.viewer = e2e.Viewer(binary[0], self.folder, binary[1:] + args).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        end = self.viewer.wait_for_output(USAGE_END)
        for key, echo in (("z", b"z_near 1.130000\n"), ("Z", b"z_near 1.120000\n"), ("z", b"z_near 1.130000\n")):
            self.viewer.type(key)
            end = self.viewer.wait_for_output(echo, end)
        self.viewer.type("\x1b")
        status = self.viewer.wait_exit()
        return status, self.viewer.output(), self.viewer.errors()

    def test_a_recording_is_written_over_and_every_failed_write_said_once(self):
        limited = ["prlimit", "--fsize=60", FINLINES]
        cases = [
            # (recording, what is there before, the finlines command, status, the one error line)
            ("s.txt", A_RECORDING, None, 0, None),
            ("new.txt", None, None, 0, None),
            ("/dev/full", None, None, 1,
             r"^finlines: recording to /dev/full stopped: No space left on device \(the events before it are kept\)$"),
            ("limited.txt", None, limited, 1, r"^finlines: recording to limited\.txt stopped: File too large"),
        ]
        for target, before, binary, status, error in cases:
            with self.subTest(target=target):
                if before is not None:
                    self.write(target, before)
                got, console, errors = self.session(["--record", target], binary)
                self.viewer.stop()
                self.assertEqual(got, status, errors)  # an exit, not a signal (SIGXFSZ)
                if error:
                    self.assertOneLine(errors.encode(), error)
                else:
                    self.assertEqual(errors, "")
                if target.startswith("/dev/"):
                    continue
                with open(self.path(target), "rb") as f:
                    recorded = f.read()
                self.assertTrue(recorded.endswith(b"\n"), recorded[-40:])
                lines = recorded.decode().splitlines()
                self.assertEqual(lines[:2], ["models bundled", "reshape 640 480"])
                if binary is limited:
                    self.assertLessEqual(len(recorded), 60)
                else:
                    self.assertEqual(lines[-1].split()[:2], ["key", "27"])
                    self.assertEqual(sum(1 for l in lines if l.startswith("key 122 ")), 2)
                # Every line is whole: the replay takes it without a warning.
                replay = subprocess.run([SHOT, "--data", self.folder, "--replay", self.path(target), "-o",
                                         self.path("replay.png")], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=BOUND)
                self.assertEqual((replay.returncode, replay.stderr), (0, b""))

    def test_data_names_the_models_folder_and_the_bundled_ones_fill_its_gaps(self):
        os.remove(self.path("venus.dat"))
        elsewhere = tempfile.mkdtemp(prefix="finlines-e2e-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        self.viewer = e2e.Viewer(FINLINES, elsewhere, ["--data", self.folder]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        self.viewer.wait_for_output(USAGE_END)
        console = self.viewer.output().decode()
        bundled = os.path.realpath(BUNDLED)
        for name, folder in (("face.dat", self.folder), ("venus.dat", bundled), ("lrover.dat", self.folder),
                             ("sparks.dat", self.folder)):
            self.assertRegex(console, "\n%s \t: Vertices : \d+ " % re.escape(os.path.join(folder, name)))
        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)

    def test_glut_options_still_reach_glut(self):
        status, console, errors = self.session(["-display", os.environ["DISPLAY"], "-sync"])
        self.assertEqual((status, errors), (0, ""))


# --- finlines-shot --replay ---------------------------------------------

def recording_and_options(steps):
    """The same events as a recording and as finlines-shot options. A step
    is ("frame",), ("menu", V), ("keys", S), ("drag", BUTTON, X0, Y0, X1, Y1)
    or ("size", W, H). The options draw every frame (--frame is never
    skipped); the recording's last display is the final frame, as is the
    options' own."""
    lines, options = [], []
    for step in steps:
        kind = step[0]
        if kind == "frame":
            lines.append("display")
            options.append("--frame")
        elif kind == "menu":
            lines.append("menu %d" % step[1])
            options += ["--menu", str(step[1])]
        elif kind == "keys":
            lines += ["key %d 0 0" % ord(c) for c in step[1]]
            options += ["--keys", step[1]]
        elif kind == "drag":
            button, x0, y0, x1, y1 = step[1:]
            lines += ["mouse %d 0 %d %d" % (button, x0, y0), "motion %d %d" % (x1, y1),
                      "mouse %d 1 %d %d" % (button, x1, y1)]
            options += ["--drag", "%s:%d,%d:%d,%d" % ({0: "left", 1: "middle"}[button], x0, y0, x1, y1)]
        elif kind == "size":
            lines.append("reshape %d %d" % step[1:])
            options += ["--size", "%dx%d" % step[1:]]
    assert steps[-1] == ("frame",)
    return "\n".join(lines) + "\n", options[:-1]


TURN = ("drag", 0, 300, 200, 330, 215)
MOVE = ("drag", 1, 300, 200, 340, 180)
F = ("frame",)

# Sequences whose frames leave something behind for later frames: a
# replay that skipped the wrong frame draws another final picture.
CARRY_OVERS = [
    ("default mode, turned and moved", [F, TURN, F, MOVE, F, TURN, F]),
    ("mode 7's near plane in mode 9", [F, ("menu", 7), F, TURN, F, ("menu", 9), F, TURN, F]),
    ("a new aspect ratio taken by mode 8, kept by mode 1",
     [F, ("menu", 8), F, ("size", 400, 400), F, TURN, F, ("menu", 1), F, TURN, F]),
    ("mode 0 turns charcoal off after a c", [F, ("menu", 0), F, ("keys", "c"), F, TURN, F, ("menu", 6), F]),
    ("mode 10 turns the ridges off after an m", [F, ("menu", 10), F, ("keys", "m"), F, ("menu", 6), F]),
    ("mode 11's copy steps every frame", [F, ("menu", 11), F, TURN, F, F, MOVE, F, F]),
    ("mode 3's first frame after mode 9", [F, ("menu", 3), F, TURN, F, TURN, F]),
    ("a depth shift of mode 12", [F, ("menu", 12), F, ("keys", "uu"), F, TURN, F, ("menu", 2), F]),
    ("a perturbation and a wider fin", [F, ("keys", "p"), F, ("keys", "l"), F, TURN, F]),
]


class Replay(Scratch):
    def shot(self, *args, expect_status=0, data=None):
        out = self.path("shot.png")
        if os.path.exists(out):
            os.remove(out)
        result = subprocess.run([SHOT, "--data", data or self.folder] + list(args) + ["-o", out], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=BOUND)
        self.assertEqual(result.returncode, expect_status, result.stderr)
        return result, (e2e.read_picture(out) if expect_status == 0 else None)

    def assertSamePicture(self, got, expected, label):
        if got == expected:
            return
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            stem = os.path.join(ARTIFACTS, "replay_" + re.sub(r"\W+", "_", label))
            got.save(stem + "_replayed.png")
            expected.save(stem + "_expected.png")
        self.fail("%s: the replay differs in %d pixels" % (label, len(got.differing_pixels(expected))))

    def test_a_run_of_turns_replays_as_the_turns_one_at_a_time(self):
        # A run of F2 and F3 with no frame between them turns the slot once,
        # to where all of them lead: the picture must be the one of turning
        # at every key (a display after each), pixel for pixel, and the one
        # of the axes printed last, runs split by a drag and at the end too.
        from test_open_mesh import first_lines, printed_axes, ship_obj
        mesh = self.write("ship.obj", ship_obj().encode())
        probe = subprocess.run([SHOT, "--data", self.folder, "--model", mesh, "-o", self.path("probe.png")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND)
        if probe.returncode != 0:
            self.skipTest("this build reads no mesh files (no importer): F2 and F3 turn nothing")
        turns = [2 + (k * 7919 // 13) % 2 for k in range(1500)]  # F2 and F3 mixed, GLUT's numbers
        runs = [turns[:700], turns[700:1499], turns[1499:]]
        between = "mouse 0 0 300 200\nmotion 330 215\nmouse 0 1 330 215\n"
        def recording(after_each):
            lines = [first_lines("ship.obj", mesh, "y", "x"), "reshape 640 480\ndisplay\n"]
            for run in runs:
                lines += ["special %d 0 0\n%s" % (key, after_each) for key in run] + [between]
            return "".join(lines) + "display\n"
        results = {}
        for name, after_each in (("composed", ""), ("one at a time", "display\n")):
            result, picture = self.shot("--replay", self.write("turns.txt", recording(after_each).encode()))
            self.assertEqual(result.stderr, b"", name)
            results[name] = (printed_axes(result.stdout), picture)
        (axes, composed), (axes_each, each) = results["composed"], results["one at a time"]
        self.assertEqual(len(axes), len(turns))
        self.assertEqual(axes, axes_each)
        self.assertSamePicture(composed, each, "a run of turns")
        # Turned away from where it started, and drawn (not an empty frame).
        self.assertNotEqual(axes[-1], (b"y", b"x"))
        drawn = composed.width * composed.height - composed.count_colour(composed.pixel(0, 0))
        self.assertGreater(drawn, 5000)
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            composed.save(os.path.join(ARTIFACTS, "replay_composed_turns.png"))

    def test_frames_left_undrawn_change_no_pixel(self):
        for label, steps in CARRY_OVERS:
            with self.subTest(label):
                text, options = recording_and_options(steps)
                recording = self.write("carry.txt", text.encode())
                _, replayed = self.shot("--replay", recording)
                _, expected = self.shot(*options)
                self.assertSamePicture(replayed, expected, label)

    def test_a_cut_escaped_endless_or_long_recording(self):
        text, _ = recording_and_options([F, ("menu", 7), F])
        cut = self.write("cut.txt", text.encode() + b"menu 8\ndisp")
        escaped = self.write("escaped.txt", text.encode() + b"key 27 3 3\nmenu 8\ndisplay\n")
        escaped_first = self.write("escaped-first.txt", b"display\nkey 27 0 0\nmenu 7\ndisplay\n")
        # 100000 lines of a middle drag to and fro, one frame each, then a
        # turn, with the bundled models: drawing every frame would take
        # many minutes.
        long_lines = ["reshape 640 480", "display", "mouse 1 0 300 200"]
        for _ in range(25000):
            long_lines += ["motion 308 200", "display", "motion 292 200", "display"]
        long_lines += ["mouse 1 1 300 200", "mouse 0 0 300 200", "motion 330 215", "display", "key 27 0 0"]
        long = self.write("long.txt", ("\n".join(long_lines) + "\n").encode())
        mode7 = ["--frame", "--menu", "7"]
        cases = [
            # (the recording, its picture as options, the one warning line, the models)
            (cut, mode7, r"^finlines-shot: --replay .*cut\.txt:5: the recording is cut short in this line", None),
            (escaped, mode7, None, None),
            (escaped_first, [], None, None),
            (long, ["--frame", "--drag", "left:300,200:330,215"], None, BUNDLED),
        ]
        for recording, options, warning, data in cases:
            with self.subTest(recording=os.path.basename(recording)):
                result, replayed = self.shot("--replay", recording, data=data)
                if warning:
                    self.assertOneLine(result.stderr, warning)
                else:
                    self.assertEqual(result.stderr, b"")
                _, expected = self.shot(*options, data=data)
                self.assertSamePicture(replayed, expected, os.path.basename(recording))

    def test_sources_that_are_no_file_or_too_long_are_refused_at_once(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        too_long = self.write("too-long.txt", b"menu 1\n" * 10000001)
        not_a_file = r"not a regular file \(a recording is read from a file, not from a pipe or a device\)$"
        cases = [
            # (a shell command line, SHOT standing for finlines-shot and its
            # outputs, the one line)
            ("yes display | SHOT --replay /dev/stdin", r"--replay /dev/stdin: " + not_a_file),
            ("SHOT --replay /dev/zero", r"--replay /dev/zero: " + not_a_file),
            ("yes display > fifo & w=$!; SHOT --replay fifo; s=$?; kill $w; exit $s",
             r"--replay fifo: " + not_a_file),
            ("SHOT --replay too-long.txt",
             r"--replay too-long\.txt: more than 10000000 lines, more than a recording may hold$"),
        ]
        for command, line in cases:
            with self.subTest(command=command):
                command = command.replace("SHOT", "'%s' --data . -o out.png" % SHOT)
                result = subprocess.run(["sh", "-c", command], cwd=self.folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=BOUND)
                self.assertEqual(result.returncode, 2, result.stderr)
                errors = [l for l in result.stderr.splitlines() if not l.startswith(b"(finlines-shot --help")]
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertRegex(errors[0].decode(), "^finlines-shot: " + line)
                self.assertFalse(os.path.exists(self.path("out.png")))
        os.remove(too_long)


def main():
    e2e.run_tests(__doc__, globals())


if __name__ == "__main__":
    main()
