#!/usr/bin/env python3
"""One more picture of a loaded mesh, and a batch of 120, beside the reference figures.

usage: bench_pictures.py BATCH_BINARY [--old OLD_BATCH] [--rounds R] [--views N]
                         [--data DIR] [--cgal DIR] [--jobs P] [--pictures-only]

"One more picture of a loaded mesh": finlines-batch --jobs 1 draws one mesh
from N views (default 40) in mode 9 at 640 x 480, and from the first view
alone; what the N - 1 pictures more cost in wall time, per picture. (The
worker writes a picture's files while the next one draws, so the results
CSV's `seconds`, the worker's time for each picture, sums what overlaps; its
median over every picture but the first of each mesh is printed as well.)
The meshes: the bundled bunny (DATA/sparks.dat) and CGAL's fandisk and
armadillo from Debian's libcgal-demo (/usr/share/doc/libcgal-dev/data.tar.gz),
converted with `mesh2dat --slot bunny` into DIR (default a temporary folder;
the mesh2dat beside BATCH_BINARY's build). A mesh that cannot be had is
skipped with a message.

"The batch": the three meshes' 3 x N pictures (120 by default) with every
core (or --jobs P), in pictures per second.

With --old, an earlier batch binary takes its turn in every round, the two
alternating, and both are printed with the per-round ratio. Medians over the
rounds and the range; the CPU time (user + system) of the batches beside the
wall time; the load average of every round.
"""
import csv, os, resource, statistics, subprocess, sys, tarfile, tempfile, time

# Measured on this machine type by another renderer: ms per picture, and
# the batch's pictures per second as a ratio (ours / the reference's) from
# which the batch's reference rate follows.
REFERENCE_MS = {"bunny": 43.4, "armadillo": 32.7, "fandisk": 2.9}
CGAL_TAR = "/usr/share/doc/libcgal-dev/data.tar.gz"


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def prepare_meshes(batch, data, folder):
    meshes = {}
    bunny = os.path.join(data, "sparks.dat")
    if os.path.exists(bunny):
        meshes["bunny"] = bunny
    else:
        print(f"bunny: {bunny} is missing; skipped")
    mesh2dat = os.path.join(os.path.dirname(os.path.dirname(batch)), "mesh2dat", "mesh2dat")
    for name in ("fandisk", "armadillo"):
        out = os.path.join(folder, name + ".dat")
        if not os.path.exists(out):
            if not os.path.exists(CGAL_TAR):
                print(f"{name}: {CGAL_TAR} is missing (Debian's libcgal-demo); skipped")
                continue
            with tarfile.open(CGAL_TAR) as tar:
                member = f"data/meshes/{name}.off"
                try:
                    tar.extract(member, folder)
                except KeyError:
                    print(f"{name}: not in {CGAL_TAR}; skipped")
                    continue
            subprocess.run([mesh2dat, "--slot", "bunny", os.path.join(folder, member), "-o", out],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        meshes[name] = out
    return meshes


def write_jobs(path, meshes, views, out):
    with open(path, "w") as f:
        f.write("mesh,output,mode,rotY\n")
        for name, mesh in meshes.items():
            for v in range(views):
                f.write(f"{mesh},{out}/{name}-{v}.png,9,{90 + 360 * v / views:.6g}\n")


def run(binary, jobs, workers=None):
    """Wall seconds and CPU seconds (the batch and all its processes)."""
    command = [binary, "--force"] + (["--jobs", str(workers)] if workers else []) + [jobs]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def loaded_pictures(jobs):
    """Per mesh: the `seconds` of each picture after the first of its mesh."""
    results = os.path.splitext(jobs)[0] + "-results.csv"
    per, seen = {}, set()
    for row in csv.DictReader(open(results)):
        mesh = os.path.basename(row["mesh"])
        if mesh in seen:
            per.setdefault(mesh, []).append(float(row["seconds"]))
        seen.add(mesh)
    return {m: statistics.median(s) for m, s in per.items()}


def spread(values, fmt="%.1f"):
    return (fmt + " (" + fmt + " to " + fmt + ")") % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("--"):
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    batch = os.path.abspath(sys.argv[1])
    old = os.path.abspath(option("--old", "")) if "--old" in sys.argv else None
    rounds = int(option("--rounds", "5"))
    views = int(option("--views", "40"))
    workers = option("--jobs", None)
    data = os.path.abspath(option("--data", os.path.join(here, "..", "..", "data")))
    work = tempfile.mkdtemp(prefix="finlines-bench-pictures-")
    meshes = prepare_meshes(batch, data, os.path.abspath(option("--cgal", work)))
    if not meshes:
        sys.exit("no mesh to draw")
    binaries = [("this batch", batch)] + ([("the earlier batch", old)] if old else [])
    jobs = os.path.join(work, "jobs.csv")
    write_jobs(jobs, meshes, views, "out")
    count = len(meshes) * views

    single = {}
    for m, mesh in meshes.items():
        single[m] = (os.path.join(work, m + "-1.csv"), os.path.join(work, m + "-n.csv"))
        write_jobs(single[m][0], {m: mesh}, 1, "out")
        write_jobs(single[m][1], {m: mesh}, views, "out")
    picture = {b: {m: [] for m in meshes} for b, _ in binaries}
    own_seconds = {b: {m: [] for m in meshes} for b, _ in binaries}
    rate = {b: [] for b, _ in binaries}
    cpu = {b: [] for b, _ in binaries}
    loads = []
    for r in range(rounds):
        before = os.getloadavg()[0]
        # Alternating, and the order turned every round.
        order = binaries if r % 2 == 0 else binaries[::-1]
        for m, mesh in meshes.items():
            for name, binary in order:
                one, _ = run(binary, single[m][0], 1)
                many, _ = run(binary, single[m][1], 1)
                picture[name][m].append((many - one) / (views - 1) * 1000)
                own_seconds[name][m].append(loaded_pictures(single[m][1])[os.path.basename(mesh)] * 1000)
        for name, binary in order if "--pictures-only" not in sys.argv else []:
            wall, seconds = run(binary, jobs, workers)
            rate[name].append(count / wall)
            cpu[name].append(seconds * 1000 / count)
        loads.append("%.1f-%.1f" % (before, os.getloadavg()[0]))

    print(f"{rounds} rounds, {len(os.sched_getaffinity(0))} cores, load per round {', '.join(loads)}\n")
    print("One more picture of a loaded mesh (mode 9, 640x480, one worker; median ms over the rounds, "
          "range in brackets), against the reference figures (another renderer, this machine type):\n")
    print("| mesh | " + " | ".join(b for b, _ in binaries) + " | the reference figures | reference / ours | "
          + " | ".join(f"`seconds`, {b}" for b, _ in binaries) + " |")
    print("|---|" + "---:|" * (2 * len(binaries) + 2))
    ratios = []
    for m in meshes:
        ours = statistics.median(picture[binaries[0][0]][m])
        ratios.append(REFERENCE_MS[m] / ours)
        cells = " | ".join(spread(picture[b][m]) for b, _ in binaries)
        own = " | ".join(spread(own_seconds[b][m]) for b, _ in binaries)
        print(f"| {m} | {cells} | {REFERENCE_MS[m]:.1f} | {ratios[-1]:.2f} | {own} |")
    mean = 1.0
    for x in ratios:
        mean *= x
    print(f"\nreference / ours, geometric mean over the meshes: {mean ** (1.0 / len(ratios)):.2f}\n")
    if "--pictures-only" in sys.argv:
        return
    print(f"The batch: {count} pictures, {workers or 'every core'} workers (pictures/s; CPU ms per picture):\n")
    print("| batch | pictures/s | CPU ms / picture |")
    print("|---|---:|---:|")
    for b, _ in binaries:
        print(f"| {b} | {spread(rate[b])} | {spread(cpu[b])} |")
    if old:
        print()
        per_round = [a / o for a, o in zip(rate[binaries[0][0]], rate[binaries[1][0]])]
        print(f"\nthis batch / the earlier batch, per round: {', '.join('%.2f' % x for x in per_round)}; "
              f"median {statistics.median(per_round):.2f}")
        for m in meshes:
            pr = [o / a for a, o in zip(picture[binaries[0][0]][m], picture[binaries[1][0]][m])]
            print(f"{m}: the earlier picture / this one, per round: {', '.join('%.2f' % x for x in pr)}; "
                  f"median {statistics.median(pr):.2f}")


if __name__ == "__main__":
    main()
