"""One context per process, in forked and spawned workers; threads drawn one
at a time with the GIL released."""
import multiprocessing
import threading
import time

import numpy as np
import pytest

import finlines
from conftest import torus

PICTURE = dict(mode=9, size=(160, 120))


def draw_in_worker(path, keywords, queue):
    # In a forked worker the importer is the parent's; in a spawned one
    # the module was imported afresh and has its own.
    picture = finlines.render(finlines.load(path), **keywords)
    queue.put((picture.shape, picture.tobytes()))


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_worker_processes_draw_the_right_picture(torus_file, method):
    # The parent has drawn (and holds a context) before the workers start.
    mesh = finlines.load(torus_file)
    expected = [finlines.render(mesh, **PICTURE), finlines.render(mesh, mode=7, size=(100, 80))]
    context = multiprocessing.get_context(method)
    queue = context.Queue()
    workers = [context.Process(target=draw_in_worker, args=(torus_file, k, queue))
               for k in (PICTURE, dict(mode=7, size=(100, 80)))]
    for w in workers:
        w.start()
    results = [queue.get(timeout=120) for _ in workers]
    for w in workers:
        w.join(timeout=60)
        assert w.exitcode == 0
    got = sorted(results, key=lambda r: r[0])
    want = sorted(((e.shape, e.tobytes()) for e in expected), key=lambda r: r[0])
    assert got == want
    # And the parent's context still draws.
    assert np.array_equal(finlines.render(mesh, **PICTURE), expected[0])


def test_a_second_threads_call_waits_for_the_first():
    v, t = torus()
    mesh = finlines.Mesh(v, t)
    big, small = dict(mode=10, size=(1200, 900), supersample=2), dict(mode=9, size=(160, 120))
    want_big, want_small = finlines.render(mesh, **big), finlines.render(mesh, **small)
    most_before, waited_before = finlines._counts()[:2]
    results = {}

    def draw(name, keywords):
        results[name] = finlines.render(mesh, **keywords)

    first = threading.Thread(target=draw, args=("big", big))
    first.start()
    # This loop runs while the first thread draws: the GIL is released.
    deadline = time.monotonic() + 60
    while not finlines._drawing() and first.is_alive() and time.monotonic() < deadline:
        time.sleep(0.0005)
    assert finlines._drawing(), "the first picture was never seen being drawn"
    second = threading.Thread(target=draw, args=("small", small))
    second.start()
    first.join()
    second.join()
    most, waited = finlines._counts()[:2]
    assert most == 1, "two pictures were drawn at once"
    assert waited == waited_before + 1, "the second call did not wait for the first"
    assert np.array_equal(results["big"], want_big) and np.array_equal(results["small"], want_small)
