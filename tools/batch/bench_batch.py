#!/usr/bin/env python3
"""Throughput of finlines-batch against the number of workers.

Draws the bundled models (data/) from several views in modes 1, 9 and 10
at 640 x 480 with --jobs 1 .. the core count (--force, so every picture is
drawn), and prints pictures per second, the speed-up over one worker, and
the per-picture time beyond the frame (context, events, reading the pixels,
the PNG and its rename) from the results CSV of the one-worker run.
Also compares llvmpipe thread counts at a few worker counts.

usage: bench_batch.py BATCH_BINARY DATA_DIR [--views N] [--repeat R]
       bench_batch.py BATCH_BINARY --senders MESH... [--views N] [--repeat R]

--senders measures the vertex-array sender with one context per worker
(the default) against --immediate (immediate mode and a fresh context per
picture, as the batch drew before) within one run, alternating: the meshes
from N views (default 40) in mode 9 at 640 x 480 with every core, in
pictures per second, and with one worker the time of one picture with its
mesh loaded (the first picture of each mesh, which also reads it, left out).
"""
import csv, os, statistics, subprocess, sys, tempfile, time

def senders(batch, meshes, views, repeat):
    work = tempfile.mkdtemp(prefix="finlines-batch-senders-")
    jobs = os.path.join(work, "jobs.csv")
    with open(jobs, "w") as f:
        f.write("mesh,output,mode,rotY\n")
        for m in meshes:
            name = os.path.splitext(os.path.basename(m))[0]
            for v in range(views):
                f.write(f"{os.path.abspath(m)},out/{name}-{v}.png,9,{90 + 360 * v / views:.6g}\n")
    count = len(meshes) * views
    kinds = (("arrays, one context per worker", []), ("immediate, a context per picture", ["--immediate"]))

    def run(options, workers=None):
        command = [batch, "--force"] + options + (["--jobs", str(workers)] if workers else []) + [jobs]
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return count / (time.monotonic() - start)

    rates = {k: [] for k, _ in kinds}
    ratios = []
    for _ in range(repeat):
        pair = [run(options) for _, options in kinds]
        for (k, _), rate in zip(kinds, pair):
            rates[k].append(rate)
        ratios.append(pair[0] / pair[1])
    print(f"{count} pictures ({len(meshes)} meshes x {views} views, mode 9, 640x480), every core, "
          f"{repeat} alternating runs\n")
    print("| sender | pictures/s (median) | runs |")
    print("|---|---:|---|")
    for k, _ in kinds:
        print(f"| {k} | {statistics.median(rates[k]):.1f} | {', '.join(f'{r:.1f}' for r in rates[k])} |")
    print(f"\narrays / immediate, per pair of runs: {', '.join(f'{r:.2f}' for r in ratios)}; "
          f"median {statistics.median(ratios):.2f}\n")

    # One worker: a picture with its mesh loaded.
    per = {k: {} for k, _ in kinds}
    for _ in range(repeat):
        for k, options in kinds:
            run(options, 1)
            seen = set()
            for r in csv.DictReader(open(os.path.join(work, "jobs-results.csv"))):
                mesh = os.path.basename(r["mesh"])
                if mesh in seen:
                    per[k].setdefault(mesh, []).append((float(r["seconds"]), float(r["frame_seconds"])))
                seen.add(mesh)
    print("One worker, one picture with its mesh loaded (median ms; frame alone in brackets):\n")
    print("| mesh | " + " | ".join(k for k, _ in kinds) + " | x faster |")
    print("|---|---:|---:|---:|")
    for mesh in sorted(per[kinds[0][0]]):
        a = [statistics.median(x[i] for x in per[k][mesh]) * 1000 for k, _ in kinds for i in (0, 1)]
        print(f"| {mesh} | {a[0]:.1f} ({a[1]:.1f}) | {a[2]:.1f} ({a[3]:.1f}) | {a[2] / a[0]:.2f} |")


def main():
    if "--senders" in sys.argv:
        at = sys.argv.index("--senders") + 1
        meshes = []
        while at < len(sys.argv) and not sys.argv[at].startswith("--"):
            meshes.append(sys.argv[at])
            at += 1
        views = int(sys.argv[sys.argv.index("--views") + 1]) if "--views" in sys.argv else 40
        repeat = int(sys.argv[sys.argv.index("--repeat") + 1]) if "--repeat" in sys.argv else 3
        senders(os.path.abspath(sys.argv[1]), meshes, views, repeat)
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
