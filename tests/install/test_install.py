"""finlines built, installed and packaged as a user does it: a build folder
outside the source tree, `cmake --install` into a fresh prefix, the
installed programs run from an empty folder with no environment, and the
Debian package checked with dpkg-deb and lintian.

usage: test_install.py --source DIR --work DIR --version V [--shot IN_TREE_SHOT] STEP
  Build    configure and build what is installed in WORK/build (the set-up)
  Prefix   install into WORK/prefix and run the installed programs
  Package  cpack -G DEB in WORK/build, its files, dependencies and lintian
  DefaultPrefix  a tree configured with CMake's default prefix installs the
           Python module where its python3 looks for modules
  Clean    remove WORK
Standard library only, plus ImageMagick's convert, man (man-db), dpkg-deb
and lintian.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ARGS = None
PROGRAMS = ["finlines", "finlines-batch", "finlines-shot", "mesh2dat"]
MODELS = ["README.md", "face.dat", "lrover.dat", "sparks.dat", "venus.dat"]


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def run(command, cwd=None, env=None, status=0, timeout=600):
    p = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=timeout)
    if status is not None:
        check(p.returncode == status, "%s: status %d, not %d\n%s%s" %
              (" ".join(command), p.returncode, status, p.stdout[-3000:], p.stderr[-3000:]))
    return p


def build_folder():
    return os.path.join(ARGS.work, "build")


# A closed cube, wound outwards, as a user's OBJ file.
def write_cube(path):
    corners = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    quads = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    with open(path, "w") as f:
        for c in corners:
            f.write("v %d %d %d\n" % c)
        for q in quads:
            f.write("f %d %d %d %d\n" % q)


def drawn_share(path):
    """The share of pixels that are not the white background, and whether the
    centre pixel is drawn."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    size = run(["identify", "-format", "%w %h", path]).stdout.split()
    width, height = int(size[0]), int(size[1])
    check(len(raw) == width * height * 3, "%s: %d bytes of RGB for %dx%d" % (path, len(raw), width, height))
    pixels = [raw[i:i + 3] for i in range(0, len(raw), 3)]
    drawn = sum(1 for p in pixels if p != b"\xff\xff\xff")
    centre = pixels[(height // 2) * width + width // 2]
    return drawn / len(pixels), centre != b"\xff\xff\xff"


# --- the steps ----------------------------------------------------------------

def step_build():
    shutil.rmtree(ARGS.work, ignore_errors=True)
    os.makedirs(ARGS.work)
    # Only what is installed: no tests, and only the targets `cmake --install`
    # copies (the benchmark is configured but not built). The prefix is the
    # package's; `cmake --install --prefix` puts it anywhere.
    run(["cmake", "-S", ARGS.source, "-B", build_folder(), "-DFINLINES_TESTS=OFF",
         "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_INSTALL_PREFIX=/usr"])
    run(["cmake", "--build", build_folder(), "-j", str(min(os.cpu_count() or 2, 8)),
         "--target", "finlines_installed"], timeout=1500)


def step_prefix():
    prefix = os.path.join(ARGS.work, "prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    run(["cmake", "--install", build_folder(), "--prefix", prefix])

    # Exactly the four programs, the models, a man page each, the documents.
    listing = lambda *parts: sorted(os.listdir(os.path.join(prefix, *parts)))
    check(listing("bin") == PROGRAMS, "bin holds %s" % listing("bin"))
    check(listing("share", "finlines", "data") == MODELS, "the data folder holds %s" %
          listing("share", "finlines", "data"))
    check(listing("share", "man", "man1") == sorted(p + ".1.gz" for p in PROGRAMS),
          "man1 holds %s" % listing("share", "man", "man1"))
    docs = listing("share", "doc", "finlines")
    for name in ("README.md", "docs", "copyright", "changelog.gz"):
        check(name in docs, "share/doc/finlines has no %s: %s" % (name, docs))
    check(os.path.isfile(os.path.join(prefix, "share", "doc", "finlines", "docs", "conventions.md")),
          "share/doc/finlines/docs has no conventions.md")

    # No run path into the build tree (our libraries are linked in statically).
    for program in PROGRAMS:
        dynamic = run(["readelf", "-d", os.path.join(prefix, "bin", program)]).stdout
        check("RPATH" not in dynamic and "RUNPATH" not in dynamic,
              "%s has a run path:\n%s" % (program, dynamic))

    # From an empty folder, with nothing in the environment but a PATH
    # without the prefix: every program is named by its installed path.
    bin_dir = os.path.join(prefix, "bin")
    env = {"PATH": "/usr/bin:/bin"}
    here = tempfile.mkdtemp(dir=ARGS.work, prefix="empty-")
    outside = tempfile.mkdtemp(dir=ARGS.work, prefix="meshes-")
    cube = os.path.join(outside, "cube.obj")
    write_cube(cube)

    # finlines-shot --model: the cube in place of the bunny, the other three
    # models from the installed data folder.
    view = ["--model", cube, "--size", "160x120", "--set", "panZ=-300", "--drag", "left:60,70:110,40"]
    run([os.path.join(bin_dir, "finlines-shot")] + view + ["-o", "cube.png"], cwd=here, env=env)
    share, centre = drawn_share(os.path.join(here, "cube.png"))
    check(centre and 0.05 < share < 0.9, "cube.png: %.3f of the pixels drawn, centre %s: no cube" %
          (share, "drawn" if centre else "background"))
    if ARGS.shot:
        # The same picture as the build tree's program draws.
        run([ARGS.shot] + view + ["-o", os.path.join(outside, "tree.png")], cwd=os.path.join(ARGS.source, "data"))
        check(open(os.path.join(here, "cube.png"), "rb").read() ==
              open(os.path.join(outside, "tree.png"), "rb").read(),
              "the installed finlines-shot draws another picture than the build tree's")

    # The Python module, where it was built: found by Debian's python3 in the
    # prefix's dist-packages, drawing the installed finlines-shot's picture.
    modules = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(prefix, "lib")) for f in fs
               if f.startswith("finlines.") and f.endswith(".so")]
    if modules:
        folder = os.path.dirname(modules[0])
        check(os.path.basename(os.path.dirname(folder)).startswith("python3") and
              folder.endswith(("dist-packages", "site-packages")), "the Python module is in %s" % folder)
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        run([os.path.join(bin_dir, "finlines-shot"), "--model", cube, "--size", "160x120", "-o", "plain.png"],
            cwd=here, env=env)
        run([python, "-c", "import finlines, sys; finlines.save('module.png', finlines.load(sys.argv[1]), "
             "size=(160, 120)); assert finlines.__file__.startswith(sys.argv[2]), finlines.__file__",
             cube, prefix], cwd=here, env=dict(env, PYTHONPATH=folder))
        check(open(os.path.join(here, "module.png"), "rb").read() == open(os.path.join(here, "plain.png"), "rb").read(),
              "the installed Python module draws another picture than the installed finlines-shot")

    # finlines-batch on two jobs.
    with open(os.path.join(outside, "jobs.csv"), "w") as f:
        f.write("mesh,output,mode,size\ncube.obj,a.png,9,160x120\ncube.obj,b.png,1,160x120\n")
    run([os.path.join(bin_dir, "finlines-batch"), "--jobs", "2", os.path.join(outside, "jobs.csv")],
        cwd=here, env=env)
    for name in ("a.png", "b.png"):
        share, _ = drawn_share(os.path.join(outside, name))
        check(share > 0.05, "finlines-batch's %s: %.3f of the pixels drawn" % (name, share))

    p = run([os.path.join(bin_dir, "mesh2dat"), "--help"], cwd=here, env=env)
    check(p.stdout.startswith("usage: mesh2dat") and p.stderr == "",
          "mesh2dat --help: %r on standard error, %r on standard output" % (p.stderr, p.stdout[:80]))

    # Each man page reads without a formatter warning, with its name, the
    # program's usage line as the synopsis, and the rest of its --help.
    for program in PROGRAMS:
        page = os.path.join(prefix, "share", "man", "man1", program + ".1.gz")
        p = run(["man", "--warnings", "-l", page], cwd=here,
                env=dict(env, MANWIDTH="200", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8"))
        check(p.stderr == "", "man -l %s: %s" % (page, p.stderr))
        shown = " ".join(p.stdout.replace("\u2010", "-").split())
        usage = run([os.path.join(bin_dir, program), "--help"], cwd=here, env=env).stdout.splitlines()
        synopsis = " ".join(usage[0].split()[1:])
        last = " ".join(usage[-1].split())
        for text in ("NAME " + program + " - ", "SYNOPSIS " + synopsis + " ", "DESCRIPTION", last):
            check(text in shown, "the man page of %s has no %r:\n%s" % (program, text, p.stdout[:600]))


def step_package():
    for old in os.listdir(build_folder()):
        if old.endswith(".deb"):
            os.remove(os.path.join(build_folder(), old))
    run(["cpack", "-G", "DEB"], cwd=build_folder())
    debs = [f for f in os.listdir(build_folder()) if f.endswith(".deb")]
    check(len(debs) == 1, "cpack wrote %s" % debs)
    deb = os.path.join(build_folder(), debs[0])
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(debs[0] == "finlines_%s_%s.deb" % (ARGS.version, arch), "the package is named %s" % debs[0])

    files = set()
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        path = line.split()[5]
        if not path.endswith("/"):
            files.add(path[2:] if path.startswith("./") else path)
    wanted = {"usr/bin/" + p for p in PROGRAMS}
    wanted |= {"usr/share/finlines/data/" + m for m in MODELS}
    wanted |= {"usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS}
    wanted |= {"usr/share/doc/finlines/" + d for d in ("README.md", "copyright", "changelog.gz",
                                                         "docs/conventions.md")}
    wanted.add("usr/share/applications/finlines.desktop")  # "Open with finlines" for mesh files
    check(wanted <= files, "the package lacks %s" % sorted(wanted - files))
    strays = [f for f in files if not f.startswith(("usr/bin/", "usr/share/finlines/data/",
                                                     "usr/share/man/man1/", "usr/share/doc/finlines/",
                                                     "usr/share/applications/finlines.desktop"))
              and not (f.startswith("usr/lib/python3/dist-packages/finlines.") and f.endswith(".so"))]
    check(not strays, "the package holds files outside the installed set: %s" % strays[:10])
    check(len([f for f in files if f.startswith("usr/bin/")]) == len(PROGRAMS),
          "usr/bin holds %s" % sorted(f for f in files if f.startswith("usr/bin/")))

    fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Maintainer", "Description", "Depends"]).stdout
    depends = fields.split("Depends:", 1)[1] if "Depends:" in fields else ""
    for library in ("libc6", "libstdc++6", "libpng16-16", "libassimp", "libglut", "libegl1", "libpotrace0"):
        check(library in depends, "the package does not depend on %s: %s" % (library, depends.strip()))
    check("Maintainer: " in fields and "Description: " in fields, "control fields:\n%s" % fields)

    # The packaged finlines-shot, unpacked into a root of its own, finds its
    # models in that root's usr/share (not installed on this machine).
    root = os.path.join(ARGS.work, "package-root")
    shutil.rmtree(root, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, root])
    here = tempfile.mkdtemp(dir=ARGS.work, prefix="empty-")
    cube = os.path.join(ARGS.work, "package-cube.obj")
    write_cube(cube)
    run([os.path.join(root, "usr", "bin", "finlines-shot"), "--model", cube, "--size", "160x120", "-o", "cube.png"],
        cwd=here, env={"PATH": "/usr/bin:/bin"})
    share, centre = drawn_share(os.path.join(here, "cube.png"))
    check(centre and share > 0.05, "the packaged finlines-shot drew %.3f of the pixels" % share)

    p = run(["lintian", "--tag-display-limit", "0", deb], status=None, timeout=300)
    errors = [l for l in p.stdout.splitlines() if l.startswith("E:")]
    check(not errors and p.returncode == 0, "lintian (status %d):\n%s%s" % (p.returncode, p.stdout, p.stderr))
    for line in p.stdout.splitlines():
        print("lintian: " + line)


def step_default_prefix():
    build = os.path.join(ARGS.work, "default-prefix")
    shutil.rmtree(build, ignore_errors=True)
    run(["cmake", "-S", ARGS.source, "-B", build, "-DFINLINES_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"])
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    python = re.search(r"^FINLINES_PYTHON:INTERNAL=(.+)$", cache, re.M)
    if not python:
        print("note: the Python module is not built here (no pybind11); nothing to install")
        return
    prefix = re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.+)$", cache, re.M).group(1)
    run(["cmake", "--build", build, "-j", str(min(os.cpu_count() or 2, 6)), "--target", "finlines_python"],
        timeout=1500)
    stage = os.path.join(ARGS.work, "default-stage")
    shutil.rmtree(stage, ignore_errors=True)
    run(["cmake", "--install", os.path.join(build, "python")], env=dict(os.environ, DESTDIR=stage))
    modules = [os.path.join(d, f)[len(stage):] for d, _, fs in os.walk(stage) for f in fs if f.startswith("finlines.")]
    check(len(modules) == 1 and modules[0].startswith(prefix + "/"), "installed under %s: %s" % (prefix, modules))
    searched = run([python.group(1), "-c", "import sys; print('\\n'.join(sys.path))"],
                   env={"PATH": "/usr/bin:/bin"}).stdout.splitlines()
    check(os.path.dirname(modules[0]) in searched, "the module went to %s, where %s does not look: %s" %
          (os.path.dirname(modules[0]), python.group(1), searched))


def step_clean():
    shutil.rmtree(ARGS.work, ignore_errors=True)


STEPS = {"Build": step_build, "Prefix": step_prefix, "Package": step_package, "DefaultPrefix": step_default_prefix,
         "Clean": step_clean}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shot")
    parser.add_argument("--version", required=True)
    parser.add_argument("step", choices=sorted(STEPS))
    ARGS = parser.parse_args()
    try:
        STEPS[ARGS.step]()
    except TestFailure as e:
        print("FAIL %s: %s" % (ARGS.step, e))
        sys.exit(1)
    print("ok %s" % ARGS.step)


if __name__ == "__main__":
    main()
