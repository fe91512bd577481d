#!/usr/bin/env python3
"""The Python module where users install it: the wheel the build assembles,
installed by pip into a fresh venv, and `cmake --install --prefix ~/.local`,
each imported with no PYTHONPATH from an empty folder and drawing the picture
finlines-shot draws.

usage: test_wheel.py --build DIR --python PYTHON --shot SHOT --work DIR {Venv,UserPrefix}
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys

ARGS = None

# A closed box a little longer than wide, wound outwards.
BOX = [(x, y, z) for x in (0, 2) for y in (0, 1) for z in (0, 3)]
FACES = [(1, 2, 4), (1, 4, 3), (5, 7, 8), (5, 8, 6), (1, 5, 6), (1, 6, 2),
         (3, 4, 8), (3, 8, 7), (1, 3, 7), (1, 7, 5), (2, 6, 8), (2, 8, 4)]

DRAW = """
import finlines, sys
mesh = finlines.load(sys.argv[1])
finlines.save(sys.argv[2], mesh, mode=9, line_art=True, size=(320, 240))
print(finlines.__file__)
"""


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(command, env=None, cwd=None):
    p = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, timeout=600)
    if p.returncode != 0:
        fail("%s: status %d\n%s" % (" ".join(command), p.returncode, p.stdout[-3000:]))
    return p.stdout


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON") and k != "VIRTUAL_ENV"}
    env.update(extra)
    return env


def fresh(name):
    path = os.path.join(ARGS.work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def draw_and_compare(python, env, where):
    """Draws the box with `python` from an empty folder and compares the PNG
    with finlines-shot's; returns the module's path."""
    folder = fresh("empty")
    mesh = os.path.join(ARGS.work, "box.obj")
    with open(mesh, "w") as f:
        f.writelines("v %d %d %d\n" % v for v in BOX)
        f.writelines("f %d %d %d\n" % t for t in FACES)
    ours, theirs = os.path.join(ARGS.work, "python.png"), os.path.join(ARGS.work, "shot.png")
    module = run([python, "-c", DRAW, mesh, ours], env=env, cwd=folder).strip().splitlines()[-1]
    if not module.startswith(where):
        fail("the module came from %s, not from under %s" % (module, where))
    run([ARGS.shot, "--model", mesh, "--menu", "9", "--line-art", "--size", "320x240", "-o", theirs])
    with open(ours, "rb") as a, open(theirs, "rb") as b:
        if a.read() != b.read():
            fail("the installed module's picture is not finlines-shot's, byte for byte")
    return module


def venv():
    wheels = glob.glob(os.path.join(ARGS.build, "python", "dist", "finlines-*.whl"))
    if len(wheels) != 1:
        fail("expected one wheel in %s/python/dist, found %s" % (ARGS.build, wheels))
    if subprocess.run([ARGS.python, "-c", "import venv, ensurepip"], capture_output=True).returncode:
        print("skipped: %s has no venv or ensurepip (Debian: python3-venv)" % ARGS.python)
        return
    env = fresh("venv")
    # The system's NumPy is seen through the system site; nothing is fetched.
    run([ARGS.python, "-m", "venv", "--system-site-packages", env])
    python = os.path.join(env, "bin", "python")
    run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", wheels[0]], env=clean_env())
    draw_and_compare(python, clean_env(), os.path.join(env, "lib"))
    # And out again: pip knows every file it put there.
    run([python, "-m", "pip", "uninstall", "-y", "finlines"], env=clean_env())
    if subprocess.run([python, "-c", "import finlines"], env=clean_env(), cwd=fresh("empty"),
                      capture_output=True).returncode == 0:
        fail("finlines still imports after pip uninstall")


def user_prefix():
    home = fresh("home")
    prefix = os.path.join(home, ".local")
    run(["cmake", "--install", ARGS.build, "--prefix", prefix])
    draw_and_compare(ARGS.python, clean_env(HOME=home), prefix)


STEPS = {"Venv": venv, "UserPrefix": user_prefix}


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--build", "--python", "--shot", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("step", choices=sorted(STEPS))
    ARGS = parser.parse_args()
    os.makedirs(ARGS.work, exist_ok=True)
    STEPS[ARGS.step]()
    print("passed")


if __name__ == "__main__":
    main()
