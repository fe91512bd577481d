"""Ctrl-C while save() has its temporary on disk: the interpreter lives on,
KeyboardInterrupt reaches the caller (its `except` and `finally` run), the
temporary is gone and the target is as it was. Run in a child, since with
the fault the whole interpreter ends."""
import os
import subprocess
import sys
import textwrap

CHILD = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    import finlines

    folder, phase = sys.argv[1], sys.argv[2]
    target = os.path.join(folder, "picture.png")
    with open(target, "wb") as f:
        f.write(b"the earlier picture")
    # A sphere of arrays, big enough that its picture takes a while.
    u, v = np.meshgrid(np.linspace(0, np.pi, 150), np.linspace(0, 2 * np.pi, 300), indexing="ij")
    points = np.stack([np.sin(u) * np.cos(v), np.sin(u) * np.sin(v), np.cos(u)], -1).reshape(-1, 3)
    rows, cols = u.shape
    quads = [(r * cols + c, r * cols + c + 1, (r + 1) * cols + c + 1, (r + 1) * cols + c)
             for r in range(rows - 1) for c in range(cols - 1)]
    triangles = [(a, b, c) for a, b, c, d in quads] + [(a, c, d) for a, b, c, d in quads]
    mesh = finlines.Mesh(points, triangles)

    # How long the picture takes to draw, so that "write" can wait for the
    # drawing to end: the writing of a picture this size takes longer still.
    start = time.monotonic()
    finlines.render(mesh, size=(3000, 3000), supersample=2)
    drawing = time.monotonic() - start

    def temporaries():
        return [n for n in os.listdir(folder) if n.startswith(".")]

    def interrupt():
        # Once the temporary is there: while drawing ("draw"), or once the
        # picture is drawn and being written ("write").
        end = time.monotonic() + 60
        while not temporaries() and time.monotonic() < end:
            time.sleep(0.001)
        if phase == "write":
            time.sleep(drawing * 1.2)
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=interrupt, daemon=True).start()
    outcome = "returned"
    try:
        finlines.save(target, mesh, size=(3000, 3000), supersample=2, svg=os.path.join(folder, "picture.svg"))
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    finally:
        print("finally ran", outcome, temporaries(), open(target, "rb").read() == b"the earlier picture",
              os.path.exists(os.path.join(folder, "picture.svg")))
""")


def test_ctrl_c_during_save_raises_keyboard_interrupt_and_leaves_nothing(tmp_path):
    for phase in ("draw", "write"):
        folder = tmp_path / phase
        folder.mkdir()
        result = subprocess.run([sys.executable, "-c", CHILD, str(folder), phase], capture_output=True, text=True,
                                timeout=300)
        assert result.returncode == 0, (phase, result.returncode, result.stderr[-2000:])
        assert result.stdout.strip().splitlines()[-1] == "finally ran KeyboardInterrupt [] True False", \
            (phase, result.stdout, result.stderr[-2000:])
