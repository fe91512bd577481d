#!/usr/bin/env python3
"""The pages a user reads, checked against the build they describe.

  links     every relative link of README.md, CONTRIBUTING.md, CHANGELOG.md,
            docs/*.md and data/README.md names a file of the tree, and an
            anchor (#...) names a heading of that file
  options   every option a program's --help prints is mentioned on its page
  commands  every fenced block marked `sh runnable` (or `python runnable`)
            runs, from a scratch folder holding `data` (the bundled models),
            `build` (this build), small meshes under the names the examples
            use, and the build's programs on the PATH

usage: check_docs.py --source DIR --build DIR {links,options,commands}
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Each program's page; its --help is the option reference the page explains.
PAGES = {
    "finlines": "docs/viewer.md",
    "finlines-shot": "docs/shot.md",
    "tools/batch/finlines-batch": "docs/batch.md",
    "tools/mesh2dat/mesh2dat": "docs/mesh2dat.md",
}

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)|<img src=\"([^\"]+)\"")
FENCE = re.compile(r"^```(\S*)(?: (\S+))?\s*$")


def pages(source):
    names = ["README.md", "CONTRIBUTING.md", "CHANGELOG.md", "data/README.md"]
    names += ["docs/" + n for n in sorted(os.listdir(os.path.join(source, "docs"))) if n.endswith(".md")]
    return [n for n in names if os.path.exists(os.path.join(source, n))]


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, spaces to
    dashes, punctuation other than dashes and underscores dropped."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen, fenced = set(), {}, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            if fenced or not line.startswith("#"):
                continue
            base = slug(line.lstrip("#"))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def text_outside_code(path):
    """The page's lines outside fenced blocks (a link inside a code block is
    an example, not a link)."""
    out, fenced = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                out.append(line)
    return "".join(out)


def check_links(source):
    faults = []
    for page in pages(source):
        folder = os.path.dirname(os.path.join(source, page))
        for link, image in LINK.findall(text_outside_code(os.path.join(source, page))):
            target = link or image
            if re.match(r"[a-z]+:", target):
                continue  # http:, mailto: ... are not checked here: no network
            name, _, anchor = target.partition("#")
            path = os.path.normpath(os.path.join(folder, name)) if name else os.path.join(source, page)
            if not os.path.exists(path):
                faults.append("%s: link to %s: no such file" % (page, target))
            elif anchor and path.endswith(".md") and anchor not in anchors(path):
                faults.append("%s: link to %s: no heading #%s there" % (page, target, anchor))
    return faults


def help_options(program):
    text = subprocess.run([program, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=60).stdout
    return sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", text)))


def check_options(source, build):
    faults = []
    for program, page in PAGES.items():
        path = os.path.join(build, program)
        if not os.path.exists(path):
            continue
        with open(os.path.join(source, page), encoding="utf-8") as f:
            words = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", f.read()))
        for option in help_options(path):
            if option not in words:
                faults.append("%s: %s --help has %s, which the page does not mention" %
                              (page, os.path.basename(program), option))
    return faults


def runnable_blocks(source):
    for page in pages(source):
        block, kind, start = None, None, 0
        with open(os.path.join(source, page), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = FENCE.match(line)
                if block is None and m and m.group(2) == "runnable":
                    block, kind, start = [], m.group(1), number
                elif block is not None and line.startswith("```"):
                    yield page, start, kind, "".join(block)
                    block = None
                elif block is not None:
                    block.append(line)


# The small meshes the examples name: a box a little longer than wide, as
# each format writes it.
BOX = [(x, y, z) for x in (0, 2) for y in (0, 1) for z in (0, 3)]
BOX_FACES = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
             (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]


def write_obj(path):
    with open(path, "w") as f:
        f.writelines("v %g %g %g\n" % v for v in BOX)
        f.writelines("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in BOX_FACES)


def write_ply(path):
    with open(path, "w") as f:
        f.write("ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
                % (len(BOX), len(BOX_FACES)))
        f.writelines("%g %g %g\n" % v for v in BOX)
        f.writelines("3 %d %d %d\n" % t for t in BOX_FACES)


def write_stl(path):
    with open(path, "w") as f:
        f.write("solid part\n")
        for t in BOX_FACES:
            f.write(" facet normal 0 0 0\n  outer loop\n")
            f.writelines("   vertex %g %g %g\n" % BOX[i] for i in t)
            f.write("  endloop\n endfacet\n")
        f.write("endsolid part\n")


def scratch_folder(source, build):
    work = tempfile.mkdtemp(prefix="finlines-docs-")
    os.symlink(os.path.join(source, "data"), os.path.join(work, "data"))
    os.symlink(build, os.path.join(work, "build"))
    for folder in ("meshes", "mine"):
        os.mkdir(os.path.join(work, folder))
    write_ply(os.path.join(work, "scan.ply"))
    write_ply(os.path.join(work, "meshes", "scan.ply"))
    write_obj(os.path.join(work, "cone.obj"))
    write_stl(os.path.join(work, "part.stl"))
    return work


def check_commands(source, build, python):
    faults = []
    env = dict(os.environ)
    programs = [os.path.join(build, d) for d in ("", "tools/batch", "tools/mesh2dat")]
    env["PATH"] = os.pathsep.join(programs + [env.get("PATH", "")])
    env["PYTHONPATH"] = os.path.join(build, "python")
    # A module built with the sanitizers loads only into an interpreter
    # started with their runtime; its own tests say so and skip, and so do
    # the Python examples here.
    module = subprocess.run([python, "-c", "import finlines"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=120)
    for page, line, kind, text in runnable_blocks(source):
        if kind == "python" and module.returncode != 0:
            print("%s:%d: the python block skipped: the module does not load here (%s)" %
                  (page, line, module.stdout.strip().splitlines()[-1:]))
            continue
        work = scratch_folder(source, build)
        try:
            command = ["bash", "-euo", "pipefail", "-c", text] if kind == "sh" else [python, "-c", text]
            result = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=600)
            if result.returncode != 0:
                last = result.stdout.strip().splitlines()[-3:]
                faults.append("%s:%d: the %s block failed (status %d): %s" %
                              (page, line, kind, result.returncode, " | ".join(last)))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return faults


GROUPS = {
    "links": lambda source, build, python: check_links(source),
    "options": lambda source, build, python: check_options(source, build),
    "commands": check_commands,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("check", choices=sorted(GROUPS))
    a = parser.parse_args()
    faults = GROUPS[a.check](os.path.abspath(a.source), os.path.abspath(a.build), a.python)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
