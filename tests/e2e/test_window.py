#!/usr/bin/env python3
"""End-to-end tests of finlines: the real viewer in a real window under an X
server, driven by real input events (XTest, through xdotool). They read its
console, grab its window and compare the pixels with what finlines-shot
draws for the same sequence of events.

    test_window.py --finlines PATH --shot PATH [--artifacts DIR] [unittest args]

Starts an Xvfb of its own when DISPLAY is not set. On a picture mismatch the
window grab, the expected picture and their difference are saved in the
artifacts folder.

Pictures are compared exactly, with no tolerance: the window (GLX) and
finlines-shot (an EGL pbuffer) both draw with Mesa's llvmpipe into 8 bits
per colour channel, a 24-bit depth and an 8-bit stencil buffer, so the same
GL calls give the same pixels.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

FINLINES = SHOT = ARTIFACTS = None
SERVER = None

BANNER = (b"\n\n\nIMP : This program is *only* a demonstration using traditional API\n"
          b"      Hence, performance of this version is likely to be low\n"
          b"      But, there is no pre-processing and no connectivity information is used\n"
          b"      During run time, processing involves only one polygon at a time\n\n"
          b"      The proposed concept, when supported, is much more efficient\n\n"
          b"\n\n (If the program complains about lack of Opengl32.dll\n"
          b"   copy the file, Opengl32.generic.dll to Opengl32.dll in this directory)\n\n\n"
          b"---Press enter to continue---\n")
DRIVER_REPORT = (rb"\n --Your graphics support--\n\n OpenGL Version: ([^\n]+), Renderer: ([^\n]+),\n"
                 rb" Vendor: ([^\n]+), Stencil bits: (\d+)\n")
STENCIL_WARNING = (b"\n\n\n YOU DO NOT HAVE SUFFICIENT STENCIL BITS \n"
                   b"\n\n\n Valleys and Intersections will not be rendered correctly \n")
USAGE = (b"\n\nLeft mouse button for rotation\n"
         b"\nMiddle mouse button for translation\n"
         b"\nRight mouse button for menu\n\n")
LOAD_ORDER = ("face.dat", "venus.dat", "lrover.dat", "sparks.dat")

# Every key with its echo, from the default settings on. Stepped settings
# are computed in double from the stored float and echoed before rounding
# to float again, which is why the threshold comes back as 45.000000 here
# but would read 44.999999 after t then T.
KEY_ECHOES = [
    ("T", b"sharpThreshold 44.427041\n"),  # just under 44.5 degrees
    ("t", b"sharpThreshold 45.000000\n"),
    ("t", b"sharpThreshold 45.572957\n"),  # just over 45.5
    ("L", b"lineWidth 0.600000\n"),
    ("L", b"lineWidth 0.500000\n"),
    ("L", b"lineWidth 0.400000\n"),
    ("L", b"lineWidth 0.300000\n"),
    ("L", b"lineWidth 0.200000\n"),
    ("L", b"lineWidth 0.100000\n"),
    ("L", b"lineWidth -0.000000\n"),  # seven steps of 0.1 from 0.7 miss zero
    ("L", b"lineWidth -0.100000\n"),  # and nothing stops the eighth
    ("l", b"lineWidth -0.000000\n"),
    ("l", b"lineWidth 0.100000\n"),
    ("l", b"lineWidth 0.200000\n"),
    ("s", b"scaleT 0.060000\n"),
    ("S", b"scaleT 0.050000\n"),
    ("S", b"scaleT 0.040000\n"),
    ("u", b"offset units 0.200000\n"),
    ("U", b"offset units 0.100000\n"),
    ("U", b"offset units 0.000000\n"),
    ("U", b"offset units -0.100000\n"),
    ("o", b"offset factor 0.100000\n"),
    ("O", b"offset factor 0.000000\n"),
    ("z", b"z_near 1.130000\n"),
    ("Z", b"z_near 1.120000\n"),
    ("c", b"Charcoal Mode 1\n"),
    ("c", b"Charcoal Mode 0\n"),
    ("p", b"peturbed\n"),
    # Keys that only redraw: panZ and withRidges change silently, and the
    # upper-case C, M, P, other letters, digits and the blank are no commands.
    (",", b""), (",", b""), (".", b""), ("m", b""), ("C", b""), ("M", b""), ("P", b""),
    ("x", b""), ("5", b""), (" ", b""),
    ("s", b"scaleT 0.050000\n"),
]

# The menu from top to bottom: label and the value the entry hands over.
MENU = [
    ("Object (first layer)", 1), ("Object (second layer)", 0), ("Object as wireframe", 2),
    ("Object as wirefilled", 3), ("Silhouettes", 6), ("Ridges", 7), ("Valleys", 8),
    ("Intersect", 11), ("Sil and Ridges", 9), ("Sil, Ridges and Valley", 10),
    ("Valley and Intersect", 12), ("Toggle Object+Sil / Sil", 13),
    ("Toggle Charcoal Style", 14), ("Model - Face", 15), ("Model - Venus", 16),
    ("Model - Jeep", 17), ("Model - Bunny", 18),
    ("=Change threshold dihedral angle with keys T or t for ridges and valleys", -1),
    ("=Change width using keys S,s,L,l,U,u", -1),
]
INTERSECT_ENTRY = 8

# A walk through every entry: the entry (from 1), the settings it must
# leave, and its echo. All display modes in menu order first, then the
# toggles and models where they show, in mode 6 ("Silhouettes").
MENU_WALK = [
    (1, ["displayMode=1"], b""),
    (2, ["displayMode=0"], b""),
    (3, ["displayMode=2"], b""),
    (4, ["displayMode=3"], b""),
    (5, ["displayMode=6"], b""),
    (6, ["displayMode=7"], b""),
    (7, ["displayMode=8"], b""),
    (8, ["displayMode=11"], b""),
    (9, ["displayMode=9"], b""),
    (10, ["displayMode=10"], b""),
    (11, ["displayMode=12"], b""),
    (13, ["charcoalMode=1", "displayMode=6"], b"Charcoal Mode 1\n"),
    (12, ["showObject=0"], b""),
    (14, ["currentModel=3"], b""),  # the charcoal style stays
    (15, ["currentModel=0"], b""),
    (17, ["currentModel=2", "charcoalMode=0"], b""),  # and goes, silently
    (16, ["currentModel=1", "charcoalMode=0"], b""),
    (18, [], b""),
    (19, [], b""),
]


def setUpModule():
    global SERVER
    e2e.require_programs("Xvfb", "xdotool", "xdpyinfo", "xwininfo", "import", "convert", "identify")
    SERVER = e2e.XServer().start()


def tearDownModule():
    if SERVER:
        SERVER.stop()


def load_line(name, counts):
    return b"%s \t: Vertices : %d \t| Triangles : %d \n" % ((name.encode(),) + counts[name])


class Replay:
    """The events the window has had, as finlines-shot options, with the
    frames it has drawn, so that finlines-shot can draw what the window must
    show.

    GLUT draws a frame whenever it likes (a redisplay request, an expose
    when the menu closes) and may fold several requests into one frame, so
    the number of frames after an event is not known in advance. For most
    modes it does not matter: from the second frame on, a mode draws the
    same picture. But mode 11 moves its second copy one step per frame, and
    mode 3 sets no depth function before its passes, so its first frame
    after a mode that leaves GL_LEQUAL (9, for one) shows a few more edge
    pixels than the frames after it. match() therefore finds the frame count
    that explains the window's picture among a few, and records it."""

    def __init__(self, folder):
        self.folder = folder
        # The start-up frames in mode 9 (map, reshape, move): mode 9 draws
        # the same picture every frame, so one stands for them all.
        self.events = ["--frame"]

    def add(self, *words):
        self.events += [str(w) for w in words]

    def picture(self, frames):
        """The picture after the recorded events and `frames` more frames
        (finlines-shot draws the last one itself)."""
        return e2e.shot(SHOT, self.folder, *(self.events + ["--frame"] * (frames - 1)))

    def match(self, window, candidates=(2, 1, 3, 4, 5)):
        """Records the first frame count of `candidates` whose picture is
        the window's; returns it and the picture, or None and the picture
        of the first candidate."""
        first = None
        for frames in candidates:
            expected = self.picture(frames)
            if first is None:
                first = expected
            if expected == window:
                self.events += ["--frame"] * frames
                return frames, expected
        return None, first


class ViewerTest(unittest.TestCase):
    """A folder of fixture models and, once started, a viewer running on it."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="finlines-e2e-")
        self.folder = self.scratch
        self.counts = e2e.write_models(self.folder)
        self.viewer = None

    def tearDown(self):
        if self.viewer:
            self.viewer.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def start_viewer(self, stdin_text=b"\n"):
        """Starts finlines, feeds Enter, waits for the window and the usage
        lines; returns the console offset after them."""
        self.viewer = e2e.Viewer(FINLINES, self.folder).start(stdin_text)
        self.viewer.press_enter()
        self.viewer.wait_window()
        return self.viewer.wait_for_output(USAGE)

    def sync(self, replay=None):
        """Types z or Z in turn and waits for its echo: every event sent
        before it has been handled. The key draws a frame and changes only
        z_near, which no pass reads."""
        key = "zZ"[self.viewer.output().count(b"z_near ") % 2]
        before = self.viewer.output().count(b"z_near ")
        self.viewer.type(key)
        e2e.wait_until(lambda: self.viewer.output().count(b"z_near ") > before,
                       what="the echo of key %s" % key)
        if replay:
            replay.add("--keys", key)

    def assertPicture(self, window, expected, label):
        if window == expected:
            return
        differ = window.differing_pixels(expected)
        xs, ys = [x for x, _ in differ], [y for _, y in differ]
        where = ""
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            stem = os.path.join(ARTIFACTS, re.sub(r"\W+", "_", "%s_%s" % (self.id(), label)))
            window.save(stem + "_window.png")
            expected.save(stem + "_expected.png")
            subprocess.run(["compare", stem + "_window.png", stem + "_expected.png",
                            stem + "_diff.png"], stderr=subprocess.DEVNULL)
            where = "; pictures in %s_*.png" % stem
        self.fail("%s: the window differs from finlines-shot in %d pixels, x %d..%d, y %d..%d%s"
                  % (label, len(differ), min(xs), max(xs), min(ys), max(ys), where))

    def assertMatches(self, replay, window, label, candidates=(2, 1, 3, 4, 5)):
        frames, expected = replay.match(window, candidates)
        if frames is None:
            self.assertPicture(window, expected, "%s (tried %s frames)" % (label, candidates))
        return frames


class ConsoleAndExit(ViewerTest):
    def test_console_from_banner_to_usage_lines_then_escape_ends_with_status_0(self):
        # One line with more on it than Enter: only its first character is
        # taken, and the rest is never read, so it cannot act as keys.
        before = e2e.viewer_windows()
        self.viewer = e2e.Viewer(FINLINES, self.folder).start(b"lz\n")
        time.sleep(0.5)
        self.assertEqual(self.viewer.output(), BANNER)
        self.assertEqual(e2e.viewer_windows() - before, set(), "window open before Enter")

        self.viewer.press_enter()
        window = self.viewer.wait_window()
        end = self.viewer.wait_for_output(USAGE)
        time.sleep(0.5)
        output = self.viewer.output()
        self.assertEqual(len(output), end, "output after the usage lines: %r" % output[end:])

        self.assertTrue(output.startswith(BANNER))
        report = re.match(DRIVER_REPORT, output[len(BANNER):])
        self.assertIsNotNone(report, "no driver report in %r" % output[len(BANNER):])
        stencil_bits = int(report.group(4))
        rest = output[len(BANNER) + report.end():]
        warning = STENCIL_WARNING if stencil_bits < 6 else b""
        loads = b"".join(load_line(name, self.counts) for name in LOAD_ORDER)
        self.assertEqual(rest, warning + loads + USAGE)

        self.assertEqual(e2e.xdotool("getwindowname", window).rstrip("\n"), e2e.WINDOW_TITLE)
        self.assertEqual(e2e.window_geometry(window)[2:], (e2e.WIDTH, e2e.HEIGHT))

        self.viewer.type("\x1b")
        self.assertEqual(self.viewer.wait_exit(), 0)
        self.assertEqual(self.viewer.output(), output, "Escape printed something")

    def test_a_missing_model_file_ends_with_status_255_and_its_message(self):
        for missing in LOAD_ORDER:
            with self.subTest(missing=missing):
                os.remove(os.path.join(self.folder, missing))
                viewer = e2e.Viewer(FINLINES, self.folder).start()
                try:
                    viewer.press_enter()
                    self.assertEqual(viewer.wait_exit(), 255)
                    output = viewer.output()
                finally:
                    viewer.stop()
                report = re.match(DRIVER_REPORT, output[len(BANNER):])
                self.assertIsNotNone(report, output)
                earlier = LOAD_ORDER[:LOAD_ORDER.index(missing)]
                # The specified message first, then where the bundled models are.
                rest = output[len(BANNER) + report.end():]
                expected = (b"".join(load_line(n, self.counts) for n in earlier)
                            + b"failed to open input file %s\n" % missing.encode())
                self.assertEqual(rest[:len(expected)], expected)
                self.assertRegex(rest[len(expected):],
                                 rb"^the bundled models are in (/\S+): finlines --data \1\n$")
                bundled = re.match(rb"the bundled models are in (/\S+):", rest[len(expected):]).group(1)
                self.assertTrue(os.path.isfile(os.path.join(bundled, missing.encode())))
                e2e.write_models(self.folder)


TOO_LARGE = rb"The window of (\d+)x(\d+) pixels is larger than the graphics driver can draw: it is kept at (\d+)x(\d+)\n"


class WindowEdges(ViewerTest):
    def test_a_huge_window_is_kept_within_the_driver_and_said_once(self):
        start = self.start_viewer()
        v = self.viewer
        first = v.settled_picture()
        e2e.xdotool("windowsize", v.window, 32767, 32767)
        end = v.wait_for_output(b"\n", v.wait_for_output(b"kept at ", start))
        said = re.fullmatch(TOO_LARGE, v.output()[start:end])
        self.assertIsNotNone(said, "not one line about the size: %r" % v.output()[start:end])
        self.assertEqual(said.group(1, 2), (b"32767", b"32767"))
        kept = (int(said.group(3)), int(said.group(4)))
        self.assertLess(max(kept), 32767)
        self.assertGreaterEqual(min(kept), 4096)  # every driver of this decade
        e2e.wait_until(lambda: e2e.window_geometry(v.window)[2:] == kept,
                       what="the window kept at %dx%d" % kept)
        # Still alive, and as it was once the window is small again; a second
        # huge size is not said again.
        for size in ((30000, 20000), (640, 480)):
            e2e.xdotool("windowsize", v.window, *size)
            want = (min(size[0], kept[0]), min(size[1], kept[1]))
            e2e.wait_until(lambda: e2e.window_geometry(v.window)[2:] == want,
                           what="the window at %dx%d" % want)
        self.sync()
        self.assertIsNone(v.process.poll(), "finlines ended")
        # A frame of the huge size may still be on its way (seconds on a
        # loaded machine): wait for the small one rather than for quiet.
        try:
            e2e.wait_until(lambda: v.grab() == first, what="the first picture again")
        except e2e.TestFailure:
            self.assertPicture(v.grab(), first, "back at 640x480")
        self.assertEqual(re.sub(rb"z_near [0-9.]+\n", b"", v.output()[end:]), b"")
        v.type("\x1b")
        self.assertEqual(v.wait_exit(), 0)

    def test_closing_the_window_ends_with_status_0(self):
        closers = [("the close button", e2e.request_close),
                   ("another client destroying it", lambda w: e2e.xdotool("windowclose", w))]
        for label, close in closers:
            with self.subTest(label):
                end = self.start_viewer()
                close(self.viewer.window)
                self.assertEqual(self.viewer.wait_exit(), 0, self.viewer.errors())
                self.assertEqual(self.viewer.output()[end:], b"", "printed on closing")
                self.assertEqual(self.viewer.errors(), "")
                self.viewer.stop()
                self.viewer = None


class ClosedConsole(ViewerTest):
    def test_a_console_closed_early_does_not_end_the_viewer(self):
        # As under "finlines | head -1": the console's reader goes after the
        # first line, and everything printed from then on has nowhere to go.
        before = e2e.viewer_windows()
        process = subprocess.Popen([FINLINES], cwd=self.folder, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(process.stdout.readline(), b"\n")
            process.stdout.close()
            process.stdin.write(b"\n")
            process.stdin.close()
            window = e2e.wait_until(lambda: sorted(e2e.viewer_windows() - before), what="the window")[0]
            e2e.wait_until(lambda: e2e.map_state(window) == "IsViewable", what="the window to be mapped")
            e2e.xdotool("windowfocus", "--sync", window)
            e2e.xdotool("key", "s", "c", "p")  # echoes into the closed console
            time.sleep(0.5)
            self.assertIsNone(process.poll(), "finlines ended")
            e2e.xdotool("key", "Escape")
            self.assertEqual(process.wait(e2e.WAIT), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()


class Keys(ViewerTest):
    def test_each_key_echoes_its_setting_and_the_window_shows_them(self):
        start = self.start_viewer()
        expected = b""
        for key, echo in KEY_ECHOES:
            self.viewer.type(key)
            expected += echo
            if echo:
                self.viewer.wait_for_output(expected, start)
        self.assertEqual(self.viewer.output()[start:], expected)

        # Each key drew a frame in mode 9, which shows the same picture
        # every frame; finlines-shot runs the keys and draws once.
        replay = Replay(self.folder)
        replay.add("--keys", "".join(key for key, _ in KEY_ECHOES))
        self.assertMatches(replay, self.viewer.settled_picture(), "after the keys", (1, 2))
        self.assertEqual(self.viewer.output()[start:], expected, "the frames printed something")


class Menu(ViewerTest):
    def walk(self, steps):
        """Chooses each entry of `steps` (entry, settings, echo) with the
        mouse; the window must then show what finlines-shot draws with those
        settings made directly, the menu handler left out, and the console
        must show the echo."""
        replay = Replay(self.folder)
        previous = self.viewer.settled_picture()
        for entry, settings, echo in steps:
            label = MENU[entry - 1][0]
            with self.subTest(entry=entry, label=label):
                printed = len(self.viewer.output())
                self.viewer.choose_menu_entry(entry)
                for setting in settings:
                    replay.add("--set", setting)
                self.sync(replay)
                window = self.viewer.settled_picture()
                mode11 = "displayMode=11" in settings
                frames, expected = replay.match(window, (1, 2, 3, 4, 5) if mode11 else (2, 1, 3))
                if frames is None:
                    # Go on as if two frames were drawn, so that one mismatch
                    # does not fail all the entries after it.
                    replay.add("--frame", "--frame")
                    self.assertPicture(window, expected, label)
                if not settings:
                    self.assertEqual(window, previous, "a reminder entry changed the picture")
                previous = window
                self.assertEqual(re.sub(rb"z_near [0-9.]+\n", b"", self.viewer.output()[printed:]),
                                 echo)

    def test_every_menu_entry_chosen_with_the_mouse(self):
        self.start_viewer()
        self.walk(MENU_WALK)

    def test_with_fast_every_mode_shows_what_the_window_shows_without_it(self):
        """finlines --fast sends its vertices from arrays, as finlines-shot
        does: every display mode and the start-up picture are the window's
        own without the option, pixel for pixel. Intersect moves its copy at
        every frame, however many the window system asks for; its entry is
        left out here (the walk above checks it against finlines-shot)."""
        entries = [0] + [entry for entry in range(1, 12) if entry != INTERSECT_ENTRY]
        pictures = {}
        for args in ((), ("--fast",)):
            self.viewer = e2e.Viewer(FINLINES, self.folder, args).start()
            self.viewer.press_enter()
            self.viewer.wait_window()
            self.viewer.wait_for_output(USAGE)
            pictures[args] = []
            for entry in entries:
                if entry:
                    self.viewer.choose_menu_entry(entry)
                self.sync()
                pictures[args].append(self.viewer.settled_picture())
            self.viewer.stop()
            self.viewer = None
        for entry, plain, fast in zip(entries, pictures[()], pictures[("--fast",)]):
            label = MENU[entry - 1][0] if entry else "start-up"
            with self.subTest(label=label):
                self.assertPicture(fast, plain, "%s with --fast" % label)

    def test_the_bundled_jeep_in_the_window(self):
        """Start-up, valleys, intersections and both on the models of data/."""
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
        if not all(os.path.exists(os.path.join(data, name)) for name in LOAD_ORDER):
            self.skipTest("the bundled models are not in %s" % data)
        self.folder = os.path.abspath(data)
        self.start_viewer()
        self.assertMatches(Replay(self.folder), self.viewer.settled_picture(), "start-up", (1,))
        self.walk([step for step in MENU_WALK if step[0] in (7, 8, 11)])


class Mouse(ViewerTest):
    def predicted(self, *settings, frames=2):
        """finlines-shot's picture for the given settings, set directly, after
        the start-up frame."""
        words = ["--frame"]
        for setting in settings:
            words += ["--set", setting]
        return e2e.shot(SHOT, self.folder, *(words + ["--frame"] * (frames - 1)))

    def test_left_drag_turns_and_middle_drag_moves_the_view(self):
        self.start_viewer()
        replay = Replay(self.folder)
        first = self.viewer.settled_picture()
        v = self.viewer

        # Each motion event adds the whole way from the press point: 64
        # pixels across a 640-pixel window is one degree each time, and 48
        # pixels down a 480-pixel one another.
        v.pointer_to(320, 240)
        v.press(1)
        v.pointer_to(384, 240)
        v.pointer_to(384, 288)
        v.release(1)
        replay.add("--drag", "left:320,240:384,240", "--drag", "left:320,240:384,288")
        self.sync(replay)
        turned = v.settled_picture()
        self.assertNotEqual(turned, first)
        self.assertPicture(turned, self.predicted("rotY=92", "rotX=-89"), "left drag")
        self.assertMatches(replay, turned, "left drag replayed")

        # The middle button moves by (d * 5) / 40 in int arithmetic: 13
        # pixels give 1, -21 give -2 (truncated toward zero, not -3).
        v.pointer_to(320, 240)
        v.press(2)
        v.pointer_to(333, 227)
        v.pointer_to(299, 261)
        v.release(2)
        replay.add("--drag", "middle:320,240:333,227", "--drag", "middle:320,240:299,261")
        self.sync(replay)
        moved = v.settled_picture()
        self.assertNotEqual(moved, turned)
        self.assertPicture(moved, self.predicted("rotY=92", "rotX=-89", "panX=-1", "panY=-1"),
                           "middle drag")
        self.assertMatches(replay, moved, "middle drag replayed")

        # The button that counts is that of the last button event: a middle
        # click during a left drag turns the rest of the drag into a move,
        # measured from where the middle button was released.
        v.pointer_to(100, 100)
        v.press(1)
        v.pointer_to(164, 100)
        v.press(2)
        v.release(2)
        v.pointer_to(180, 140)
        v.release(1)
        replay.add("--drag", "left:100,100:164,100", "--drag", "middle:164,100:180,140")
        self.sync(replay)
        both = v.settled_picture()
        self.assertPicture(both, self.predicted("rotY=93", "rotX=-89", "panX=1", "panY=-6"),
                           "middle click inside a left drag")
        self.assertMatches(replay, both, "middle click inside a left drag replayed")

    def test_the_second_copy_of_intersect_moves_one_step_per_frame(self):
        self.start_viewer()
        replay = Replay(self.folder)
        v = self.viewer
        v.choose_menu_entry(INTERSECT_ENTRY)
        replay.add("--menu", 11)
        self.sync(replay)
        shown = v.settled_picture()
        frames = self.assertMatches(replay, shown, "mode 11", (1, 2, 3, 4, 5))
        # Each frame draws the copy at intersectOffset and steps it down by 1.
        offset = 100 - (frames - 1)
        self.assertPicture(shown, self.predicted("displayMode=11", "intersectOffset=%d" % offset,
                                                 frames=1), "mode 11 at %d" % offset)

        # From here every event draws exactly one frame, one step.
        self.sync(replay)
        shown = v.settled_picture(unlike=shown)
        self.assertMatches(replay, shown, "a key in mode 11", (1,))
        offset -= 1

        # Button presses and releases alone draw nothing.
        v.pointer_to(300, 200)
        v.press(1)
        v.release(1)
        v.press(2)
        v.release(2)
        self.sync(replay)
        shown = v.settled_picture(unlike=shown)
        self.assertMatches(replay, shown, "clicks in mode 11", (1,))
        offset -= 1

        # One motion event, one frame.
        v.drag(1, (300, 200), (396, 248))
        replay.add("--drag", "left:300,200:396,248")
        shown = v.settled_picture(unlike=shown)
        self.assertMatches(replay, shown, "a left drag in mode 11", (1,))
        offset -= 1
        v.drag(2, (300, 200), (340, 180))
        replay.add("--drag", "middle:300,200:340,180")
        shown = v.settled_picture(unlike=shown)
        self.assertMatches(replay, shown, "a middle drag in mode 11", (1,))
        offset -= 1
        self.assertPicture(shown, self.predicted("displayMode=11", "intersectOffset=%d" % offset,
                                                 "rotY=91.5", "rotX=-89", "panX=5", "panY=2",
                                                 frames=1), "mode 11 at %d, turned and moved" % offset)


class Record(ViewerTest):
    def test_a_recorded_session_replayed_headless_gives_the_last_frame_pixel_for_pixel(self):
        recording = os.path.join(self.scratch, "session.txt")
        self.viewer = e2e.Viewer(FINLINES, self.folder, ["--record", recording]).start()
        self.viewer.press_enter()
        self.viewer.wait_window()
        self.viewer.wait_for_output(USAGE)
        v = self.viewer
        # Mode 11 moves its second copy one step per frame drawn, so the
        # replay must draw exactly the frames the window drew.
        v.choose_menu_entry(INTERSECT_ENTRY)
        v.type("lltu")
        v.drag(1, (300, 200), (380, 250))
        v.drag(2, (300, 200), (260, 230))
        self.sync()
        xdotool_size = (520, 400)
        e2e.xdotool("windowsize", v.window, *xdotool_size)
        e2e.wait_until(lambda: e2e.window_geometry(v.window)[2:] == xdotool_size,
                       what="the window to take its new size")
        v.choose_menu_entry(13)  # charcoal style, mode 6
        v.type("s")
        self.sync()
        v.choose_menu_entry(INTERSECT_ENTRY)
        v.drag(1, (200, 150), (230, 170))
        self.sync()
        window = v.settled_picture()
        v.type("\x1b")
        self.assertEqual(v.wait_exit(), 0)

        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "models bundled")
        words = {line.split()[0] for line in lines[1:]}
        self.assertEqual(words, {"reshape", "menu", "key", "mouse", "motion", "display"}, lines)
        self.assertIn("reshape 520 400", lines)
        self.assertEqual(lines[-1], "key 27 %s" % lines[-1].split(" ", 2)[2])

        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            shutil.copy(recording, os.path.join(ARTIFACTS, "record_session.txt"))
        replayed = e2e.shot(SHOT, self.folder, "--replay", recording)
        self.assertEqual((replayed.width, replayed.height), xdotool_size)
        self.assertPicture(window, replayed, "replayed recording")

        # The same last frame, drawn again larger and supersampled.
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "big.png")
            result = subprocess.run([SHOT, "--data", self.folder, "--replay", recording, "--size",
                                     "1040x800", "--supersample", "2", "-o", out],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            big = e2e.read_picture(out)
        self.assertEqual((big.width, big.height), (1040, 800))

    def test_without_a_file_name_record_is_refused(self):
        result = subprocess.run([FINLINES, "--record"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, b"finlines: --record needs a FILE\n")
        self.assertEqual(result.stdout, b"")
        result = subprocess.run([FINLINES, "--record", "/nonexistent/session.txt"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"finlines: cannot record to /nonexistent/session.txt: No such file or directory\n")


def main():
    e2e.run_tests(__doc__, globals())


if __name__ == "__main__":
    main()
