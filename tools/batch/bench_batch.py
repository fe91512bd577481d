#!/usr/bin/env python3
"""Throughput of finlines-batch against the number of workers.

Draws the bundled models (data/) from several views in modes 1, 9 and 10
at 640 x 480 with --jobs 1 .. the core count (--force, so every picture is
drawn), and prints pictures per second, the speed-up over one worker, and
the per-picture time beyond the frame (context, events, reading the pixels,
the PNG and its rename) from the results CSV of the one-worker run.
Also compares llvmpipe thread counts at a few worker counts.

usage: bench_batch.py BATCH_BINARY DATA_DIR [--views N] [--repeat R]
       bench_batch.py BATCH_BINARY --senders MESH... [--views N] [--repeat R] [--old OLD_BATCH]

--senders measures the vertex-array sender with one context per worker
(the default) against --immediate (immediate mode and a fresh context per
picture, as the batch drew before) within one run, alternating: the meshes
from N views (default 40) in mode 9 at 640 x 480 with every core, in
pictures per second, and with one worker the time of one picture with its
mesh loaded (the first picture of each mesh, which also reads it, left out).
With --old, a second batch binary (an earlier build) takes its turn in
every round too, the ratios to it are printed per round, and the pictures
of both are compared pixel for pixel. The load average is printed for
every round: a round whose load moved a lot is not worth much.
"""
import csv, os, statistics, struct, subprocess, sys, tempfile, time, zlib


def png_pixels(path):
    """(header, pixel rows) of a PNG as the batch writes it by default, every
    row unfiltered (libpng's fast setting); None for a filtered one."""
    data = open(path, "rb").read()
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IHDR":
            header = data[at + 8:at + 8 + length]
        elif kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    raw = zlib.decompress(idat)
    stride = 1 + width * {2: 3, 6: 4, 0: 1, 4: 2}[colour] * depth // 8
    if any(raw[y * stride] != 0 for y in range(height)):
        return None
    return header[:10], raw


def load():
    return "%.1f" % os.getloadavg()[0]

def senders(batch, meshes, views, repeat, old_batch=None):
    work = tempfile.mkdtemp(prefix="finlines-batch-senders-")
    jobs = os.path.join(work, "jobs.csv")
    with open(jobs, "w") as f:
        f.write("mesh,output,mode,rotY\n")
        for m in meshes:
            name = os.path.splitext(os.path.basename(m))[0]
            for v in range(views):
                f.write(f"{os.path.abspath(m)},out/{name}-{v}.png,9,{90 + 360 * v / views:.6g}\n")
    count = len(meshes) * views
    kinds = [("arrays, one context per worker", []), ("immediate, a context per picture", ["--immediate"])]
    if old_batch:
        kinds.append(("the earlier batch", None))

    def run(options, workers=None, job_file=None):
        binary = old_batch if options is None else batch
        command = [binary, "--force"] + (options or []) + (["--jobs", str(workers)] if workers else []) + [job_file or jobs]
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return count / (time.monotonic() - start)

    rates = {k: [] for k, _ in kinds}
    ratios, old_ratios, loads = [], [], []
    for _ in range(repeat):
        before = load()
        pair = [run(options) for _, options in kinds]
        loads.append(f"{before}-{load()}")
        for (k, _), rate in zip(kinds, pair):
            rates[k].append(rate)
        ratios.append(pair[0] / pair[1])
        if old_batch:
            old_ratios.append(pair[0] / pair[2])
    print(f"{count} pictures ({len(meshes)} meshes x {views} views, mode 9, 640x480), every core, "
          f"{repeat} alternating rounds, {len(os.sched_getaffinity(0))} cores, load per round {', '.join(loads)}\n")
    print("| batch | pictures/s (median) | runs |")
    print("|---|---:|---|")
    for k, _ in kinds:
        print(f"| {k} | {statistics.median(rates[k]):.1f} | {', '.join(f'{r:.1f}' for r in rates[k])} |")
    print(f"\narrays / immediate, per round: {', '.join(f'{r:.2f}' for r in ratios)}; "
          f"median {statistics.median(ratios):.2f}")
    if old_batch:
        print(f"arrays / the earlier batch, per round: {', '.join(f'{r:.2f}' for r in old_ratios)}; "
              f"median {statistics.median(old_ratios):.2f}")
        # The same pictures? Each batch into its own folder, then pixel by pixel.
        for name, binary in (("new", None), ("old", old_batch)):
            with open(jobs) as f, open(os.path.join(work, f"jobs-{name}.csv"), "w") as g:
                g.write(f.read().replace(",out/", f",{name}/"))
            run([] if binary is None else None, job_file=os.path.join(work, f"jobs-{name}.csv"))
        same, differ = 0, {}
        for picture in sorted(os.listdir(os.path.join(work, "new"))):
            pixels = [png_pixels(os.path.join(work, name, picture)) for name in ("new", "old")]
            if pixels[0] is None or pixels[1] is None:
                sys.exit(f"{picture}: a filtered PNG; the bench compares the batch's default (unfiltered) ones")
            if pixels[0] == pixels[1]:
                same += 1
            else:
                mesh = picture.rsplit("-", 1)[0]
                differ[mesh] = differ.get(mesh, 0) + 1
        print(f"pictures with the same pixels as the earlier batch's: {same} of {count}"
              + (f"; differing: {', '.join(f'{m} {n}' for m, n in sorted(differ.items()))}" if differ else ""))
    print()

    # One worker: a picture with its mesh loaded.
    per = {k: {} for k, _ in kinds}
    for _ in range(repeat):
        for k, options in kinds:
            run(options, 1)  # the earlier batch's results have the same columns
            seen = set()
            for r in csv.DictReader(open(os.path.join(work, "jobs-results.csv"))):
                mesh = os.path.basename(r["mesh"])
                if mesh in seen:
                    per[k].setdefault(mesh, []).append((float(r["seconds"]), float(r["frame_seconds"])))
                seen.add(mesh)
    print("One worker, one picture with its mesh loaded (median ms; frame alone in brackets):\n")
    print("| mesh | " + " | ".join(k for k, _ in kinds) + " | x faster than immediate" +
          (" | x faster than the earlier batch |" if old_batch else " |"))
    print("|---|" + "---:|" * (2 * len(kinds) - 1))
    for mesh in sorted(per[kinds[0][0]]):
        a = [statistics.median(x[i] for x in per[k][mesh]) * 1000 for k, _ in kinds for i in (0, 1)]
        cells = " | ".join(f"{a[2 * j]:.1f} ({a[2 * j + 1]:.1f})" for j in range(len(kinds)))
        faster = " | ".join(f"{a[2 * j] / a[0]:.2f}" for j in range(1, len(kinds)))
        print(f"| {mesh} | {cells} | {faster} |")


def main():
    if "--senders" in sys.argv:
        at = sys.argv.index("--senders") + 1
        meshes = []
        while at < len(sys.argv) and not sys.argv[at].startswith("--"):
            meshes.append(sys.argv[at])
            at += 1
        views = int(sys.argv[sys.argv.index("--views") + 1]) if "--views" in sys.argv else 40
        repeat = int(sys.argv[sys.argv.index("--repeat") + 1]) if "--repeat" in sys.argv else 3
        old_batch = os.path.abspath(sys.argv[sys.argv.index("--old") + 1]) if "--old" in sys.argv else None
        senders(os.path.abspath(sys.argv[1]), meshes, views, repeat, old_batch)
        return
    batch, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    views = int(sys.argv[sys.argv.index("--views") + 1]) if "--views" in sys.argv else 6
    repeat = int(sys.argv[sys.argv.index("--repeat") + 1]) if "--repeat" in sys.argv else 1
    cores = len(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="finlines-batch-bench-")
    jobs = os.path.join(work, "jobs.csv")
    models = [m for m in ("face", "venus", "lrover", "sparks") if os.path.exists(os.path.join(data, m + ".dat"))]
    with open(jobs, "w") as f:
        f.write("mesh,output,mode,rotY\n")
        for m in models:
            for v in range(views):
                for mode in (1, 9, 10):
                    f.write(f"{os.path.join(data, m + '.dat')},out/{m}-{v}-{mode}.png,{mode},{90 + 360 * v / views:.6g}\n")
    count = len(models) * views * 3

    def run(workers, env_threads=None):
        env = dict(os.environ)
        env.pop("LP_NUM_THREADS", None)
        if env_threads is not None:
            env["LP_NUM_THREADS"] = str(env_threads)
        best = None
        for _ in range(repeat):
            start = time.monotonic()
            subprocess.run([batch, "--force", "--jobs", str(workers), jobs], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rate = count / (time.monotonic() - start)
            best = rate if best is None else max(best, rate)
        return best

    print(f"{count} pictures ({len(models)} models x {views} views x modes 1, 9, 10) at 640x480, "
          f"{cores} cores, best of {repeat}\n")
    print("| workers | pictures/s | x one worker | per worker |")
    print("|---:|---:|---:|---:|")
    one = None
    rates = {}
    for p in range(1, cores + 1):
        rate = run(p)
        rates[p] = rate
        one = one or rate
        print(f"| {p} | {rate:.1f} | {rate / one:.2f} | {rate / one / p:.2f} |", flush=True)

    # The one-worker run's own figures.
    run(1)
    rows = list(csv.DictReader(open(os.path.join(work, "jobs-results.csv"))))
    seen, per_mode = set(), {}
    for r in rows:
        mesh = r["mesh"]
        first = mesh not in seen  # the worker reads the mesh with its first job
        seen.add(mesh)
        mode = r["output"].rsplit("-", 1)[1].split(".")[0]
        total, frame = float(r["seconds"]), float(r["frame_seconds"])
        per_mode.setdefault(mode, []).append((total - frame, frame, first, total))
    print("\nOne worker, per picture (median; the first picture of each mesh also reads it):\n")
    print("| mode | frame ms | beyond the frame ms | beyond / frame | mesh read + first picture ms |")
    print("|---:|---:|---:|---:|---:|")
    for mode in sorted(per_mode, key=int):
        later = [x for x in per_mode[mode] if not x[2]]
        firsts = [x[3] for x in per_mode[mode] if x[2]]
        over = statistics.median(x[0] for x in later)
        frame = statistics.median(x[1] for x in later)
        first = f"{statistics.median(firsts) * 1000:.1f}" if firsts else "-"
        print(f"| {mode} | {frame * 1000:.1f} | {over * 1000:.1f} | {over / frame * 100:.0f} % | {first} |")

    print("\nllvmpipe threads per worker (LP_NUM_THREADS), pictures/s:\n")
    print(f"| workers | chosen by finlines-batch | 0 | 1 | 2 | {cores - 1} |")
    print("|---:|---:|---:|---:|---:|---:|")
    for p in sorted({1, max(1, cores // 2), cores}):
        figures = " | ".join(f"{run(p, t):.1f}" for t in (0, 1, 2, cores - 1))
        print(f"| {p} | {rates[p]:.1f} | {figures} |", flush=True)

main()
