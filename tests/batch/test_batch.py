"""finlines-batch as a user runs it: pictures equal to finlines-shot's,
faults (a killed worker, a killed batch, Ctrl-C, bad meshes, rows and
outputs) without a lost or half-written picture, and shards through GNU
parallel.

usage: test_batch.py --batch B --shot S --mesh2dat M --data DIR --work DIR GROUP
Standard library only, plus GNU parallel for the Shards group.
"""
import argparse
import array
import csv
import math
import os
import resource
import shutil
import re
import signal
import stat
import struct
import subprocess
import sys
import time
import zlib

ARGS = None
SIZE = "160x120"


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# --- fixture meshes --------------------------------------------------------

def write_obj(path, vertices, faces):
    with open(path, "w") as f:
        for v in vertices:
            f.write("v %g %g %g\n" % v)
        for face in faces:
            f.write("f " + " ".join(str(i + 1) for i in face) + "\n")


def write_stl(path, vertices, faces):
    with open(path, "w") as f:
        f.write("solid s\n")
        for a, b, c in faces:
            f.write("facet normal 0 0 0\nouter loop\n")
            for i in (a, b, c):
                f.write("vertex %g %g %g\n" % vertices[i])
            f.write("endloop\nendfacet\n")
        f.write("endsolid s\n")


def write_ply(path, vertices, faces):
    with open(path, "w") as f:
        f.write("ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % (len(vertices), len(faces)))
        for v in vertices:
            f.write("%g %g %g\n" % v)
        for a, b, c in faces:
            f.write("3 %d %d %d\n" % (a, b, c))


def write_dat(path, vertices, faces):
    with open(path, "w") as f:
        f.write("%d\n" % len(vertices))
        for v in vertices:
            f.write("%g %g %g\n" % v)
        f.write("%d\n" % len(faces))
        for a, b, c in faces:
            f.write("%d %d %d\n" % (a, b, c))


def stairs():
    """Three steps as quads (OBJ through the importer): ridges and valleys."""
    vertices, faces = [], []
    profile = [(0, 0), (0, 1), (1, 1), (1, 2), (2, 2), (2, 3), (3, 3), (3, 0)]
    for y in (0.0, 2.0):
        for x, z in profile:
            vertices.append((x, y, z))
    n = len(profile)
    for i in range(n):
        j = (i + 1) % n
        faces.append((i, j, n + j, n + i))
    faces.append(tuple(range(n - 1, -1, -1)))  # the side walls, as one polygon each
    faces.append(tuple(range(n, 2 * n)))
    return vertices, faces


def ball(slices=16, stacks=8):
    """A closed sphere in the model format: silhouettes, no creases."""
    vertices = [(0.0, 0.0, 1.0)]
    for i in range(1, stacks):
        t = math.pi * i / stacks
        for j in range(slices):
            p = 2 * math.pi * j / slices
            vertices.append((math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)))
    vertices.append((0.0, 0.0, -1.0))
    faces = []
    ring = lambda i, j: 1 + (i - 1) * slices + j % slices
    for j in range(slices):
        faces.append((0, ring(1, j), ring(1, j + 1)))
    for i in range(1, stacks - 1):
        for j in range(slices):
            a, b, c, d = ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)
            faces += [(a, d, c), (a, c, b)]
    last = len(vertices) - 1
    for j in range(slices):
        faces.append((last, ring(stacks - 1, j + 1), ring(stacks - 1, j)))
    return vertices, faces


def write_sphere_ply(path, slices, stacks):
    """ball()'s sphere of 2 * slices * (stacks - 1) triangles as binary PLY,
    made here (big meshes are not kept in the repository)."""
    points, triangles = ball(slices, stacks)
    vertices = array.array("f", (c for p in points for c in p))
    count = len(points)
    face = struct.Struct("<Biii").pack
    faces = [face(3, *t) for t in triangles]
    with open(path, "wb") as f:
        f.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n" %
                 (count, len(faces))).encode())
        f.write(vertices.tobytes())
        f.write(b"".join(faces))
    return len(faces)


def box(low, high, vertices, faces):
    """A closed box as triangles, wound outward."""
    base = len(vertices)
    for i in range(8):
        vertices.append(tuple(high[k] if (i >> k) & 1 else low[k] for k in range(3)))
    for q in ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)):
        a, b, c, d = (base + i for i in q)
        faces += [(a, b, c), (a, c, d)]


def boat():
    """A long hull (6 along x) with a mast up +z: a shape whose way up and
    side show in any picture of it."""
    vertices, faces = [], []
    box((-3, -0.5, 0), (3, 0.5, 1), vertices, faces)
    box((-0.1, -0.1, 1), (0.1, 0.1, 5), vertices, faces)
    return vertices, faces


def fixture_meshes(folder):
    os.makedirs(folder, exist_ok=True)
    write_obj(os.path.join(folder, "stairs.obj"), *stairs())
    write_dat(os.path.join(folder, "ball.dat"), *ball())
    return ["stairs.obj", "ball.dat"]


# --- PNG -----------------------------------------------------------------

def read_png(path):
    """(width, height, rows of RGB bytes); raises on a broken file."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    at, idat, width = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and colour == 2, "%s is not 8-bit RGB" % path)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    check(kind == b"IEND", "%s has no end: cut short" % path)
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def boat_pose(path):
    """How a picture shows boat(): "up" (the mast above the hull), "down"
    (below it) or "lying"; and whether its long side is seen ("side") or
    its end ("end")."""
    _, _, rows = read_png(path)
    spans = []
    for y, row in enumerate(rows):
        xs = [i // 3 for i in range(0, len(row), 3) if row[i:i + 3] != b"\xff\xff\xff"]
        if xs:
            spans.append((y, min(xs), max(xs)))
    check(spans, "%s is empty" % path)
    top, bottom = spans[0][0], spans[-1][0]
    left, right = min(s[1] for s in spans), max(s[2] for s in spans)
    width, height = right - left + 1, bottom - top + 1
    fifth = max(1, height // 5)
    upper = max(s[2] - s[1] + 1 for s in spans[:fifth])
    lower = max(s[2] - s[1] + 1 for s in spans[-fifth:])
    pose = "up" if upper < width / 4 and lower > width * 0.7 else \
        "down" if lower < width / 4 and upper > width * 0.7 else "lying"
    return pose, "side" if width > height else "end"


def drawn_pixels(path):
    """Pixels that are not the white background."""
    _, _, rows = read_png(path)
    return sum(1 for row in rows for i in range(0, len(row), 3) if row[i:i + 3] != b"\xff\xff\xff")


# --- running the tools -----------------------------------------------------

def batch(*args, cwd=None, check_status=None):
    p = subprocess.run([ARGS.batch] + list(args), cwd=cwd, capture_output=True, text=True, timeout=300)
    if check_status is not None:
        check(p.returncode == check_status, "finlines-batch %s: status %d, not %d\n%s%s" %
              (" ".join(args), p.returncode, check_status, p.stdout, p.stderr))
    return p


def results(path):
    return list(csv.DictReader(open(path)))


def fresh(name):
    folder = os.path.join(ARGS.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def partial_files(folder):
    return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.endswith(".part")]


def write_jobs(path, header, rows):
    with open(path, "w") as f:
        f.write(",".join(header) + "\n")
        for row in rows:
            f.write(",".join(row) + "\n")


def many_jobs(folder, meshes, views, modes=(1, 7, 9)):
    rows = []
    for m in meshes:
        for v in range(views):
            for mode in modes:
                rows.append([m, "out/%s-%d-%d.png" % (m.replace(".", "_"), v, mode), str(mode),
                             "%g" % (90 + 360.0 * v / views), SIZE])
    write_jobs(os.path.join(folder, "jobs.csv"), ["mesh", "output", "mode", "rotY", "size"], rows)
    return rows



class Run:
    """One finished process: status, signal, its two streams, seconds and
    peak resident kilobytes (of it and the children it waited for)."""
    pass


def resident_kib(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_measured(args, cwd, stdin=None, timeout=40, env=None, preexec=None, kill_above_kib=1024 * 1024):
    """Runs the command with its streams in files (an endless input must not
    fill a pipe), waits through wait4 for its peak memory, kills it at the
    time limit or once it holds more than a gigabyte (a fault must not take
    the machine's memory)."""
    out_path = os.path.join(cwd, ".run-stdout")
    err_path = os.path.join(cwd, ".run-stderr")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        start = time.monotonic()
        p = subprocess.Popen(args, cwd=cwd, stdin=stdin if stdin is not None else subprocess.DEVNULL,
                             stdout=out, stderr=err, env=env, preexec_fn=preexec)
        if stdin is not None and stdin not in (subprocess.DEVNULL,):
            stdin.close()
        end = start + timeout
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > end or resident_kib(p.pid) > kill_above_kib:
                p.kill()
                pid, status, usage = os.wait4(p.pid, 0)
                break
            time.sleep(0.005)
        p.returncode = 0  # reaped here
    r = Run()
    r.seconds = time.monotonic() - start
    r.signal = os.WTERMSIG(status) if os.WIFSIGNALED(status) else 0
    r.status = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1
    r.kib = usage.ru_maxrss
    r.out = open(out_path).read()
    r.err = open(err_path).read()
    os.unlink(out_path)
    os.unlink(err_path)
    return r


class Failures:
    """The failed cases of a table, all of them told at its end."""
    def __init__(self):
        self.found = []

    def check(self, function, *args, **kwargs):
        try:
            function(*args, **kwargs)
        except (TestFailure, OSError, ValueError, struct.error, zlib.error) as e:
            self.found.append("%s: %s" % (type(e).__name__, e))

    def end(self):
        check(not self.found, "%d case(s) failed:\n%s" % (len(self.found), "\n\n".join(self.found)))


def check_case(name, r, status, line, stream="err", seconds=30, kib=400 * 1024):
    """A case ends in one line (on the given stream), the right status, no
    signal, within its time and memory."""
    text = r.err if stream == "err" else r.out
    lines = text.splitlines()
    where = "%s: status %d signal %d, %.1f s, %d KiB\nstdout:\n%s\nstderr:\n%s" % (
        name, r.status, r.signal, r.seconds, r.kib, r.out, r.err)
    check(r.signal == 0, "killed by a signal: " + where)
    check(r.status == status, "status %d, not %d: %s" % (r.status, status, where))
    check(len(lines) == 1, "not one line on std%s: %s" % (stream, where))
    check(line in lines[0], "the line lacks '%s': %s" % (line, where))
    check(r.seconds < seconds, "more than %d s: %s" % (seconds, where))
    check(r.kib < kib, "more than %d KiB: %s" % (kib, where))


# --- groups ------------------------------------------------------------------

def test_same_as_shot():
    """Every picture of a batch equals finlines-shot's for the same settings,
    pixel for pixel (and byte for byte with --small-png): the mesh sized for the bunny slot by mesh2dat, chosen as
    "Model - Bunny", then the job's events. A worker draws the jobs of a
    mesh in order, so mode 0 after mode 10 would draw its fins with the
    depth function mode 10 leaves if the pictures shared graphics state."""
    work = fresh("same")
    meshes = fixture_meshes(work)
    rows = [
        ["stairs.obj", "b.png", "7", "-60", "30", "", "", "", "lineWidth=2;sharpThreshold=0.5", SIZE],
        ["stairs.obj", "a.png", "9", "", "", "", "", "", "", ""],
        ["stairs.obj", "c.png", "10", "", "200", "20", "-10", "30", "", SIZE],
        ["ball.dat", "g.png", "10", "", "", "", "", "", "", SIZE],
        ["ball.dat", "d.png", "0", "", "", "", "", "", "", SIZE],
        ["ball.dat", "e.png", "6", "-45", "", "", "", "", "showObject=0;scaleT=0.4", "200x90"],
        ["ball.dat", "f.png", "", "", "", "", "", "", "scaleT=0.2", SIZE],
    ]
    header = ["mesh", "output", "mode", "rotX", "rotY", "panX", "panY", "panZ", "settings", "size"]
    write_jobs(os.path.join(work, "jobs.csv"), header, rows)
    batch("--jobs", "2", "jobs.csv", cwd=work, check_status=0)
    fast = {}
    for row in rows:
        fast[row[1]] = read_png(os.path.join(work, row[1]))
    batch("--jobs", "2", "--force", "--small-png", "jobs.csv", cwd=work, check_status=0)

    for mesh in meshes:
        data = os.path.join(work, "data-" + mesh)
        os.makedirs(data)
        for name in ("face", "venus", "lrover"):
            os.symlink(os.path.join(ARGS.data, name + ".dat"), os.path.join(data, name + ".dat"))
        subprocess.run([ARGS.mesh2dat, "--slot", "bunny", os.path.join(work, mesh), "-o",
                        os.path.join(data, "sparks.dat")], check=True, capture_output=True)
    for row in rows:
        cell = dict(zip(header, row))
        command = [ARGS.shot, "--data", os.path.join(work, "data-" + cell["mesh"])]
        if cell["size"]:
            command += ["--size", cell["size"]]
        command += ["--menu", "18"]
        if cell["mode"]:
            command += ["--menu", cell["mode"]]
        for name in ("rotX", "rotY", "panX", "panY", "panZ"):
            if cell[name]:
                command += ["--set", "%s=%s" % (name, cell[name])]
        for s in filter(None, cell["settings"].split(";")):
            command += ["--set", s]
        shot = os.path.join(work, "shot-" + cell["output"])
        subprocess.run(command + ["-o", shot], check=True, capture_output=True)
        mine = os.path.join(work, cell["output"])
        check(open(mine, "rb").read() == open(shot, "rb").read(),
              "%s (--small-png) differs from finlines-shot's %s (%s)" % (mine, shot, " ".join(command)))
        check(fast[cell["output"]] == read_png(shot),
              "%s (fast PNG) has other pixels than finlines-shot's %s" % (mine, shot))
        check(drawn_pixels(mine) > 100, "%s is (nearly) empty" % mine)
    every_mode_after_every_other(work)
    figure_options_as_shot(work)


# A table of the figure options, each as a JOBS cell and as finlines-shot
# takes it: output, mesh, mode, cells, finlines-shot's options.
FIGURES = [
    ("lineart.png", "stairs.obj", "10", {"line_art": "1"}, ["--line-art"]),
    ("colour.png", "stairs.obj", "10", {"colors": "ridge=red; background = #102030"},
     ["--color", "ridge=red", "--color", "background=#102030"]),
    ("super.png", "ball.dat", "", {"supersample": "2"}, ["--supersample", "2"]),
    ("clear.png", "stairs.obj", "9", {"transparent": "yes"}, ["--transparent"]),
    ("traced.png", "stairs.obj", "10", {"svg": "fig/traced.svg"}, ["--svg", "traced.svg"]),
    ("all.png", "ball.dat", "9", {"supersample": "2", "transparent": "1", "svg": "*.svg", "line_art": "true",
                                  "colors": "silhouette=blue"},
     ["--supersample", "2", "--transparent", "--svg", "all.svg", "--line-art", "--color", "silhouette=blue"]),
]


def figure_options_as_shot(work):
    """Each figure option as a JOBS column, and as an option of the batch for
    every job (a row's cell in its place), gives finlines-shot's picture
    (and SVG) byte for byte."""
    columns = ["supersample", "line_art", "colors", "transparent", "svg"]
    header = ["mesh", "output", "mode", "size"] + columns
    rows = [[mesh, "fig/" + out, mode, SIZE] + [cells.get(c, "") for c in columns]
            for out, mesh, mode, cells, _ in FIGURES]
    write_jobs(os.path.join(work, "figures.csv"), header, rows)
    batch("--jobs", "2", "--small-png", "figures.csv", cwd=work, check_status=0)
    # The batch's options for every job: a row's cell takes the place of a
    # flag or a value, and a row's colours follow the batch's.
    wide = [["stairs.obj", "wide/plain.png", "10", "", "", ""],
            ["stairs.obj", "wide/no-art.png", "10", "0", "", ""],
            ["ball.dat", "wide/once.png", "", "", "1", "ridge=green"]]
    write_jobs(os.path.join(work, "wide.csv"), ["mesh", "output", "mode", "line_art", "supersample", "colors"], wide)
    batch("--jobs", "1", "--small-png", "--line-art", "--supersample", "2", "--color", "silhouette=red",
          "--svg", "*.svg", "--size", SIZE, "wide.csv", cwd=work, check_status=0)
    cases = [(mesh, "fig/" + out, mode, shot) for out, mesh, mode, _, shot in FIGURES]
    cases += [("stairs.obj", "wide/plain.png", "10", ["--line-art", "--supersample", "2", "--color", "silhouette=red"]),
              ("stairs.obj", "wide/no-art.png", "10", ["--supersample", "2", "--color", "silhouette=red"]),
              ("ball.dat", "wide/once.png", "", ["--line-art", "--color", "silhouette=red", "--color", "ridge=green"])]
    failures = Failures()
    for mesh, out, mode, options in cases:
        shot = os.path.join(work, "shot-" + out.replace("/", "-"))
        svg = out[:-4] + ".svg" if "--svg" in options or out.startswith("wide/") else None
        options = list(options)
        if "--svg" in options:
            options[options.index("--svg") + 1] = shot[:-4] + ".svg"
        elif svg:
            options += ["--svg", shot[:-4] + ".svg"]
        command = [ARGS.shot, "--data", os.path.join(work, "data-" + mesh), "--size", SIZE, "--menu", "18"]
        command += (["--menu", mode] if mode else []) + options + ["-o", shot]
        subprocess.run(command, check=True, capture_output=True)

        def same(mine, theirs):
            check(os.path.exists(mine), "%s is missing" % mine)
            check(open(mine, "rb").read() == open(theirs, "rb").read(),
                  "%s differs from finlines-shot's %s (%s)" % (mine, theirs, " ".join(command)))
        failures.check(same, os.path.join(work, out), shot)
        if svg:
            failures.check(same, os.path.join(work, svg), shot[:-4] + ".svg")
    failures.end()
    check(open(os.path.join(work, "fig/lineart.png"), "rb").read() != open(os.path.join(work, "fig/colour.png"), "rb").read(),
          "the options changed nothing")


def mode_pairs(modes):
    """A sequence in which every mode follows every mode (itself too) once:
    a de Bruijn sequence of order 2, opened into a line."""
    k, a, out = len(modes), [0] * 4, []

    def db(t, p):
        if t > 2:
            if 2 % p == 0:
                out.extend(a[1:p + 1])
        else:
            a[t] = a[t - p]
            db(t + 1, p)
            for j in range(a[t - p] + 1, k):
                a[t] = j
                db(t + 1, t)
    db(1, 1)
    return [modes[i] for i in out + out[:1]]


def every_mode_after_every_other(work):
    """One worker draws a picture of every mode after a picture of every
    other mode in its one context; each equals finlines-shot's, drawn in a
    fresh process."""
    modes = mode_pairs([0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12])
    rows = [["stairs.obj", "pairs/%03d-%d.png" % (i, m), str(m), "-75", "110", SIZE] for i, m in enumerate(modes)]
    header = ["mesh", "output", "mode", "rotX", "rotY", "size"]
    write_jobs(os.path.join(work, "pairs.csv"), header, rows)
    batch("--jobs", "1", "--small-png", "pairs.csv", cwd=work, check_status=0)
    data = os.path.join(work, "data-stairs.obj")
    for row in rows:
        shot = os.path.join(work, "shot-" + row[1].replace("/", "-"))
        subprocess.run([ARGS.shot, "--data", data, "--size", SIZE, "--menu", "18", "--menu", row[2],
                        "--set", "rotX=-75", "--set", "rotY=110", "-o", shot], check=True, capture_output=True)
        mine = os.path.join(work, row[1])
        check(open(mine, "rb").read() == open(shot, "rb").read(),
              "%s (after %s) differs from finlines-shot's %s" % (mine, rows[rows.index(row) - 1][1], shot))


def start_batch(work, *args):
    return subprocess.Popen([ARGS.batch] + list(args), cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def start_stopped(work, *args):
    """The batch as start_batch starts it, but stopped before it runs (its
    process id known, to be sent SIGCONT)."""
    stop_then_run = "import os, signal, sys\nos.kill(os.getpid(), signal.SIGSTOP)\nos.execv(sys.argv[1], sys.argv[1:])"
    p = subprocess.Popen([sys.executable, "-c", stop_then_run, ARGS.batch] + list(args), cwd=work,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), "the batch did not stop before it ran: status %d" % status)
    return p


def wait_for_pictures(folder, count, process, timeout=120):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        n = len([f for f in os.listdir(folder) if f.endswith(".png")]) if os.path.isdir(folder) else 0
        if n >= count:
            return n
        check(process.poll() is None, "the batch ended before %d pictures" % count)
        time.sleep(0.01)
    raise TestFailure("no %d pictures after %d s" % (count, timeout))


def workers_of(pid):
    children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
    return [int(c) for c in children]


def reference_pictures(work):
    """The same jobs in a clean run, for comparing bytes."""
    ref = os.path.join(work, "reference")
    shutil.copytree(work, ref, ignore=shutil.ignore_patterns("out", "reference", "*-results.csv"))
    batch("jobs.csv", cwd=ref, check_status=0)
    return os.path.join(ref, "out")


def check_all_complete(work, rows, ref):
    out = os.path.join(work, "out")
    for row in rows:
        path = os.path.join(work, row[1])
        check(os.path.exists(path), "%s is missing" % path)
        check(open(path, "rb").read() == open(os.path.join(ref, os.path.basename(path)), "rb").read(),
              "%s differs from a clean run's picture" % path)
    check(not partial_files(work), "partial files left: %s" % partial_files(work))
    check(len(os.listdir(out)) == len(rows), "other files in out/: %s" % sorted(os.listdir(out)))


def batch_under_way(name, workers, pictures):
    """A batch of 96 small pictures started with `workers` workers, once
    `pictures` of them are there; with the pictures of a clean run."""
    work = fresh(name)
    fixture_meshes(work)
    rows = many_jobs(work, ["stairs.obj", "ball.dat"], 16)
    ref = reference_pictures(work)
    p = start_batch(work, "--jobs", str(workers), "jobs.csv")
    wait_for_pictures(os.path.join(work, "out"), pictures, p)
    return work, rows, ref, p


def test_killed_worker():
    """A worker killed mid-run: reported, its job drawn by another, every
    picture complete and right."""
    work, rows, ref, p = batch_under_way("killed-worker", 2, 3)
    victim = workers_of(p.pid)[0]
    os.kill(victim, signal.SIGKILL)
    out, err = p.communicate(timeout=300)
    check(p.returncode == 0, "status %d after a killed worker\n%s%s" % (p.returncode, out, err))
    # (Killed between two pictures it has no job to give away, but it is still reported.)
    check("(pid %d) died (killed by signal 9" % victim in err, "the dead worker is not reported:\n" + err)
    check_all_complete(work, rows, ref)
    statuses = {r["status"] for r in results(os.path.join(work, "jobs-results.csv"))}
    check(statuses == {"drawn"}, "results: %s" % statuses)


def snapshot(folder):
    return {f: (os.stat(os.path.join(folder, f)).st_ino, os.stat(os.path.join(folder, f)).st_mtime_ns)
            for f in os.listdir(folder) if f.endswith(".png")}


def rerun_finishes(work, rows, ref, before):
    """The rerun draws only what is missing: the pictures there stay the
    very files they were (none drawn twice)."""
    for f in before:
        read_png(os.path.join(work, "out", f))  # complete, not cut short
    p = batch("jobs.csv", cwd=work, check_status=0)
    check_all_complete(work, rows, ref)
    after = snapshot(os.path.join(work, "out"))
    for f, identity in before.items():
        check(after[f] == identity, "%s was drawn again by the rerun" % f)
    by_status = {}
    for r in results(os.path.join(work, "jobs-results.csv")):
        by_status.setdefault(r["status"], set()).add(os.path.basename(r["output"]))
    check(by_status.get("complete", set()) == set(before), "rerun skipped %s, not %s" %
          (sorted(by_status.get("complete", [])), sorted(before)))
    check(len(by_status.get("drawn", ())) == len(rows) - len(before), "rerun drew %s" % by_status.get("drawn"))
    return p


def locks_on_files_of(pid):
    """The lines of /proc/locks on files the process has open."""
    files = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            info = os.stat("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        files.add("%02x:%02x:%d" % (os.major(info.st_dev), os.minor(info.st_dev), info.st_ino))
    return [line for line in open("/proc/locks") if any(word in files for word in line.split())]


def wait_until_group_gone(group, seconds=10):
    """SIGKILL is delivered at once but a process ends a moment later: wait
    until no process of the group is still running (zombies do not count),
    as a user who reruns after a kill does."""
    end = time.time() + seconds
    while time.time() < end:
        running = False
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[2]) == group and fields[0] not in ("Z", "X"):
                running = True
                break
        if not running:
            return
        time.sleep(0.05)
    raise TestFailure("the killed batch's processes still run after %d s" % seconds)


def test_killed_batch():
    """The whole batch killed outright mid-run (parent and workers): the
    pictures there are whole, and a rerun completes the rest without
    drawing any twice or leaving a partial file."""
    work, rows, ref, p = batch_under_way("killed-batch", 3, 5)
    os.killpg(p.pid, signal.SIGKILL)
    p.communicate()
    wait_until_group_gone(p.pid)
    before = snapshot(os.path.join(work, "out"))
    check(0 < len(before) < len(rows), "the kill came too late: %d pictures" % len(before))
    rerun_finishes(work, rows, ref, before)


def test_interrupted():
    """Ctrl-C (SIGINT to the whole group, as a terminal sends it): the batch
    stops soon with 130, leaves no partial file, lists the jobs not drawn as
    stopped; a rerun finishes."""
    work, rows, ref, p = batch_under_way("interrupted", 2, 3)
    os.killpg(p.pid, signal.SIGINT)
    out, err = p.communicate(timeout=60)
    check(p.returncode == 130, "status %d after Ctrl-C\n%s%s" % (p.returncode, out, err))
    check(not partial_files(work), "partial files left: %s" % partial_files(work))
    listed = results(os.path.join(work, "jobs-results.csv"))
    check(len(listed) == len(rows), "the results list %d of %d jobs" % (len(listed), len(rows)))
    before = snapshot(os.path.join(work, "out"))
    drawn = {os.path.basename(r["output"]) for r in listed if r["status"] == "drawn"}
    check(drawn == set(before), "drawn %s but there are %s" % (sorted(drawn), sorted(before)))
    check(any(r["status"] == "stopped" for r in listed), "nothing stopped: Ctrl-C came too late")
    check("not drawn (stopped" in out, "no word of the stop:\n" + out)
    rerun_finishes(work, rows, ref, before)

    # Ctrl-C after a row has failed: the status is still the interruption's.
    work = fresh("interrupted-failed")
    fixture_meshes(work)
    rows = many_jobs(work, ["stairs.obj", "ball.dat"], 16)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "mode", "rotY", "size"],
               [["ball.dat", "out/bad.png", "5", "90", SIZE]] + rows)
    p = start_batch(work, "--jobs", "2", "jobs.csv")
    wait_for_pictures(os.path.join(work, "out"), 3, p)
    os.killpg(p.pid, signal.SIGINT)
    out, err = p.communicate(timeout=60)
    listed = {r["output"]: r["status"] for r in results(os.path.join(work, "jobs-results.csv"))}
    check(p.returncode == 130 and listed["out/bad.png"] == "failed" and "stopped" in listed.values(),
          "Ctrl-C with a failed row: status %d, bad.png %s\n%s%s" % (p.returncode, listed["out/bad.png"], out, err))


def test_failures():
    """A broken mesh, an output folder that cannot be made, a bad row: each
    reported on one line naming it and why, the rest drawn, status 1 with
    the count."""
    work = fresh("failures")
    fixture_meshes(work)
    with open(os.path.join(work, "broken.obj"), "w") as f:
        f.write("this is not a mesh\nv 1 2\nf 1 2 9\n")
    write_dat(os.path.join(work, "cut.dat"), [(0, 0, 0), (1, 0, 0)], [(0, 1, 5)])
    open(os.path.join(work, "blocked"), "w").write("a file where a folder should be\n")
    rows = [
        ["stairs.obj", "out/good1.png", "9"],
        ["broken.obj", "out/broken1.png", "9"],
        ["ball.dat", "blocked/x.png", "9"],
        ["ball.dat", "out/good2.png", "5"],
        ["cut.dat", "out/cut.png", "7"],
        ["broken.obj", "out/broken2.png", "1"],
        ["ball.dat", "out/good3.png", "1"],
        ["ball.dat", "out/good1.png", "1"],
        ["missing.obj", "out/missing.png", "1"],
        ["ball.dat", "out/other-model.png", "1", "currentModel=0"],
    ]
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "mode", "settings"], rows)
    p = batch("--jobs", "2", "jobs.csv", cwd=work, check_status=1)
    err = p.stderr
    lines = err.splitlines()

    def reported(*words):
        check(any(all(w in line for w in words) for line in lines), "no line with %s in:\n%s" % (words, err))

    reported("broken.obj:")
    check(sum("broken.obj:" in l for l in lines) == 1, "the broken mesh is reported more than once:\n" + err)
    reported("cut.dat:", "index")
    reported("missing.obj:")
    reported("blocked/x.png: cannot write into blocked: it is not a folder")
    reported("jobs.csv:5:", "mode '5' is not a display mode")
    reported("jobs.csv:9:", "out/good1.png", "line 2")
    reported("jobs.csv:11:", "currentModel cannot be set")
    reported("8 of 10 pictures failed")
    for good in ("good1", "good3"):
        check(drawn_pixels(os.path.join(work, "out", good + ".png")) > 100, good + " is not drawn")
    status = {int(r["line"]): r["status"] for r in results(os.path.join(work, "jobs-results.csv"))}
    check(status == {2: "drawn", 3: "failed", 4: "failed", 5: "failed", 6: "failed", 7: "failed", 8: "drawn",
                     9: "failed", 10: "failed", 11: "failed"}, "results: %s" % status)
    check(not partial_files(work), "partial files left: %s" % partial_files(work))

    # A job list that cannot be used at all is a command-line error.
    write_jobs(os.path.join(work, "bad.csv"), ["mesh", "output", "thickness"], [["a.obj", "a.png", "4"]])
    p = batch("bad.csv", cwd=work, check_status=2)
    check("bad.csv:1: unknown column 'thickness'" in p.stderr, p.stderr)


def generator(code):
    """A process writing an input on its standard output (for a pipe)."""
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


ENDLESS_ROWS = "import sys\nw = sys.stdout.buffer.write\nw(b'mesh,output\\n')\nwhile True: w(b'a.obj,b.png\\n' * 100000)"
ENDLESS_ROW = "import sys\nw = sys.stdout.buffer.write\nw(b'mesh,output\\n')\nwhile True: w(b'\\0' * 1000000)"


def test_jobs():
    """The command line and the jobs file, as a careless user or an attacker
    gives them: each case ends in one line, the right status, no signal, in
    bounded time and memory. Devices and endless pipes are refused within
    the caps; a pipe keeps its first bytes."""
    work = fresh("jobs")
    fixture_meshes(work)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"], [["ball.dat", "ball.png", SIZE]])
    ball = os.path.join(work, "ball.dat")
    open(os.path.join(work, "nul.csv"), "wb").write(b"mesh,output\nball\0.dat,nul.png\n")
    open(os.path.join(work, "long.csv"), "w").write("mesh,output\nball.dat,%s.png\n" % ("x" * 5000))
    plain = b"mesh,output\n%s,/nowhere/plain.png\n" % ball.encode()
    bom = b"\xef\xbb\xbf" + plain.replace(b"plain", b"bom")
    with open(os.path.join(work, "sparse.csv"), "wb") as f:  # a header, then a terabyte hole
        f.write(b"mesh,output\n")
        f.truncate(1 << 40)
    cases = [
        # name, arguments, standard input, status, the line, its stream
        ("--version", ["--version"], None, 0, "finlines-batch ", "out"),
        ("an unknown option before all else", ["--jobs", "0", "--bogus", "jobs.csv"], None, 2,
         "finlines-batch: unknown option '--bogus' (see 'finlines-batch --help')", "err"),
        ("an unknown short option", ["-q", "jobs.csv"], None, 2, "finlines-batch: unknown option '-q'", "err"),
        ("--jobs above its bound", ["--jobs", "100001", "jobs.csv"], None, 2,
         "finlines-batch: --jobs needs a whole number from 1 to 100000, not '100001'", "err"),
        ("--shard past an int", ["--shard", "1/99999999999", "jobs.csv"], None, 2,
         "finlines-batch: --shard needs K/N", "err"),
        ("--shard that wraps to 1/2", ["--shard", "4294967297/4294967298", "jobs.csv"], None, 2,
         "finlines-batch: --shard needs K/N", "err"),
        ("a device", ["/dev/zero"], None, 2, "finlines-batch: /dev/zero: is not a regular file or a pipe", "err"),
        ("a folder", ["."], None, 2, "finlines-batch: .: is a folder", "err"),
        ("an endless pipe of rows", ["--list", "/dev/stdin"], ENDLESS_ROWS, 2,
         "/dev/stdin:1000002: more than 1000000 jobs", "err"),
        ("an endless row", ["--list", "/dev/stdin"], ENDLESS_ROW, 2,
         "/dev/stdin:2: a row longer than 16384 bytes", "err"),
        ("a sparse terabyte", ["sparse.csv"], None, 2, "sparse.csv:2: a row longer than 16384 bytes", "err"),
        ("a pipe", ["--list", "/dev/stdin"], plain, 0, "2\t%s\t/nowhere/plain.png" % ball, "out"),
        ("a pipe with the mark", ["--list", "/dev/stdin"], bom, 0, "2\t%s\t/nowhere/bom.png" % ball, "out"),
        ("a NUL in a field", ["--list", "nul.csv"], None, 0, "nul.csv:2: field 1 holds a NUL byte", "out"),
        ("a field too long", ["--list", "long.csv"], None, 0, "long.csv:2: field 2 is longer than 4096 bytes", "out"),
        ("results that are the jobs file", ["--results", "./jobs.csv", "jobs.csv"], None, 2,
         "finlines-batch: the results file ./jobs.csv is the JOBS file", "err"),
        ("results that are a mesh", ["--results", "ball.dat", "jobs.csv"], None, 2,
         "finlines-batch: the results file ball.dat is the mesh ", "err"),
    ]
    failures = Failures()
    for name, args, stdin, status, line, stream in cases:
        if isinstance(stdin, bytes):
            r_fd, w_fd = os.pipe()
            os.write(w_fd, stdin)
            os.close(w_fd)
            source = os.fdopen(r_fd, "rb")
        elif isinstance(stdin, str):
            source = generator(stdin)
        else:
            source = None
        r = run_measured([ARGS.batch] + args, work, stdin=source)
        failures.check(check_case, name, r, status, line, stream)
    failures.end()

    # --help on standard output; and results that cannot be written are not
    # announced as written.
    r = run_measured([ARGS.batch, "--help"], work)
    check(r.status == 0 and r.out.startswith("usage: finlines-batch") and not r.err, "--help: %d\n%s" % (r.status, r.err))
    r = run_measured([ARGS.batch, "--results", "missing/r.csv", "jobs.csv"], work)
    check_case("unwritable results", r, 1, "finlines-batch: 1 pictures: 1 drawn", "out")
    check("results in" not in r.out and "cannot write the results: missing/" in r.err, r.out + r.err)
    # No more workers than the cores the process may use, and it says so.
    write_jobs(os.path.join(work, "two.csv"), ["mesh", "output", "size"],
               [["ball.dat", "two-%d.png" % i, SIZE] for i in range(2)])
    r = run_measured(["taskset", "-c", "0", ARGS.batch, "--jobs", "4", "two.csv"], work)
    check(r.status == 0 and "finlines-batch: --jobs 4: 1 worker, one per core this process may use" in r.err.splitlines(),
          "--jobs on one core: %d\n%s" % (r.status, r.err))


def file_digest(path):
    return open(path, "rb").read() if os.path.isfile(path) else None


def other_device_folder(near):
    """A folder on another file system than `near` (a tmpfs), or None."""
    device = os.stat(near).st_dev
    for candidate in ("/dev/shm", "/run/user/%d" % os.getuid(), "/tmp", "/run"):
        try:
            if os.stat(candidate).st_dev != device and os.access(candidate, os.W_OK):
                return candidate
        except OSError:
            pass
    return None


def test_outputs():
    """What an output may be: a picture cut short or of another size is drawn
    again, a whole one is kept; an output that is a mesh of the list, the
    jobs file or the results file is refused, and so is one file spelled
    several ways (./, a linked folder, .., doubled slashes); nothing else is
    replaced. Outputs on another file system, a planted link at the results'
    partial file and a full disk."""
    work = fresh("outputs")
    fixture_meshes(work)
    shutil.copy(os.path.join(work, "stairs.obj"), os.path.join(work, "cone.obj"))
    os.makedirs(os.path.join(work, "meshes"))
    shutil.copy(os.path.join(work, "stairs.obj"), os.path.join(work, "meshes", "real.obj"))
    os.symlink("meshes/real.obj", os.path.join(work, "alias.obj"))
    os.symlink(".", os.path.join(work, "here"))
    # Pictures there already: one whole, one cut before its end chunk, one
    # of the job's width but another height.
    write_jobs(os.path.join(work, "first.csv"), ["mesh", "output", "size"],
               [["ball.dat", "whole.png", SIZE], ["ball.dat", "cut.png", SIZE], ["ball.dat", "short.png", "160x60"]])
    batch("first.csv", cwd=work, check_status=0)
    cut = open(os.path.join(work, "cut.png"), "rb").read()
    check(cut[-12:-8] == b"\0\0\0\0" and cut[-8:-4] == b"IEND", "cut.png does not end in IEND")
    open(os.path.join(work, "cut.png"), "wb").write(cut[:-12])
    whole = os.stat(os.path.join(work, "whole.png"))
    rows = [
        # mesh, output, what becomes of it (a results status), its line on standard error
        ("ball.dat", "cut.png", "drawn", None),
        ("ball.dat", "short.png", "drawn", None),
        ("ball.dat", "whole.png", "complete", None),
        ("ball.dat", "ball.dat", "failed", "output ball.dat is the mesh of line 2, which it would replace"),
        ("cone.obj", "jobs.csv", "failed", "output jobs.csv is the JOBS file"),
        ("stairs.obj", "cone.obj", "failed", "output cone.obj is the mesh of line 6"),
        ("alias.obj", "alias.png", "drawn", None),
        ("stairs.obj", "meshes/real.obj", "failed", "output meshes/real.obj is the mesh of line 8"),
        ("ball.dat", "fifo.png", "failed", "output fifo.png: is not a regular file"),
        ("ball.dat", "x.png", "drawn", None),
        ("ball.dat", "./x.png", "failed", "output ./x.png is also the output of line 11 (x.png)"),
        ("stairs.obj", "././x.png", "failed", "output ././x.png is also the output of line 11"),
        ("ball.dat", "here/x.png", "failed", "output here/x.png is also the output of line 11"),
        ("ball.dat", "new/../x.png", "failed", "output new/../x.png is also the output of line 11"),
        ("ball.dat", "sub//y.png", "drawn", None),
        ("ball.dat", "sub/./y.png", "failed", "output sub/./y.png is also the output of line 16"),
    ]
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"], [[m, o, SIZE] for m, o, _, _ in rows])
    os.mkfifo(os.path.join(work, "fifo.png"))
    inputs = {f: file_digest(os.path.join(work, f)) for f in
              ("jobs.csv", "ball.dat", "cone.obj", "stairs.obj", "meshes/real.obj")}
    r = run_measured([ARGS.batch, "--jobs", "2", "jobs.csv"], work)
    failures = Failures()
    failures.check(check, r.status == 1 and r.signal == 0, "status %d signal %d\n%s" % (r.status, r.signal, r.err))
    listed = results(os.path.join(work, "jobs-results.csv"))
    failures.check(check, [x["job"] for x in listed] == [str(i + 1) for i in range(len(rows))],
                   "the job column: %s" % [x["job"] for x in listed])
    lines = r.err.splitlines()
    for (mesh, output, status, line), row in zip(rows, listed):
        name = "%s -> %s" % (mesh, output)
        failures.check(check, row["status"] == status, "%s: %s, not %s (%s)" % (name, row["status"], status, row["reason"]))
        if line:
            failures.check(check, sum(line in l for l in lines) == 1, "%s: not one line with '%s':\n%s" % (name, line, r.err))
        elif status == "drawn":
            failures.check(lambda: check(drawn_pixels(os.path.join(work, output)) > 100, name + ": not drawn"))
    for f, digest in inputs.items():
        failures.check(check, file_digest(os.path.join(work, f)) == digest, "%s was replaced" % f)
    after = os.stat(os.path.join(work, "whole.png"))
    failures.check(check, (after.st_ino, after.st_mtime_ns) == (whole.st_ino, whole.st_mtime_ns), "whole.png was drawn again")
    failures.check(check, not partial_files(work), "partial files left: %s" % partial_files(work))
    failures.check(check, stat.S_ISFIFO(os.stat(os.path.join(work, "fifo.png")).st_mode), "fifo.png was replaced")

    # The results file is checked against every output and SVG, and FIFOs
    # and devices are neither: a rename would put a file in the node's place
    # (as root, a char device of the test's own stands for /dev/null).
    write_jobs(os.path.join(work, "nodes.csv"), ["mesh", "output", "size", "svg"],
               [["ball.dat", "n1.png", SIZE, "n1.svg"], ["ball.dat", "n2.png", SIZE, ""]])
    batch("nodes.csv", cwd=work, check_status=0)
    nodes = {"n-fifo.csv": stat.S_IFIFO, "n-fifo.svg": stat.S_IFIFO}
    for name in nodes:
        os.mkfifo(os.path.join(work, name))
    if os.geteuid() == 0:
        nodes["n-null"] = stat.S_IFCHR
        os.mknod(os.path.join(work, "n-null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    else:
        print("note: not root, so no device node of the test's own; the device case is not run")
    write_jobs(os.path.join(work, "svg-nodes.csv"), ["mesh", "output", "size", "svg"],
               [["ball.dat", "s%d.png" % i, SIZE, name] for i, name in enumerate(sorted(nodes), 1)])
    kept = {f: file_digest(os.path.join(work, f)) for f in ("n1.png", "n1.svg", "n2.png", "nodes-results.csv")}
    cases = [
        # (name, arguments, status, a line on standard error)
        ("--results a picture", ["--results", "n2.png", "nodes.csv"], 2,
         "finlines-batch: the results file n2.png is the output of line 3"),
        ("--results an SVG", ["--results", "./n1.svg", "nodes.csv"], 2,
         "finlines-batch: the results file ./n1.svg is the svg of line 2"),
        ("--results a FIFO", ["--results", "n-fifo.csv", "nodes.csv"], 2,
         "finlines-batch: --results n-fifo.csv: is not a regular file"),
    ] + [("--results a device", ["--results", "n-null", "--force", "nodes.csv"], 2,
          "finlines-batch: --results n-null: is not a regular file")] * ("n-null" in nodes)
    for name, args, status, line in cases:
        failures.check(check_case, name, run_measured([ARGS.batch] + args, work), status, line)
    r = run_measured([ARGS.batch, "svg-nodes.csv"], work)
    failures.check(check, r.status == 1 and r.signal == 0, "SVGs that are nodes: status %d\n%s" % (r.status, r.err))
    for i, name in enumerate(sorted(nodes), 1):
        line = "svg-nodes.csv:%d: svg %s: is not a regular file" % (i + 1, name)
        failures.check(check, sum(line in l for l in r.err.splitlines()) == 1, "no line '%s':\n%s" % (line, r.err))
        failures.check(check, not os.path.exists(os.path.join(work, "s%d.png" % i)), "s%d.png was drawn" % i)
    for name, kind in nodes.items():
        failures.check(check, stat.S_IFMT(os.stat(os.path.join(work, name)).st_mode) == kind, name + " was replaced")
    for f, digest in kept.items():
        failures.check(check, file_digest(os.path.join(work, f)) == digest, "%s was replaced" % f)

    # Outputs on another file system: each partial file is beside its picture.
    elsewhere = other_device_folder(work)
    if elsewhere:
        far = os.path.join(elsewhere, "finlines-batch-test-%d" % os.getpid())
        shutil.rmtree(far, ignore_errors=True)
        write_jobs(os.path.join(work, "far.csv"), ["mesh", "output", "size"],
                   [["ball.dat", os.path.join(far, "p%d.png" % i), SIZE] for i in range(2)])
        r = run_measured([ARGS.batch, "far.csv"], work)
        failures.check(check_case, "outputs on another file system", r, 0,
                       "finlines-batch: 2 pictures: 2 drawn", "out")
        for i in range(2):
            failures.check(lambda: check(drawn_pixels(os.path.join(far, "p%d.png" % i)) > 100, "p%d.png not drawn" % i))
        shutil.rmtree(far, ignore_errors=True)
    else:
        print("note: no other file system to write to; the cross-device case is not run")

    # Batches of one list at once: each process writes a partial file of
    # its own, so neither removes or renames the other's.
    write_jobs(os.path.join(work, "twice.csv"), ["mesh", "output", "size"],
               [["ball.dat", "twice/%d.png" % i, "640x480"] for i in range(8)])
    twice = [start_batch(work, "--jobs", "2", "--force", "--small-png", "--results", "twice-%d.csv" % k, "twice.csv")
             for k in (1, 2, 3)]
    for k, p in enumerate(twice):
        out, err = p.communicate(timeout=120)
        failures.check(check, p.returncode == 0, "batch %d of three at once: status %d\n%s" % (k + 1, p.returncode, err))
    for i in range(8):
        data = open(os.path.join(work, "twice", "%d.png" % i), "rb").read()
        failures.check(check, data[:8] == b"\x89PNG\r\n\x1a\n" and data[-8:-4] == b"IEND", "twice/%d.png is not whole" % i)

    # A link planted where the results' partial file goes is not followed.
    victim = os.path.join(work, "victim.txt")
    open(victim, "w").write("precious\n")
    write_jobs(os.path.join(work, "planted.csv"), ["mesh", "output", "size"],
               [["ball.dat", "planted/%d.png" % i, SIZE] for i in range(12)])
    # Planted before the batch starts, under the name its process will use
    # (a live process's partial file is no stale one to clear away), so
    # that the batch meets the link whatever its speed.
    p = start_stopped(work, "--jobs", "1", "planted.csv")
    for name in (".planted-results.csv.part", ".planted-results.csv.%d.part" % p.pid):
        os.symlink(victim, os.path.join(work, name))
    os.kill(p.pid, signal.SIGCONT)
    out, err = p.communicate(timeout=120)
    failures.check(check, p.returncode == 0 and open(victim).read() == "precious\n",
                   "a planted link: status %d, victim %r\n%s" % (p.returncode, open(victim).read()[:60], err))
    failures.check(check, results(os.path.join(work, "planted-results.csv"))[0]["status"] == "drawn",
                   "the results are not written")
    if os.path.lexists(os.path.join(work, ".planted-results.csv.part")):
        os.unlink(os.path.join(work, ".planted-results.csv.part"))  # a name of no process: left alone

    # A full disk (a file-size limit here): the reason is the system's, no
    # partial file stays, the results (small) are still written.
    write_jobs(os.path.join(work, "full.csv"), ["mesh", "output", "mode", "size"],
               [["stairs.obj", "full.png", "10", "640x480"]])
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))
    r = run_measured([ARGS.batch, "full.csv"], work, preexec=limit)
    failures.check(check, r.status == 1 and r.signal == 0 and
                   any("full.png" in l and "File too large" in l for l in r.err.splitlines()) and
                   "Write Error" not in r.err and not os.path.exists(os.path.join(work, "full.png")),
                   "a full disk: status %d signal %d\n%s" % (r.status, r.signal, r.err))
    failures.check(check, not partial_files(work), "partial files left: %s" % partial_files(work))
    failures.end()


def test_importing():
    """Meshes bigger than a slot draw in the batch as finlines-shot --model
    draws them: a 320k- and a 1M-triangle sphere, read after the worker has
    drawn a picture (its graphics driver loaded, with many raster threads),
    simplified to fit, pixel for pixel finlines-shot's picture."""
    work = fresh("importing")
    fixture_meshes(work)
    # The 1M sphere first: after it, the heap of the process that read it
    # has room for the next without asking the system for more.
    counts = {"s1m.ply": write_sphere_ply(os.path.join(work, "s1m.ply"), 708, 708),
              "s320k.ply": write_sphere_ply(os.path.join(work, "s320k.ply"), 400, 401)}
    check(counts["s320k.ply"] >= 320000 and counts["s1m.ply"] >= 1000000, "sphere sizes %s" % counts)
    shots = {}
    for mesh in counts:
        shots[mesh] = subprocess.Popen([ARGS.shot, "--data", ARGS.data, "--model", mesh, "--size", SIZE, "-o",
                                        "shot-" + mesh + ".png"], cwd=work, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"],
               [["ball.dat", "ball.png", SIZE]] + [[m, m + ".png", SIZE] for m in counts])
    env = dict(os.environ, LP_NUM_THREADS="16")
    r = run_measured([ARGS.batch, "--jobs", "1", "jobs.csv"], work, env=env, timeout=240, kill_above_kib=4 << 20)
    failures = Failures()
    failures.check(check, r.status == 0 and r.signal == 0, "status %d signal %d\n%s" % (r.status, r.signal, r.err))
    for mesh, shot in shots.items():
        _, err = shot.communicate(timeout=240)
        failures.check(check, shot.returncode == 0, "finlines-shot --model %s: %d\n%s" % (mesh, shot.returncode, err))
        failures.check(lambda: check(read_png(os.path.join(work, mesh + ".png")) ==
                                     read_png(os.path.join(work, "shot-" + mesh + ".png")),
                                     "%s: the batch's picture is not finlines-shot's" % mesh))
        failures.check(lambda: check(drawn_pixels(os.path.join(work, mesh + ".png")) > 1000, mesh + " is not drawn"))
    failures.end()


def process_depth(pid):
    """How deep the tree of processes under pid goes (1: no children)."""
    try:
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
    except OSError:
        return 0
    return 1 + max([process_depth(int(c)) for c in children] or [0])


def test_import_interrupted():
    """Ctrl-C while the importer reads a mesh: its jobs are stopped, not failed
    as if the importer had crashed; status 130. And the mesh server killed
    while it reads."""
    work = fresh("import-interrupted")
    fixture_meshes(work)
    write_sphere_ply(os.path.join(work, "s1m.ply"), 708, 708)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"],
               [["s1m.ply", "a.png", SIZE], ["s1m.ply", "b.png", SIZE], ["ball.dat", "c.png", SIZE]])
    for attempt in range(5):  # again if the test was held up past the reading (interrupt_while)
        p = start_batch(work, "--jobs", "1", "--force", "jobs.csv")
        # The batch, its worker, the worker's mesh server, the importer's child.
        end = time.monotonic() + 60
        while process_depth(p.pid) < 4:
            check(time.monotonic() < end and p.poll() is None, "no importer seen")
            time.sleep(0.002)
        time.sleep(0.2)  # well into the reading (a second or more), past the child's own start
        interrupted = interrupt_while(p, lambda: reading_importers(p.pid))
        out, err = p.communicate(timeout=120)
        if interrupted:
            break
    check(interrupted, "the importer always ended too soon to be interrupted")
    check(p.returncode == 130, "status %d after Ctrl-C\n%s%s" % (p.returncode, out, err))
    status = {r["output"]: (r["status"], r["reason"]) for r in results(os.path.join(work, "jobs-results.csv"))}
    check(all(s == "stopped" for s, _ in status.values()), "results: %s\n%s" % (status, err))
    check("s1m.ply" not in err and "crash" not in err, "the interrupted import is reported:\n" + err)
    check(not partial_files(work), "partial files left: %s" % partial_files(work))

    # The mesh server itself killed while it reads, as a worker would be:
    # once, its worker hands over to a fresh one, which reads the mesh;
    # twice, that mesh fails with the reason and the other mesh is drawn.
    ended = "the mesh server ended (killed by signal 9 (Killed)) while reading it"
    given_up = "given up after 2 deaths while reading it; the last: " + ended
    for kills, code, wanted in ((1, 0, {"a.png": ("drawn", ""), "b.png": ("drawn", ""), "c.png": ("drawn", "")}),
                                (2, 1, {"a.png": ("failed", given_up), "b.png": ("failed", given_up),
                                        "c.png": ("drawn", "")})):
        name = "killed-server-%d.csv" % kills
        p = start_batch(work, "--jobs", "1", "--force", "--results", name, "jobs.csv")
        killed = kill_mesh_readers(p, kills)
        out, err = p.communicate(timeout=120)
        status = {r["output"]: (r["status"], r["reason"]) for r in results(os.path.join(work, name))}
        check(p.returncode == code and status == wanted, "a mesh server killed %d times: status %d, %s\n%s" %
              (kills, p.returncode, status, err))
        check(sum("s1m.ply: " + ended in line and "goes to another worker" in line for line in err.splitlines()) ==
              kills - (kills == 2), "not one line for each death handed on:\n" + err)
        check(sum("s1m.ply: " + given_up in line for line in err.splitlines()) == (kills == 2),
              "the mesh given up is not said once:\n" + err)
        check(len(set(killed)) == kills, "the same server counted twice: %s" % killed)


def interrupt_while(p, condition):
    """Ctrl-C to the batch's group if `condition()` holds with the whole
    group stopped, so that nothing changes between the look and the
    signal; whether it was sent."""
    os.killpg(p.pid, signal.SIGSTOP)
    try:
        holds = bool(condition())
        if holds:
            os.killpg(p.pid, signal.SIGINT)
    finally:
        os.killpg(p.pid, signal.SIGCONT)
    return holds


def alive(pid):
    """Whether pid runs: not gone, not a zombie waiting to be reaped (an
    importer that has handed back its mesh is one until its server reaps
    it, and Ctrl-C then finds the reading already over)."""
    try:
        state = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


def reading_importers(pid):
    """The importers under pid that still read."""
    return [i for i in importers_under(pid) if alive(i)]


def importers_under(pid):
    """The importers' children running under the batch pid (batch, worker,
    the worker's mesh server, the importer's child)."""
    found = []
    for worker in workers_of(pid):
        try:
            for server in workers_of(worker):
                found += workers_of(server)
        except OSError:
            pass  # ended while we looked
    return found


def mesh_reader(batch_pid):
    """The mesh server that is reading a mesh now (the parent of an
    importer's child), or None."""
    for child in importers_under(batch_pid):
        try:
            return int(open("/proc/%d/stat" % child).read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return None


def kill_mesh_readers(p, count, sig=signal.SIGKILL):
    """Sends `sig` to `count` mesh servers in turn, each while it reads (it
    holds the mesh's lock then); returns their pids."""
    done = []
    end = time.monotonic() + 60
    while len(done) < count:
        check(time.monotonic() < end and p.poll() is None, "no mesh server seen reading (%d of %d)" % (len(done), count))
        reader = mesh_reader(p.pid)
        if reader and reader not in done:
            os.kill(reader, sig)
            done.append(reader)
        time.sleep(0.002)
    return done


def test_shared_meshes():
    """The workers' mesh servers share what they read: three workers drawing
    one slow mesh start one importer between them, and the two pictures from
    the shared mesh are the bytes of the one read here. Ctrl-C while two
    servers wait for the third's reading stops all three jobs."""
    work = fresh("shared-meshes")
    write_sphere_ply(os.path.join(work, "s1m.ply"), 708, 708)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"],
               [["s1m.ply", name, SIZE] for name in ("a.png", "b.png", "c.png")])
    p = start_batch(work, "--jobs", "3", "--small-png", "jobs.csv")
    seen = set()
    end = time.monotonic() + 120
    while p.poll() is None and time.monotonic() < end:
        seen.update(importers_under(p.pid))
        time.sleep(0.002)
    out, err = p.communicate(timeout=60)
    check(p.returncode == 0, "status %d\n%s%s" % (p.returncode, out, err))
    check(len(seen) == 1, "%d importers for one mesh in three workers\n%s" % (len(seen), err))
    pictures = [open(os.path.join(work, name), "rb").read() for name in ("a.png", "b.png", "c.png")]
    check(pictures[0] == pictures[1] == pictures[2], "the pictures of one mesh and view differ")
    check(drawn_pixels(os.path.join(work, "a.png")) > 1000, "a.png is not drawn")

    # Ctrl-C while the importer still reads, seen with the batch stopped (a
    # test process held up longer than the reading takes tries again).
    for attempt in range(5):
        p = start_batch(work, "--jobs", "3", "--force", "--results", "stopped.csv", "jobs.csv")
        end = time.monotonic() + 120
        while not importers_under(p.pid):
            check(time.monotonic() < end and p.poll() is None, "no importer seen")
            time.sleep(0.002)
        time.sleep(0.2)  # the other two servers are waiting for it by now
        interrupted = interrupt_while(p, lambda: reading_importers(p.pid))
        out, err = p.communicate(timeout=120)
        if interrupted:
            break
    check(interrupted, "the reading always ended before Ctrl-C")
    status = {r["output"]: r["status"] for r in results(os.path.join(work, "stopped.csv"))}
    check(p.returncode == 130 and set(status.values()) == {"stopped"},
          "Ctrl-C while servers wait for a mesh: status %d, %s\n%s" % (p.returncode, status, err))
    check(not partial_files(work), "partial files left: %s" % partial_files(work))

    # The server reading it stopped (SIGSTOP): the others do not wait for
    # it for ever but read the mesh themselves, and draw every picture but
    # the stopped one's; once it goes on, that one too. All six are
    # finlines-shot's picture.
    shot = subprocess.run([ARGS.shot, "--data", ARGS.data, "--model", "s1m.ply", "--size", SIZE, "-o", "shot.png"],
                          cwd=work, capture_output=True, text=True, timeout=240)
    check(shot.returncode == 0, "finlines-shot --model s1m.ply: %d\n%s" % (shot.returncode, shot.stderr))
    names = ["stop%d.png" % i for i in range(6)]
    write_jobs(os.path.join(work, "stop.csv"), ["mesh", "output", "size"], [["s1m.ply", n, SIZE] for n in names])
    p = start_batch(work, "--jobs", "3", "--small-png", "stop.csv")
    reader = None
    try:
        reader = kill_mesh_readers(p, 1, signal.SIGSTOP)[0]
        end = time.monotonic() + 200  # the test's own bound, far beyond three readings
        while len([n for n in names if os.path.exists(os.path.join(work, n))]) < 5:
            check(time.monotonic() < end and p.poll() is None,
                  "%s pictures while a mesh server is stopped" % [n for n in names if os.path.exists(os.path.join(work, n))])
            time.sleep(0.05)
    finally:
        if reader:
            os.kill(reader, signal.SIGCONT)
    out, err = p.communicate(timeout=120)
    check(p.returncode == 0, "status %d after a stopped mesh server went on\n%s%s" % (p.returncode, out, err))
    for n in names:
        check(open(os.path.join(work, n), "rb").read() == open(os.path.join(work, "shot.png"), "rb").read(),
              "%s is not finlines-shot's picture" % n)

    # The server reading it killed while two others wait for its lock: one
    # death, not the mesh's failure; all six drawn again, the same bytes.
    for n in names:
        os.remove(os.path.join(work, n))
    p = start_batch(work, "--jobs", "3", "--small-png", "--results", "killed.csv", "stop.csv")
    kill_mesh_readers(p, 1)
    out, err = p.communicate(timeout=120)
    status = [r["status"] for r in results(os.path.join(work, "killed.csv"))]
    check(p.returncode == 0 and status == ["drawn"] * 6, "a killed shared reader: status %d, %s\n%s" %
          (p.returncode, status, err))
    for n in names:
        check(open(os.path.join(work, n), "rb").read() == open(os.path.join(work, "shot.png"), "rb").read(),
              "%s is not finlines-shot's picture after a killed reader" % n)

    # Once a shared mesh is read, no lock is held on what the servers share
    # (the files the batch itself has open: the graphics driver's own files
    # are the workers'): a lock kept until its server ends would make every
    # other server wait that long. One worker, one mesh: after its first
    # picture nothing reads any more.
    write_dat(os.path.join(work, "ball.dat"), *ball())
    write_jobs(os.path.join(work, "many.csv"), ["mesh", "output", "size"],
               [["ball.dat", "many/%d.png" % i, "640x480"] for i in range(300)])
    p = start_batch(work, "--jobs", "1", "many.csv")
    wait_for_pictures(os.path.join(work, "many"), 1, p)
    os.killpg(p.pid, signal.SIGSTOP)
    try:
        held = locks_on_files_of(p.pid)
        pictures = len(os.listdir(os.path.join(work, "many")))
    finally:
        os.killpg(p.pid, signal.SIGCONT)
    out, err = p.communicate(timeout=120)
    check(p.returncode == 0 and pictures < 300, "status %d after %d pictures\n%s" % (p.returncode, pictures, err))
    check(not held, "locks held by the batch after its mesh was read:\n%s" % "".join(held))


def reading_with_driver(worker):
    """The worker has its graphics driver loaded (it is past its start, so
    it has told the batch it waits for its mesh) while an importer under
    its mesh server reads."""
    try:
        servers = workers_of(worker)
        reading = any(workers_of(server) for server in servers)
        return reading and "_dri.so" in open("/proc/%d/maps" % worker).read()
    except OSError:
        return False  # ended while we looked


def test_killed_drawing():
    """A worker killed while it writes a picture, twice (the mesh read long
    before): the deaths are the picture's, not its mesh's, so after two the
    picture is given up and the mesh's other pictures are drawn; no third
    worker tries it. Its SVG, written before the PNG, goes with it. And two
    workers killed while their meshes are read: the mesh is given up."""
    work = fresh("killed-drawing")
    fixture_meshes(work)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "mode", "size", "svg"],
               [["ball.dat", "big.png", "10", "4096x4096", "big.svg"], ["ball.dat", "small1.png", "9", SIZE, ""],
                ["ball.dat", "small2.png", "9", SIZE, ""]])
    p = start_batch(work, "--jobs", "1", "--small-png", "jobs.csv")
    kills = []
    end = time.monotonic() + 120
    while p.poll() is None and time.monotonic() < end:
        partial = [f for f in os.listdir(work) if f.startswith(".big.png.") and f.endswith(".part")]
        if partial:
            pid = int(partial[0].split(".")[-2])
            if pid not in kills:
                os.kill(pid, signal.SIGKILL)
                kills.append(pid)
        time.sleep(0.001)
    out, err = p.communicate(timeout=60)
    check(len(kills) == 2, "%d workers wrote big.png (killed: %s)\n%s" % (len(kills), kills, err))
    check(p.returncode == 1, "status %d\n%s%s" % (p.returncode, out, err))
    check("while drawing big.png" in err and "while reading" not in err, "the deaths are not told as drawing:\n" + err)
    status = {r["output"]: (r["status"], r["reason"]) for r in results(os.path.join(work, "jobs-results.csv"))}
    check(status["big.png"] == ("failed", "drawing it killed 2 workers (killed by signal 9 (Killed))") and
          status["small1.png"][0] == "drawn" and status["small2.png"][0] == "drawn", "results: %s" % status)
    check(not partial_files(work), "partial files left: %s" % partial_files(work))
    check(not os.path.exists(os.path.join(work, "big.svg")), "the SVG of a picture given up is there")

    # Workers killed while their mesh server reads the slow mesh: after two
    # the mesh is given up, its jobs failed with the count, and no third
    # worker reads it; the other mesh is drawn.
    write_sphere_ply(os.path.join(work, "s1m.ply"), 708, 708)
    write_jobs(os.path.join(work, "reading.csv"), ["mesh", "output", "size"],
               [["s1m.ply", "a.png", SIZE], ["s1m.ply", "b.png", SIZE], ["ball.dat", "c.png", SIZE]])
    # Each worker is stopped before it is looked at, so that its reading
    # cannot end between the look and the kill; a test process held up
    # longer than a reading takes starts the batch again.
    for attempt in range(5):
        p = start_batch(work, "--jobs", "1", "--force", "--results", "reading-results.csv", "reading.csv")
        kills, late = [], False
        end = time.monotonic() + 120
        while p.poll() is None and time.monotonic() < end and not late:
            for worker in workers_of(p.pid):
                if worker not in kills and reading_with_driver(worker):
                    time.sleep(0.2)  # its "reading" told to the batch, well before the reading ends
                    os.kill(worker, signal.SIGSTOP)
                    late = not reading_with_driver(worker)
                    os.kill(worker, signal.SIGCONT if late else signal.SIGKILL)
                    if late:
                        os.killpg(p.pid, signal.SIGKILL)
                        break
                    kills.append(worker)
            time.sleep(0.002)
        out, err = p.communicate(timeout=60)
        if not late:
            break
        wait_until_group_gone(p.pid)
    check(not late, "the reading of s1m.ply always ended before its worker was killed")
    reason = "reading it killed 2 workers (killed by signal 9 (Killed))"
    status = {r["output"]: (r["status"], r["reason"]) for r in results(os.path.join(work, "reading-results.csv"))}
    check(len(kills) == 2 and p.returncode == 1 and status == {"a.png": ("failed", reason), "b.png": ("failed", reason),
                                                               "c.png": ("drawn", "")},
          "%d workers killed while reading s1m.ply, status %d, %s\n%s" % (len(kills), p.returncode, status, err))
    check(sum("s1m.ply: " + reason in line for line in err.splitlines()) == 1, "not one line for the mesh:\n" + err)


def test_shards():
    """--shard K/N run by GNU parallel: the parts are disjoint and together
    the whole job list, each job drawn exactly once."""
    work = fresh("shards")
    fixture_meshes(work)
    rows = many_jobs(work, ["stairs.obj", "ball.dat"], 4, modes=(1, 9))  # 16 jobs
    rows.append(["nothing.obj", "out/nothing.png", "9", "", ""])  # a bad job belongs to one part too
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "mode", "rotY", "size"], rows)
    parts = 3
    p = subprocess.run(["parallel", "--will-cite", "--halt", "never", ARGS.batch, "--jobs", "1", "--shard",
                        "{}/%d" % parts, "jobs.csv", ":::"] + [str(k) for k in range(1, parts + 1)],
                       cwd=work, capture_output=True, text=True, timeout=300)
    check(p.returncode == 1, "GNU parallel: status %d (one part holds the failing job)\n%s%s" %
          (p.returncode, p.stdout, p.stderr))
    seen = []
    for k in range(1, parts + 1):
        listed = results(os.path.join(work, "jobs-results-%d-of-%d.csv" % (k, parts)))
        check(listed, "part %d is empty" % k)
        seen += [r["output"] for r in listed]
    wanted = [r[1] for r in rows]
    check(sorted(seen) == sorted(wanted), "the parts hold %s, the list %s" % (sorted(seen), sorted(wanted)))
    for r in rows[:-1]:
        read_png(os.path.join(work, r[1]))
    # And as --list says, for any number of parts.
    for n in (1, 2, 5, 17, 20):
        got = []
        for k in range(1, n + 1):
            got += batch("--list", "--shard", "%d/%d" % (k, n), "jobs.csv", cwd=work, check_status=0).stdout.splitlines()
        check(len(got) == len(rows) and len(set(got)) == len(rows), "%d parts: %d jobs listed" % (n, len(got)))


def test_short_form():
    """--meshes DIR --views N --modes: every mesh x view x mode, the views
    turned evenly about the vertical axis, the first the default view."""
    work = fresh("short")
    meshes = os.path.join(work, "meshes")
    fixture_meshes(meshes)
    open(os.path.join(meshes, "notes.txt"), "w").write("not a mesh\n")
    p = batch("--meshes", meshes, "--views", "4", "--modes", "7,9", "--size", SIZE, "--out", "pictures",
              cwd=work, check_status=0)
    # Not on a terminal: plain progress lines, no bar.
    check("finlines-batch: 16/16 pictures" in p.stderr and "\r" not in p.stderr, "progress:\n" + p.stderr)
    names = sorted(os.listdir(os.path.join(work, "pictures")))
    expected = sorted(["%s-v%02d-m%d.png" % (m, v, mode) for m in ("ball", "stairs") for v in range(4)
                       for mode in (7, 9)] + ["results.csv"])
    check(names == expected, "pictures: %s" % names)
    # The same as the JOBS form with rotY 90, 180, 270, 360.
    rows = [["meshes/stairs.obj", "same-%d.png" % v, "9", "%g" % (90 + 90 * v), SIZE] for v in range(4)]
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "mode", "rotY", "size"], rows)
    batch("jobs.csv", cwd=work, check_status=0)
    for v in range(4):
        a = open(os.path.join(work, "pictures", "stairs-v%02d-m9.png" % v), "rb").read()
        check(a == open(os.path.join(work, "same-%d.png" % v), "rb").read(), "view %d differs" % v)
    check(open(os.path.join(work, "same-0.png"), "rb").read() != open(os.path.join(work, "same-1.png"), "rb").read(),
          "the views are all the same picture")

    # Names that cannot collide: meshes of one stem in several formats, a
    # stem that looks like another's name with its format, a stem that is
    # another's whole name.
    clash = os.path.join(work, "clash")
    os.makedirs(clash)
    vertices, faces = ball(8, 4)
    write_obj(os.path.join(clash, "a.obj"), vertices, faces)
    write_stl(os.path.join(clash, "a-obj.stl"), vertices, faces)
    write_stl(os.path.join(clash, "a.obj.stl"), vertices, faces)
    write_ply(os.path.join(clash, "a.ply"), vertices, faces)
    p = batch("--meshes", clash, "--size", SIZE, "--out", "clash-out", cwd=work)
    names = sorted(f for f in os.listdir(os.path.join(work, "clash-out")) if f.endswith(".png"))
    check(p.returncode == 0 and names == ["a-obj-v00-m9.png", "a.obj-v00-m9.png", "a.obj.stl-v00-m9.png",
                                          "a.ply-v00-m9.png"], "short-form names: %s\n%s" % (names, p.stderr))

    # --results FILE of a part gets the part's name too.
    batch("--shard", "2/3", "--results", "named.csv", "jobs.csv", cwd=work, check_status=0)
    check(os.path.exists(os.path.join(work, "named-2-of-3.csv")) and not os.path.exists(os.path.join(work, "named.csv")),
          "--results with --shard: %s" % sorted(os.listdir(work)))


def test_axes():
    """A mesh's axes in the batch as in finlines-shot --model: the boat as
    a z-up STL and a y-up OBJ stands up side-on by default; the columns up
    and front (and the batch's --up) turn it, each picture equal to
    finlines-shot's with the same axes, and the same file with other axes
    in one worker is prepared again, not taken from the last."""
    work = fresh("axes")
    vertices, faces = boat()
    write_stl(os.path.join(work, "boat.stl"), vertices, faces)
    # A block that rests best on its x side, but not so much better that an
    # STL file's z up gives way: the format's name in any case says z.
    block_vertices, block_faces = [], []
    box((0, 0, 0), (0.5, 1.5, 0.7), block_vertices, block_faces)
    for name in ("block.stl", "BLOCK.STL"):
        write_stl(os.path.join(work, name), block_vertices, block_faces)
    write_obj(os.path.join(work, "boat-zup.obj"), vertices, faces)
    write_obj(os.path.join(work, "boat-yup.obj"), [(x, z, -y) for x, y, z in vertices], faces)
    # y-up, as OBJ files are (a z-up one stands as written, on its side).
    write_obj(os.path.join(work, "boat-inward.obj"), [(x, z, -y) for x, y, z in vertices], [face[::-1] for face in faces])
    cases = [
        # mesh, up, front, keep_winding, the pose
        ("boat.stl", "", "", "", ("up", "side")),
        ("boat-yup.obj", "", "", "", ("up", "side")),
        ("boat-zup.obj", "z", "", "", ("up", "side")),
        ("boat-zup.obj", "-z", "", "", ("down", "side")),
        ("boat-zup.obj", "z", "x", "", ("up", "end")),
        ("boat-zup.obj", "z", "y", "", ("up", "side")),
        ("boat-zup.obj", "x", "", "", ("lying", "end")),
        ("boat-yup.obj", "y", "", "1", ("up", "side")),
        ("boat.stl", "z", "-x", "", ("up", "end")),
        # Wound inward: turned outward, or kept so (its back faces shown
        # dark); the same file and axes but for the winding, one after the
        # other in one worker, are two meshes.
        ("boat-inward.obj", "", "", "", ("up", "side")),
        ("boat-inward.obj", "", "", "1", ("up", "side")),
        # (no pose: the block's picture is block.stl's)
        ("block.stl", "", "", "", None),
        ("BLOCK.STL", "", "", "", None),
    ]
    rows = [[mesh, "p%d.png" % i, up, front, keep, SIZE] for i, (mesh, up, front, keep, _) in enumerate(cases)]
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "up", "front", "keep_winding", "size"], rows)
    batch("--jobs", "1", "--small-png", "jobs.csv", cwd=work, check_status=0)
    results_by_output = {r["output"]: r for r in results(os.path.join(work, "jobs-results.csv"))}
    failures = Failures()
    for i, (mesh, up, front, keep, pose) in enumerate(cases):
        mine = os.path.join(work, "p%d.png" % i)

        def as_expected(path=mine, pose=pose, row=rows[i]):
            if pose is None:
                first = os.path.join(work, "p%d.png" % [r[0] for r in rows].index(row[0].lower()))
                check(open(path, "rb").read() == open(first, "rb").read(), "%s (%s) differs from %s" % (path, row[0], first))
                return
            got = boat_pose(path)
            check(got == pose, "%s (%s): %s, not %s" % (path, ",".join(row), got, pose))
        failures.check(as_expected)
        shot = os.path.join(work, "shot-p%d.png" % i)
        command = [ARGS.shot, "--data", ARGS.data, "--model", os.path.join(work, mesh), "--size", SIZE, "-o", shot]
        command += (["--up", up] if up else []) + (["--front", front] if front else [])
        command += ["--keep-winding"] if keep else []
        told = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        # The results say how the mesh was shown, as finlines-shot's console
        # does, whether the row gave the axes or the file's chose them.
        shown = re.search(r"its (\S+) is up, its (\S+) towards the viewer", told)

        def shown_as_shot(i=i, shown=shown, row=rows[i]):
            cells = (results_by_output[row[1]]["shown_up"], results_by_output[row[1]]["shown_front"])
            check(shown is not None and cells == shown.groups(),
                  "%s: the results show %s, finlines-shot %s" % (",".join(row), cells, shown and shown.groups()))
        failures.check(shown_as_shot)

        def same(mine=mine, shot=shot, command=command):
            check(open(mine, "rb").read() == open(shot, "rb").read(),
                  "%s differs from finlines-shot's %s (%s)" % (mine, shot, " ".join(command)))
        failures.check(same)
    failures.end()
    # A rerun finds every picture complete and keeps how each was shown; a
    # model file, which is not turned, shows none.
    before = [(r["shown_up"], r["shown_front"]) for r in results(os.path.join(work, "jobs-results.csv"))]
    batch("--jobs", "1", "--small-png", "jobs.csv", cwd=work, check_status=0)
    after = [(r["status"], r["shown_up"], r["shown_front"]) for r in results(os.path.join(work, "jobs-results.csv"))]
    check(after == [("complete",) + b for b in before], "a rerun's shown axes: %s, before %s" % (after, before))
    write_dat(os.path.join(work, "ball.dat"), *ball())
    write_jobs(os.path.join(work, "dat.csv"), ["mesh", "output", "size"], [["ball.dat", "ball.png", SIZE]])
    batch("dat.csv", cwd=work, check_status=0)
    row = results(os.path.join(work, "dat-results.csv"))[0]
    check((row["shown_up"], row["shown_front"]) == ("", ""), "a model file shown turned: %s" % row)
    # The batch's --up for every job, a row's cell in its place; the short form takes it too.
    write_jobs(os.path.join(work, "wide.csv"), ["mesh", "output", "up", "size"],
               [["boat-zup.obj", "w0.png", "", SIZE], ["boat-zup.obj", "w1.png", "z", SIZE]])
    batch("--up", "-z", "wide.csv", cwd=work, check_status=0)
    check(boat_pose(os.path.join(work, "w0.png")) == ("down", "side") and
          boat_pose(os.path.join(work, "w1.png")) == ("up", "side"), "--up -z with an up=z row: %s, %s" %
          (boat_pose(os.path.join(work, "w0.png")), boat_pose(os.path.join(work, "w1.png"))))
    meshes = os.path.join(work, "meshes")
    os.makedirs(meshes)
    shutil.copy(os.path.join(work, "boat-zup.obj"), meshes)
    batch("--meshes", meshes, "--up", "-z", "--size", SIZE, "--out", "short", cwd=work, check_status=0)
    check(open(os.path.join(work, "short", "boat-zup-v00-m9.png"), "rb").read() ==
          open(os.path.join(work, "w0.png"), "rb").read(), "the short form's --up -z differs from the JOBS form's")


RESULT_COLUMNS = ["job", "line", "mesh", "output", "status", "seconds", "frame_seconds", "reason", "mode", "rotX",
                  "rotY", "panX", "panY", "panZ", "size", "supersample", "line_art", "colors", "transparent", "svg",
                  "settings", "line_width_px", "fold_angle", "azimuth", "elevation", "fit", "up", "front",
                  "keep_winding", "view_matrix", "projection_matrix", "shown_up", "shown_front"]


def test_results():
    """The results as a data set's index: each job's line of the JOBS file,
    mode, view, size, options and axes; a rerun keeps the timings of the
    pictures it finds complete (unknown for one drawn again since) and draws
    again those whose job has changed; shards'
    results joined by --merge-results under one header, in job order."""
    work = fresh("results")
    fixture_meshes(work)
    with open(os.path.join(work, "jobs.csv"), "w") as f:
        f.write("mesh,output,mode,rotX,panZ,size,line_art,settings,up,svg\n")
        f.write("stairs.obj,a.png,7,-60,,%s,1,lineWidth=2,,\n\n" % SIZE)
        f.write("ball.dat,b.png,,,30,,,\"scaleT=0.4;rotY=45\",z,*.svg\n")
        f.write("\n\"stairs.obj\",c.png,10,,,%s,,,-y,\n" % SIZE)
    batch("--color", "ridge=red", "jobs.csv", cwd=work, check_status=0)
    first = results(os.path.join(work, "jobs-results.csv"))
    check(list(first[0].keys()) == RESULT_COLUMNS, "columns: %s" % list(first[0].keys()))
    want = [
        {"job": "1", "line": "2", "status": "drawn", "mode": "7", "rotX": "-60", "rotY": "90", "panZ": "0",
         "size": SIZE, "line_art": "1", "colors": "ridge=red", "settings": "lineWidth=2", "up": "", "svg": ""},
        {"job": "2", "line": "4", "status": "drawn", "mode": "9", "rotX": "-90", "rotY": "45", "panZ": "30",
         "size": "640x480", "line_art": "0", "settings": "scaleT=0.4", "up": "z", "svg": os.path.join(work, "b.svg")},
        {"job": "3", "line": "6", "status": "drawn", "mode": "10", "up": "-y", "supersample": "1",
         "transparent": "0", "keep_winding": "0"},
    ]
    for row, expected in zip(first, want):
        got = {k: row[k] for k in expected}
        if got["svg"] if "svg" in got else False:
            got["svg"] = os.path.abspath(os.path.join(work, row["svg"]))
        check(got == expected, "results row %s: %s, not %s" % (row["job"], got, expected))
        check(float(row["seconds"]) > 0 and float(row["frame_seconds"]) > 0, "no timing: %s" % row)
        check(float(row["frame_seconds"]) <= float(row["seconds"]), "the frame takes longer than its job: %s" % row)

    # A rerun: complete, with the first run's seconds; a picture drawn again
    # since (newer than the results) has none.
    p = batch("--color", "ridge=red", "jobs.csv", cwd=work, check_status=0)
    check("0 drawn, 3 already complete" in p.stdout, p.stdout)
    again = results(os.path.join(work, "jobs-results.csv"))
    for a, b in zip(first, again):
        check(b["status"] == "complete" and (b["seconds"], b["frame_seconds"]) == (a["seconds"], a["frame_seconds"]),
              "rerun: %s after %s" % (b, a))
    later = os.stat(os.path.join(work, "jobs-results.csv")).st_mtime + 10
    os.utime(os.path.join(work, "c.png"), (later, later))
    batch("--color", "ridge=red", "jobs.csv", cwd=work, check_status=0)
    third = results(os.path.join(work, "jobs-results.csv"))
    check([(r["seconds"], r["frame_seconds"]) for r in third] ==
          [(first[0]["seconds"], first[0]["frame_seconds"]), (first[1]["seconds"], first[1]["frame_seconds"]), ("", "")],
          "timings after c.png was replaced: %s" % [(r["seconds"], r["frame_seconds"]) for r in third])

    # A timing cell tampered with is taken back only as a finite number of
    # seconds within a year; anything else becomes an empty cell.
    path = os.path.join(work, "jobs-results.csv")
    for cell, kept in (("12.5", "12.5000"), ("3e7", "30000000.0000"), ("1e300", ""), ("inf", ""), ("nan", ""),
                       ("-2", ""), ("4e7", ""), ("0x10", "16.0000"), ("1s", "")):
        rows_now = list(csv.reader(open(path)))
        rows_now[1][5] = rows_now[1][6] = cell
        csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(rows_now)
        os.utime(path, (later + 20, later + 20))  # no newer than the results: its seconds are the results'
        batch("--color", "ridge=red", "jobs.csv", cwd=work, check_status=0)
        row = results(path)[0]
        check((row["seconds"], row["frame_seconds"]) == (kept, kept), "the cell %s came back as %s, %s" %
              (cell, row["seconds"], row["frame_seconds"]))

    # An SVG missing or cut short is no complete picture: drawn again, whole.
    svg = os.path.join(work, "b.svg")
    whole_svg = open(svg, "rb").read()
    for damage in (lambda: os.remove(svg), lambda: open(svg, "wb").write(whole_svg[:len(whole_svg) // 2])):
        damage()
        p = batch("--color", "ridge=red", "jobs.csv", cwd=work, check_status=0)
        check("1 drawn, 2 already complete" in p.stdout and open(svg, "rb").read() == whole_svg,
              "a damaged SVG: %s" % p.stdout)
    check(not partial_files(work), "partial files left: %s" % partial_files(work))

    # A job changed since its picture was drawn (here the batch's colours) is
    # drawn again: the results never list options a picture was not drawn with.
    red = open(os.path.join(work, "a.png"), "rb").read()
    p = batch("jobs.csv", cwd=work, check_status=0)
    check("3 drawn, 0 already complete" in p.stdout, "after other options: %s" % p.stdout)
    changed = results(os.path.join(work, "jobs-results.csv"))
    check([r["colors"] for r in changed] == ["", "", ""] and open(os.path.join(work, "a.png"), "rb").read() != red,
          "after other options: %s" % changed)
    p = batch("jobs.csv", cwd=work, check_status=0)
    check("0 drawn, 3 already complete" in p.stdout, "the same options again: %s" % p.stdout)

    # Shards, merged in any order, are the whole run's results under one header.
    rows = many_jobs(work, ["stairs.obj", "ball.dat"], 2, modes=(7, 9))  # 8 jobs
    batch("--jobs", "2", "--results", "whole.csv", "jobs.csv", cwd=work, check_status=0)
    for k in (1, 2, 3):
        batch("--jobs", "1", "--force", "--shard", "%d/3" % k, "jobs.csv", cwd=work, check_status=0)
    parts = ["jobs-results-%d-of-3.csv" % k for k in (3, 1, 2)]
    p = batch("--merge-results", "all.csv", *parts, cwd=work, check_status=0)
    text = open(os.path.join(work, "all.csv")).read()
    check(text.count("job,line,mesh") == 1, "more than one header:\n" + text)
    merged = results(os.path.join(work, "all.csv"))
    whole = results(os.path.join(work, "whole.csv"))
    key = lambda r: [r[c] for c in RESULT_COLUMNS if c not in ("seconds", "frame_seconds", "status", "reason")]
    check([key(r) for r in merged] == [key(r) for r in whole] and len(merged) == len(rows),
          "merged:\n%s\nwhole:\n%s" % (text, open(os.path.join(work, "whole.csv")).read()))
    check("8 results of 3 parts in all.csv" in p.stdout, p.stdout)
    batch("--merge-results", "all.csv", *parts, cwd=work, check_status=0)  # an earlier merge is replaced

    old = os.path.join(work, "old.csv")
    open(old, "w").write("job,line,mesh,output,status,seconds,frame_seconds,reason\n9,10,m.obj,x.png,drawn,1,1,\n")
    # A part cut short inside its last row, after six of its fields.
    whole_part = open(os.path.join(work, parts[1])).read().splitlines()
    whole_part[-1] = ",".join(whole_part[-1].split(",")[:6])
    open(os.path.join(work, "cut.csv"), "w").write("\n".join(whole_part) + "\n")
    before = open(os.path.join(work, "jobs.csv"), "rb").read()
    # What a merge must not replace: a shard's results (OUT forgotten, so
    # the first part became OUT; a copy named as a shard; one shard's rows).
    shutil.copy(os.path.join(work, "all.csv"), os.path.join(work, "earlier-2-of-3.csv"))
    shutil.copy(os.path.join(work, parts[2]), os.path.join(work, "copy.csv"))
    os.mkfifo(os.path.join(work, "fifo.csv"))
    shards = {f: file_digest(os.path.join(work, f)) for f in parts + ["earlier-2-of-3.csv", "copy.csv"]}
    failures = Failures()
    for name, args, line in [
        ("OUT forgotten", parts[1:], "%s: holds job 1, which none of the parts holds" % parts[1]),
        ("OUT named a shard", ["earlier-2-of-3.csv"] + parts, "earlier-2-of-3.csv: is the results of shard 2 of 3"),
        ("OUT a shard's rows", ["copy.csv"] + parts, "copy.csv: holds the jobs of %s alone" % parts[2]),
        ("a FIFO part", ["out.csv", parts[0], "fifo.csv"], "fifo.csv: is not a regular file (a pipe"),
        ("OUT a FIFO", ["fifo.csv"] + parts, "fifo.csv: is not a regular file"),
        ("other headers", ["out.csv", parts[0], "old.csv"], "old.csv:1: its header differs from %s's" % parts[0]),
        ("a part twice", ["out.csv", parts[0], parts[1], parts[0]], "job 6 is in %s twice" % parts[0]),
        ("OUT a part", ["./%s" % parts[1], parts[0], parts[1]], "the merged file ./%s is the part %s" % (parts[1], parts[1])),
        ("OUT someone's file", ["jobs.csv", parts[0]], "jobs.csv: exists and is not results of the same columns"),
        ("a part missing", ["out.csv", "nothing.csv"], "nothing.csv: No such file or directory"),
        ("not results", ["out.csv", "jobs.csv"], "jobs.csv:1: not a results file"),
        ("a part cut in a row", ["out.csv", parts[0], "cut.csv"], "cut.csv:%d: not a row of results" % len(whole_part)),
        ("no parts", ["out.csv"], "--merge-results needs OUT and at least one PART"),
        ("an option after", ["out.csv", parts[0], "--force"], "takes no options, not '--force'"),
    ]:
        r = run_measured([ARGS.batch, "--merge-results"] + args, work)
        failures.check(check_case, name, r, 2 if name in ("no parts", "an option after") else 1, line)
    for f, digest in shards.items():
        failures.check(check, file_digest(os.path.join(work, f)) == digest, "%s was replaced" % f)
    failures.end()
    check(open(os.path.join(work, "jobs.csv"), "rb").read() == before, "jobs.csv was replaced")
    check(not os.path.exists(os.path.join(work, "out.csv")), "a refused merge wrote out.csv")
    check(not [f for f in os.listdir(work) if f.startswith(".") or f.endswith(".tmp")],
          "left behind: %s" % sorted(os.listdir(work)))


def test_options():
    """The new options and columns, given wrong: one line naming the option,
    or the JOBS file's line and the column, and the reason."""
    work = fresh("options")
    fixture_meshes(work)
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "size"], [["ball.dat", "ball.png", SIZE]])
    cases = [
        (["--supersample", "9"], "finlines-batch: --supersample needs a whole number from 1 to 8, not '9'"),
        (["--up", "w"], "finlines-batch: --up: an axis is x, y, z, -x, -y or -z, not 'w'"),
        (["--up", "z", "--front", "-z"], "finlines-batch: --up and --front must be different axes"),
        (["--color", "ridge=nocolour"], "finlines-batch: --color ridge: unknown colour 'nocolour'"),
        (["--size", "20000x10"], "finlines-batch: size 20000x10 is more than 16384 pixels a side"),
        (["--size", "10000x10", "--supersample", "2"], "size 10000x10 at --supersample 2 is more than 16384"),
        (["--set", "currentModel=1"], "finlines-batch: currentModel cannot be set"),
        (["--front"], "finlines-batch: --front needs a value"),
        (["--out", "x"], "finlines-batch: --out, --views and --modes belong to the short form"),
    ]
    failures = Failures()
    for args, line in cases:
        r = run_measured([ARGS.batch] + args + ["jobs.csv"] if args != ["--front"] else [ARGS.batch, "jobs.csv", "--front"], work)
        failures.check(check_case, " ".join(args), r, 2, line)
    failures.end()

    header = ["mesh", "output", "supersample", "line_art", "colors", "up", "front", "keep_winding", "svg", "size", "settings"]
    bad = [
        (["0", "", "", "", "", "", "", "", ""], "supersample: --supersample needs a whole number from 1 to 8, not '0'"),
        (["", "maybe", "", "", "", "", "", "", ""], "line_art: 1 or 0 (yes or no, true or false), not 'maybe'"),
        (["", "", "ridge=bogus", "", "", "", "", "", ""], "colors: --color ridge: unknown colour 'bogus'"),
        (["", "", "", "q", "", "", "", "", ""], "up: an axis is x, y, z, -x, -y or -z, not 'q'"),
        (["", "", "", "z", "-z", "", "", "", ""], "--up and --front must be different axes"),
        (["", "", "", "", "", "2", "", "", ""], "keep_winding: 1 or 0"),
        (["", "", "", "", "", "", "*.png", "", ""], "svg out/e7.png is the job's own output"),
        (["", "", "", "", "", "", "out/good.svg", "", ""], "svg out/good.svg is also the svg of line 2"),
        (["4", "", "", "", "", "", "", "9000x10", ""], "size 9000x10 at --supersample 4 is more than 16384 pixels a side"),
        (["", "", "", "", "", "", "ball.dat", "", ""], "svg ball.dat is the mesh of line 2, which it would replace"),
    ]
    rows = [["ball.dat", "out/good.png", "", "", "", "", "", "", "*.svg", SIZE, ""]]
    rows += [["ball.dat", "out/e%d.png" % (i + 1)] + cells for i, (cells, _) in enumerate(bad)]
    # An SVG in a folder other than its picture's, not there yet: made.
    rows += [["ball.dat", "out/apart.png", "", "", "", "", "", "", "vectors/new/apart.svg", SIZE, ""]]
    write_jobs(os.path.join(work, "bad.csv"), header, rows)
    p = batch("bad.csv", cwd=work, check_status=1)
    lines = p.stderr.splitlines()
    failures = Failures()
    for i, (cells, reason) in enumerate(bad):
        wanted = "finlines-batch: bad.csv:%d: %s" % (i + 3, reason)
        failures.check(check, any(l.startswith(wanted) for l in lines), "no line '%s' in:\n%s" % (wanted, p.stderr))
    failures.end()
    check(os.path.exists(os.path.join(work, "out", "good.svg")) and len(lines) == len(bad) + 1 + sum(
        "pictures/s" in l for l in lines), "stderr:\n" + p.stderr)
    apart = os.path.join(work, "vectors", "new", "apart.svg")
    check(os.path.isfile(apart) and open(apart).read().rstrip().endswith("</svg>") and
          drawn_pixels(os.path.join(work, "out", "apart.png")) > 100, "the SVG apart: stderr:\n" + p.stderr)


def matrix(cell):
    """A results cell of 16 numbers, row by row, as a 4x4 list of rows."""
    numbers = [float(n) for n in cell.split(" ")]
    check(len(numbers) == 16, "not a 4x4 matrix: %r" % cell)
    return [numbers[4 * r:4 * r + 4] for r in range(4)]


def test_camera():
    """A data set's tree and camera: --meshes walks subfolders and keeps the
    category in the pictures' paths; with --elevation the --views go round
    in azimuth at that elevation, the same pictures as the JOBS form's
    columns azimuth and elevation; the results hold the camera's matrices."""
    work = fresh("camera")
    tree = os.path.join(work, "tree")
    fixture_meshes(os.path.join(tree, "steps"))
    os.makedirs(os.path.join(tree, "round", "deep"))
    write_obj(os.path.join(tree, "round", "deep", "globe.obj"), *ball())
    write_obj(os.path.join(tree, "top.obj"), *stairs())
    os.makedirs(os.path.join(tree, ".hidden"))
    write_obj(os.path.join(tree, ".hidden", "no.obj"), *stairs())
    os.symlink(tree, os.path.join(tree, "round", "loop"))  # not followed: no endless walk
    batch("--meshes", tree, "--views", "4", "--elevation", "30", "--size", "96x96", "--out", "set", cwd=work,
          check_status=0)
    found = sorted(os.path.relpath(os.path.join(d, f), os.path.join(work, "set"))
                   for d, _, files in os.walk(os.path.join(work, "set")) for f in files if f.endswith(".png"))
    want = sorted("%s-v%02d-m9.png" % (m, v) for m in ("steps/stairs", "steps/ball", "round/deep/globe", "top")
                  for v in range(4))
    check(found == want, "pictures: %s" % found)
    rows = [["tree/steps/stairs.obj", "same-%d.png" % v, "%g" % (90 * v), "30", "96x96"] for v in range(4)]
    write_jobs(os.path.join(work, "jobs.csv"), ["mesh", "output", "azimuth", "elevation", "size"], rows)
    batch("jobs.csv", cwd=work, check_status=0)
    for v in range(4):
        a = open(os.path.join(work, "set", "steps", "stairs-v%02d-m9.png" % v), "rb").read()
        check(a == open(os.path.join(work, "same-%d.png" % v), "rb").read(), "view %d differs" % v)
    flat = os.path.join(work, "flat.png")
    write_jobs(os.path.join(work, "flat.csv"), ["mesh", "output", "azimuth", "size"],
               [["tree/steps/stairs.obj", "flat.png", "0", "96x96"]])
    batch("flat.csv", cwd=work, check_status=0)
    check(open(flat, "rb").read() != open(os.path.join(work, "same-0.png"), "rb").read(),
          "elevation 30 draws the picture of elevation 0")

    index = {row["output"]: row for row in results(os.path.join(work, "set", "results.csv"))}
    for v in range(4):
        row = index[os.path.join("set", "steps", "stairs-v%02d-m9.png" % v)]
        check((row["azimuth"], row["elevation"], row["fit"]) == ("%g" % (90 * v), "30", "0"), "camera: %s" % row)
        view, projection = matrix(row["view_matrix"]), matrix(row["projection_matrix"])
        # The mesh's up (the slot's +z) stays in the screen's vertical plane,
        # tipped towards the viewer by the elevation; the centre 500 away.
        up = [view[r][2] for r in range(3)]
        check(abs(up[0]) < 1e-6 and abs(up[1] - math.cos(math.radians(30))) < 1e-6 and
              abs(up[2] - 0.5) < 1e-6, "up in eye space: %s" % up)
        check(abs(view[2][3] + 500) < 1e-6 and view[3] == [0, 0, 0, 1], "view: %s" % view)
        f = 1 / math.tan(math.radians(22.5))
        check(abs(projection[0][0] - f) < 1e-6 and abs(projection[1][1] - f) < 1e-6 and projection[3][2] == -1,
              "projection of a square picture: %s" % projection)
    # The azimuth alone asks for a camera (elevation 0); without one the
    # cells are empty and the view is rotX and rotY's.
    row = results(os.path.join(work, "flat-results.csv"))[0]
    check(row["elevation"] == "0" and row["azimuth"] == "0", "a camera from its azimuth alone: %s" % row)
    write_jobs(os.path.join(work, "plain.csv"), ["mesh", "output", "rotY", "size"],
               [["tree/steps/stairs.obj", "plain.png", "0", "96x96"]])
    batch("plain.csv", cwd=work, check_status=0)
    row = results(os.path.join(work, "plain-results.csv"))[0]
    view = matrix(row["view_matrix"])
    check(row["azimuth"] == row["elevation"] == "" and abs(view[1][2] - 1) < 1e-6 and abs(view[2][1] + 1) < 1e-6,
          "rotY 0, rotX -90: %s" % row)


def test_overlap():
    """A worker writes a picture's files while it draws the next one; with
    --immediate it writes each before it draws the next. The files (PNG and
    SVG) are the same bytes either way, with one worker and with three, over
    both meshes, modes, views and picture options; a picture that cannot be
    written amid them is told as failed and the rest are drawn."""
    work = fresh("overlap")
    fixture_meshes(work)
    open(os.path.join(work, "blocked"), "w").write("a file where a folder should be\n")
    header = ["mesh", "output", "mode", "rotY", "svg", "supersample", "transparent", "line_width_px", "settings"]
    modes = ["9", "1", "10", "0", "6", "12", "2", "7"]
    rows = []
    for i in range(16):
        rows.append(["ball.dat" if i % 3 == 0 else "stairs.obj", "out/p%d.png" % i, modes[i % len(modes)],
                     str(90 + 37 * i), "out/p%d.svg" % i if i % 4 == 1 else "", "2" if i % 5 == 2 else "",
                     "1" if i % 5 == 3 else "", "2.5" if i % 6 == 4 else "", "charcoalMode=1" if i % 7 == 5 else ""])
    rows.insert(6, ["stairs.obj", "blocked/x.png", "9", "", "", "", "", "", ""])
    write_jobs(os.path.join(work, "jobs.csv"), header, rows)
    files = {}
    for workers in ("1", "3"):
        for kind, options in (("overlapped", []), ("one after the other", ["--immediate"])):
            shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
            p = batch("--jobs", workers, "--force", *options, "jobs.csv", cwd=work, check_status=1)
            check("blocked/x.png: cannot write into blocked: it is not a folder" in p.stderr, p.stderr)
            status = [r["status"] for r in results(os.path.join(work, "jobs-results.csv"))]
            check(status == ["drawn"] * 6 + ["failed"] + ["drawn"] * 10, "%s, %s workers: %s" % (kind, workers, status))
            check(not partial_files(work), "partial files left: %s" % partial_files(work))
            names = sorted(os.listdir(os.path.join(work, "out")))
            check(len(names) == 20, "%s, %s workers: %s" % (kind, workers, names))
            files[(workers, kind)] = {n: open(os.path.join(work, "out", n), "rb").read() for n in names}
    reference = files[("1", "one after the other")]
    check(drawn_pixels(os.path.join(work, "out", "p0.png")) > 100, "p0.png is not drawn")
    for key, got in files.items():
        differ = [n for n in reference if got.get(n) != reference[n]]
        check(not differ, "%s, %s workers: %s differ from one worker's, written one after the other" %
              (key[1], key[0], differ))


GROUPS = {
    "Overlap": test_overlap,
    "SameAsShot": test_same_as_shot,
    "KilledWorker": test_killed_worker,
    "KilledBatch": test_killed_batch,
    "Interrupted": test_interrupted,
    "Failures": test_failures,
    "Shards": test_shards,
    "ShortForm": test_short_form,
    "Jobs": test_jobs,
    "Outputs": test_outputs,
    "Importing": test_importing,
    "ImportInterrupted": test_import_interrupted,
    "SharedMeshes": test_shared_meshes,
    "KilledDrawing": test_killed_drawing,
    "Axes": test_axes,
    "Results": test_results,
    "Options": test_options,
    "Camera": test_camera,
}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("batch", "shot", "mesh2dat", "data", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("group", choices=sorted(GROUPS))
    ARGS = parser.parse_args()
    ARGS.work = os.path.join(os.path.abspath(ARGS.work), ARGS.group)
    os.makedirs(ARGS.work, exist_ok=True)
    try:
        GROUPS[ARGS.group]()
    except TestFailure as e:
        print("FAIL %s: %s" % (ARGS.group, e))
        sys.exit(1)
    print("ok %s" % ARGS.group)


main()
