"""Helpers for driving the real finlines window under an X server: the X
server itself, the viewer process with its console, real input events
through xdotool (XTest), window grabs with ImageMagick's import, and the
headless twin finlines-shot for the pictures the window must show.

Standard library only, plus the programs Xvfb, xdotool, xdpyinfo, import
and convert, and libX11 (through ctypes) for the close request.
"""
import argparse
import ctypes
import ctypes.util
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WINDOW_TITLE = "(Click right mouse for menu; keys l,s,z,c,L,S,Z) finlines@example.org"
WIDTH, HEIGHT = 640, 480

# The freeglut pop-up menu, measured on screenshots: it opens with its top
# left corner at the pointer; every entry is 25 pixels tall below a border
# of 2 pixels, one entry per menu row.
MENU_BORDER = 2
MENU_ENTRY_HEIGHT = 25

# xdotool's names for the characters that are not their own key name.
KEY_NAMES = {",": "comma", ".": "period", " ": "space", "\x1b": "Escape", "\r": "Return"}

# Generous: llvmpipe on a loaded machine.
WAIT = 20.0


class TestFailure(AssertionError):
    pass


def wait_until(condition, timeout=WAIT, step=0.02, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise TestFailure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)

# --- fixture models -----------------------------------------------------
#
# Small feature-rich models in the model text format (vertex count, "x y z"
# lines, triangle count, "a b c" lines), counter-clockwise triangles facing
# outwards. The viewer scales slots 1 and 2 by 300 and slot 0 by 36 when it
# loads them, so every shape is built in viewer units and divided by its
# slot's scale when written. The default view looks along +x from
# x = -500, with +z up and -y to the right; the picture spans about +-270
# units across and +-200 up.

# Load scale of each file's slot (face.dat keeps its coordinates).
FILE_SCALE = {"face.dat": 1.0, "venus.dat": 36.0, "lrover.dat": 300.0, "sparks.dat": 300.0}
MODEL_FILES = ("face.dat", "venus.dat", "lrover.dat", "sparks.dat")


class Mesh:
    def __init__(self):
        self.vertices = []
        self.triangles = []

    def quad(self, a, b, c, d):
        """Two triangles a b c, a c d; counter-clockwise seen from the front."""
        base = len(self.vertices)
        self.vertices += [a, b, c, d]
        self.triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]

    def extend(self, other):
        base = len(self.vertices)
        self.vertices += other.vertices
        self.triangles += [(a + base, b + base, c + base) for a, b, c in other.triangles]

    def transformed(self, function):
        out = Mesh()
        out.vertices = [function(v) for v in self.vertices]
        out.triangles = list(self.triangles)
        return out

    def write(self, path, scale=1.0):
        with open(path, "w") as f:
            f.write("%d\n" % len(self.vertices))
            for x, y, z in self.vertices:
                f.write("%.9g %.9g %.9g\n" % (x / scale, y / scale, z / scale))
            f.write("%d\n" % len(self.triangles))
            for a, b, c in self.triangles:
                f.write("%d %d %d\n" % (a, b, c))


def box(x0, x1, y0, y1, z0, z1):
    m = Mesh()
    m.quad((x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0))  # bottom, -z
    m.quad((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1))  # top, +z
    m.quad((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1))  # -y
    m.quad((x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0))  # +y
    m.quad((x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0))  # -x, towards the eye
    m.quad((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1))  # +x
    return m


def sphere(radius, slices=24, stacks=12):
    m = Mesh()
    for i in range(stacks + 1):
        theta = math.pi * i / stacks
        for j in range(slices):
            phi = 2 * math.pi * j / slices
            m.vertices.append((radius * math.sin(theta) * math.cos(phi),
                               radius * math.sin(theta) * math.sin(phi),
                               radius * math.cos(theta)))
    for i in range(stacks):
        for j in range(slices):
            a, b = i * slices + j, i * slices + (j + 1) % slices
            c, d = a + slices, b + slices
            if i > 0:
                m.triangles.append((a, c, b))
            if i < stacks - 1:
                m.triangles.append((b, c, d))
    return m


def trough(y_near, y_far, depth, height, strips=4):
    """A concave fold facing the eye: two strips from x = 0 at y_near and
    y_far back to a fold line at x = depth halfway between, running along z.
    With depth = half the width the face normals differ by 90 degrees."""
    m = Mesh()
    y_mid = (y_near + y_far) / 2.0
    for k in range(strips):
        z0 = -height / 2 + height * k / strips
        z1 = -height / 2 + height * (k + 1) / strips
        for (ya, xa), (yb, xb) in (((y_near, 0.0), (y_mid, depth)), ((y_mid, depth), (y_far, 0.0))):
            # The strip from (xa, ya) to (xb, yb); order the quad so that
            # its normal points towards -x.
            p = [(xa, ya, z0), (xb, yb, z0), (xb, yb, z1), (xa, ya, z1)]
            nx = (p[1][1] - p[0][1]) * (p[3][2] - p[0][2])  # x part of (p1-p0) x (p3-p0)
            m.quad(*(p if nx < 0 else p[::-1]))
    return m


def rotated(mesh, about_z_degrees, about_y_degrees, centre):
    cz, sz = math.cos(math.radians(about_z_degrees)), math.sin(math.radians(about_z_degrees))
    cy, sy = math.cos(math.radians(about_y_degrees)), math.sin(math.radians(about_y_degrees))

    def turn(v):
        x, y, z = (v[0] - centre[0], v[1] - centre[1], v[2] - centre[2])
        x, y = x * cz - y * sz, x * sz + y * cz
        x, z = x * cy + z * sy, -x * sy + z * cy
        return (x + centre[0], y + centre[1], z + centre[2])

    return mesh.transformed(turn)


def jeep_stand_in():
    """Slot 1, the start model: two boxes crossing each other (silhouettes,
    ridges, the crossing curves of mode 12), turned so that no face is seen
    edge-on, beside a concave trough (valleys)."""
    plus = Mesh()
    plus.extend(box(-30, 30, 0, 180, -25, 25))
    plus.extend(box(-50, 20, 60, 120, -120, 120))
    m = rotated(plus, 25, 15, (0, 90, 0))
    m.extend(trough(-40, -200, 80, 200))
    return m


def write_models(folder, skip=()):
    """Writes the four model files into folder, except those named in skip.
    Returns {file name: (vertex count, triangle count)} of all four."""
    models = {
        "face.dat": sphere(120),
        "venus.dat": rotated(box(-90, 90, -90, 90, -90, 90), 30, 20, (0, 0, 0)),
        "lrover.dat": jeep_stand_in(),
        "sparks.dat": rotated(box(-60, 60, -150, 150, -60, 60), -20, 35, (0, 0, 0)),
    }
    for name in MODEL_FILES:
        if name not in skip:
            models[name].write(os.path.join(folder, name), FILE_SCALE[name])
    return {name: (len(m.vertices), len(m.triangles)) for name, m in models.items()}


# --- the X server -------------------------------------------------------

class XServer:
    """The display to test on: $DISPLAY when it is set, otherwise an Xvfb
    of our own on a free display number, stopped again by stop()."""

    def __init__(self):
        self.process = None
        self.display = os.environ.get("DISPLAY")

    def start(self):
        if not self.display:
            read_end, write_end = os.pipe()
            # -displayfd lets the server pick a free display number and tell it.
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = b""
            with os.fdopen(read_end, "rb") as f:
                number = f.readline().strip()
            if not number:
                self.process.kill()
                raise TestFailure("Xvfb did not start")
            self.display = ":" + number.decode()
        os.environ["DISPLAY"] = self.display
        wait_until(lambda: subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0,
                   what="the X server " + self.display)
        return self

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None


def xdotool(*args):
    result = subprocess.run(["xdotool"] + [str(a) for a in args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise TestFailure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr))
    return result.stdout


def viewer_windows():
    result = subprocess.run(["xdotool", "search", "--name", "finlines@example.org"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return set(result.stdout.split())


def window_geometry(window):
    """(x, y, width, height) of a window on the screen."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def request_close(window):
    """What a window manager sends when the user clicks the close button:
    a WM_PROTOCOLS client message saying WM_DELETE_WINDOW. (xdotool's
    windowclose destroys the window instead, as another client may.)"""
    name = ctypes.util.find_library("X11")
    if not name:
        raise TestFailure("libX11 not found")
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        raise TestFailure("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)):
            raise TestFailure("XSendEvent failed")
        x.XSync(display, 0)
    finally:
        x.XCloseDisplay(display)


def map_state(window):
    result = subprocess.run(["xwininfo", "-id", str(window)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    for line in result.stdout.splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return "gone"


def menu_windows_shown():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "freeglut menu"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.split()


# --- pictures -----------------------------------------------------------

class Picture:
    """An RGB picture, rows top to bottom, 3 bytes per pixel."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise TestFailure("picture of %dx%d has %d bytes" % (width, height, len(data)))
        self.width, self.height, self.data = width, height, data

    def __eq__(self, other):
        return (self.width, self.height, self.data) == (other.width, other.height, other.data)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def differing_pixels(self, other):
        """Positions (x, y) where the two pictures differ."""
        out = []
        a, b = self.data, other.data
        if a == b:
            return out
        for i in range(0, min(len(a), len(b)), 3):
            if a[i:i + 3] != b[i:i + 3]:
                out.append(((i // 3) % self.width, (i // 3) // self.width))
        return out

    def count_colour(self, colour):
        target = bytes(colour)
        return sum(1 for i in range(0, len(self.data), 3) if self.data[i:i + 3] == target)

    def save(self, path):
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgb:-", path], input=self.data, check=True)


def read_picture(path_or_format, source=None):
    """Decodes an image file (or image bytes on stdin) to raw RGB."""
    args = ["convert", path_or_format, "-alpha", "off", "-depth", "8", "rgb:-"]
    size = subprocess.run(["identify", "-format", "%w %h", path_or_format],
                          input=source, stdout=subprocess.PIPE, check=True).stdout.split()
    data = subprocess.run(args, input=source, stdout=subprocess.PIPE, check=True).stdout
    return Picture(int(size[0]), int(size[1]), data)


def grab_window(window):
    """The window's pixels as the X server holds them."""
    png = subprocess.run(["import", "-window", str(window), "png:-"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE).stdout
    if not png:
        raise TestFailure("could not grab window %s" % window)
    return read_picture("png:-", png)


# --- the viewer in its window -------------------------------------------

class Viewer:
    """One run of finlines in `folder`, its console captured."""

    def __init__(self, binary, folder, args=()):
        self.binary, self.folder, self.args = binary, folder, list(args)
        self.process = None
        self.window = None
        self._output = {"stdout": bytearray(), "stderr": bytearray()}
        self._lock = threading.Lock()
        self._readers = []

    # console
    def start(self, stdin_text=b"\n"):
        """Starts finlines and waits for its prompt; `stdin_text` is the
        line press_enter() feeds it."""
        self._before = viewer_windows()
        self._stdin_text = stdin_text
        self.process = subprocess.Popen([self.binary] + self.args, cwd=self.folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for name in ("stdout", "stderr"):
            reader = threading.Thread(target=self._read, args=(name,), daemon=True)
            reader.start()
            self._readers.append(reader)
        self.wait_for_output(b"---Press enter to continue---\n")
        return self

    def press_enter(self):
        """Feeds the one line of standard input and closes it."""
        self.process.stdin.write(self._stdin_text)
        self.process.stdin.close()

    def _read(self, name):
        stream = getattr(self.process, name)
        for chunk in iter(lambda: stream.read1(65536), b""):
            with self._lock:
                self._output[name] += chunk

    def output(self):
        with self._lock:
            return bytes(self._output["stdout"])

    def errors(self):
        with self._lock:
            return bytes(self._output["stderr"]).decode(errors="replace")

    def wait_for_output(self, text, start=0, timeout=WAIT):
        """Waits until `text` appears in the console output after offset
        `start`; returns the offset just past it."""
        def found():
            i = self.output().find(text, start)
            return i + len(text) if i >= 0 else (self.process.poll() is not None and -1)
        try:
            where = wait_until(found, timeout, what="console text %r" % text)
        except TestFailure as timeout_error:
            raise TestFailure("%s; output so far:\n%r" % (timeout_error, self.output()[start:]))
        if where == -1:
            raise TestFailure("finlines ended (status %s) before printing %r; output so far:\n%s"
                              % (self.process.returncode, text, self.output().decode(errors="replace")))
        return where

    def wait_exit(self, timeout=WAIT):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("finlines did not end")
        for reader in self._readers:
            reader.join(5)
        self._wait_window_gone()
        return status

    def _wait_window_gone(self):
        """Waits for the X server to destroy the window of a viewer that has
        ended. The server may give the next client the ids of one that has
        just gone: a window still listed when the next viewer starts would
        make that viewer's new window look old."""
        if self.window:
            wait_until(lambda: self.window not in viewer_windows(), what="the ended viewer's window to go")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process:
            self._wait_window_gone()
        if self.process:
            for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
                try:
                    stream.close()
                except (OSError, ValueError):
                    pass

    # window
    def wait_window(self):
        """Waits for the window to appear and be mapped; moves it fully on
        screen (at -1, -1 its top row and left column would not exist)."""
        def new_window():
            fresh = viewer_windows() - self._before
            return sorted(fresh)[0] if fresh else None
        self.window = wait_until(new_window, what="the finlines window")
        wait_until(lambda: map_state(self.window) == "IsViewable", what="the window to be mapped")
        xdotool("windowmove", self.window, 0, 0)
        wait_until(lambda: window_geometry(self.window)[:2] == (0, 0), what="the window to move")
        self.origin = (0, 0)
        # There is no window manager: give the window the keyboard focus
        # itself, so that keys reach it wherever the pointer is.
        xdotool("windowfocus", "--sync", self.window)
        return self.window

    def grab(self):
        return grab_window(self.window)

    def settled_picture(self, unlike=None, quiet=0.3):
        """The window's picture once drawing has settled: (if `unlike` is
        given, first different from it, then) the same on grabs `quiet`
        seconds apart."""
        if unlike is not None:
            wait_until(lambda: self.grab() != unlike, what="the picture to change")
        last = self.grab()
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            time.sleep(quiet)
            now = self.grab()
            if now == last:
                return now
            last = now
        raise TestFailure("the picture did not settle")

    # input, in window coordinates
    def screen(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def type(self, characters):
        """One real key press and release per character, in order."""
        for c in characters:
            xdotool("key", KEY_NAMES.get(c, c))

    def pointer_to(self, x, y):
        xdotool("mousemove", *self.screen(x, y))

    def press(self, button):
        xdotool("mousedown", button)

    def release(self, button):
        xdotool("mouseup", button)

    def drag(self, button, start, end):
        """Press at start, one motion to end, release there."""
        self.pointer_to(*start)
        self.press(button)
        self.pointer_to(*end)
        self.release(button)

    def choose_menu_entry(self, entry, at=(20, 20)):
        """Opens the menu with the right button at `at`, moves the pointer
        to entry number `entry` (from 1) and releases the button there."""
        self.pointer_to(*at)
        self.press(3)
        wait_until(menu_windows_shown, what="the menu to open")
        x = at[0] + 40
        y = at[1] + MENU_BORDER + MENU_ENTRY_HEIGHT * (entry - 1) + MENU_ENTRY_HEIGHT // 2
        self.pointer_to(x, y)
        self.release(3)
        wait_until(lambda: not menu_windows_shown(), what="the menu to close")


# --- the headless twin --------------------------------------------------

def shot(binary, folder, *events):
    """What finlines-shot draws after the events (its command line words)."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "shot.png")
        result = subprocess.run([binary, "--data", folder] + [str(e) for e in events] + ["-o", out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if result.returncode != 0:
            raise TestFailure("finlines-shot %s failed (%d): %s"
                              % (" ".join(map(str, events)), result.returncode, result.stderr.decode()))
        return read_picture(out)


def require_programs(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise TestFailure("missing programs: " + " ".join(missing))


def run_tests(doc, test_globals):
    """The command line of a window test program: --finlines and --shot
    (the programs under test) and --artifacts (where pictures of failures
    go) become the module's FINLINES, SHOT and ARTIFACTS; the rest goes to
    unittest (test names, -k patterns)."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--finlines", required=True)
    parser.add_argument("--shot", required=True)
    parser.add_argument("--artifacts")
    args, rest = parser.parse_known_args()
    test_globals["FINLINES"] = os.path.abspath(args.finlines)
    test_globals["SHOT"] = os.path.abspath(args.shot)
    test_globals["ARTIFACTS"] = args.artifacts
    unittest.main(module=test_globals["__name__"], argv=[sys.argv[0]] + rest, verbosity=2)
