#!/usr/bin/env python3
"""What the Python module adds to a picture, beyond the frame.

Draws the bundled bunny (data/sparks.dat) in mode 9 at 640 x 480 with
finlines.render, and prints per picture the time of the call (the array
included), the time of the frame alone (display(), timed inside the call)
and what the module adds; then the frame time finlines-batch measures for
the same picture (--jobs 1), the frame finlines-shot draws.

usage: PYTHONPATH=build/python bench_python.py DATA_DIR [BATCH_BINARY] [--repeat N]
"""
import csv, os, statistics, subprocess, sys, tempfile, time

import finlines


def main():
    data = os.path.abspath(sys.argv[1])
    batch = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else None
    repeat = int(sys.argv[sys.argv.index("--repeat") + 1]) if "--repeat" in sys.argv else 20
    bunny = os.path.join(data, "sparks.dat")
    mesh = finlines.load(bunny)
    rows = []
    for mode, keywords in ((9, {}), (1, {}), (9, dict(line_art=True)), (9, dict(supersample=2))):
        finlines.render(mesh, mode, **keywords)  # the context, the slot
        calls, frames = [], []
        for _ in range(repeat):
            start = time.perf_counter()
            finlines.render(mesh, mode, **keywords)
            calls.append(time.perf_counter() - start)
            frames.append(finlines._counts()[2])
        call, frame = statistics.median(calls), statistics.median(frames)
        rows.append((mode, keywords, call, frame))
    print(f"finlines.render on the bunny at 640x480, median of {repeat}\n")
    print("| mode | options | call ms | frame ms | added ms | added / frame |")
    print("|---:|---|---:|---:|---:|---:|")
    for mode, keywords, call, frame in rows:
        text = ", ".join(f"{k}={v}" for k, v in keywords.items()) or "-"
        print(f"| {mode} | {text} | {call * 1000:.1f} | {frame * 1000:.1f} | {(call - frame) * 1000:.1f} | "
              f"{(call - frame) / frame * 100:.1f} % |")
    if batch:
        work = tempfile.mkdtemp(prefix="finlines-python-bench-")
        jobs = os.path.join(work, "jobs.csv")
        with open(jobs, "w") as f:
            f.write("mesh,output,mode\n")
            for i in range(repeat + 1):
                f.write(f"{bunny},out/{i}.png,9\n")
        subprocess.run([batch, "--force", "--jobs", "1", jobs], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results = list(csv.DictReader(open(os.path.join(work, "jobs-results.csv"))))[1:]
        frame = statistics.median(float(r["frame_seconds"]) for r in results)
        call = rows[0][2]
        print(f"\nfinlines-batch --jobs 1, the same picture: frame {frame * 1000:.1f} ms; "
              f"finlines.render's call {call * 1000:.1f} ms is {(call - frame) / frame * 100:+.1f} % of it")


main()
