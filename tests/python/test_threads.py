"""Calls from several threads: each picture is the one the same call draws
alone, a call refused while another draws changes nothing of it, and every
save is written. The faults these catch show in a small share of the
pictures, so each test draws hundreds of small ones of the torus."""
import os
import threading

import numpy as np

import finlines
from conftest import read_png, torus

SMALL = (96, 72)
KINDS = ("background object silhouette charcoal ridge valley crossing intersection prepass mesh "
         "wirefill wire").split()
VARIABLES = ("rotY rotX panX panY panZ currentModel displayMode showObject charcoalMode withRidges "
             "lineWidth scaleT sharpThreshold offsetUnits z_near offsetFactor intersectOffset").split()
# Every colour and every variable other than the defaults: a call that
# reaches the drawing state with any of them shows in the picture.
REFUSED = dict(size=(0, 0), colors={kind: "red" for kind in KINDS}, settings={name: 2 for name in VARIABLES},
               rot=(10, 20), pan=(30, 40, 50))
# Silhouettes and ridges wide enough to be solid lines on so small a
# torus (at the defaults they break into dots there).
TORUS = dict(mode=9, size=SMALL, settings={"scaleT": 0.2, "lineWidth": 1.5})
# The jeep at the defaults: its edges are solid lines at this size too.
JEEP = dict(size=(160, 120))
# Eight views, each picture different from the others.
VIEWS = [dict(TORUS, rot=(-90 + 25 * k, 70 + 17 * k)) for k in range(8)]


def mesh_of_torus():
    return finlines.Mesh(*torus())


def run_together(count, work):
    """work(index) in `count` threads that start at once; the first error
    raised in any of them is raised here."""
    start = threading.Barrier(count)
    errors = []

    def run(index):
        try:
            start.wait()
            work(index)
        except BaseException as error:  # handed to the caller
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def test_calls_refused_in_another_thread_change_no_picture(data):
    # Two palettes taking turns, so that a palette put back at the wrong
    # moment shows; charcoal reads its colour once per fin. The jeep at the
    # defaults beside them.
    torus_mesh = mesh_of_torus()
    charcoal = dict(TORUS, rot=(10, 138), settings=dict(TORUS["settings"], charcoalMode=1))
    drawers = [(torus_mesh, charcoal, 300), (torus_mesh, dict(TORUS, rot=(10, 138), line_art=True), 300),
               (finlines.load(os.path.join(data, "lrover.dat")), JEEP, 30)]
    alone = [finlines.render(mesh, **keywords) for mesh, keywords, _ in drawers]
    for picture in alone:
        assert len(np.unique(picture.reshape(-1, 3), axis=0)) > 1, "the picture shows no lines"
    done = threading.Event()
    finished, refused, wrong = [], [0], []

    def work(index):
        if index == len(drawers):
            while not done.is_set():
                try:
                    finlines.render(torus_mesh, **REFUSED)
                except ValueError:
                    refused[0] += 1
            return
        mesh, keywords, count = drawers[index]
        try:
            for i in range(count):
                picture = finlines.render(mesh, **keywords)
                if not np.array_equal(picture, alone[index]):
                    wrong.append((index, i, int(np.sum(np.any(picture != alone[index], axis=2)))))
        finally:
            finished.append(index)
            if len(finished) == len(drawers):
                done.set()

    run_together(len(drawers) + 1, work)
    total = sum(count for _, _, count in drawers)
    assert refused[0] > 0, "the other thread was never refused"
    assert not wrong, (f"{len(wrong)} of {total} pictures differ from the one drawn alone "
                       f"(drawer, render, pixels): {wrong[:5]}")
    for (mesh, keywords, _), want in zip(drawers, alone):
        assert np.array_equal(finlines.render(mesh, **keywords), want)


def test_threads_drawing_different_views_each_get_their_own():
    mesh = mesh_of_torus()
    alone = [finlines.render(mesh, **view) for view in VIEWS]
    assert len({picture.tobytes() for picture in alone}) == len(VIEWS), "two views draw the same picture"
    wrong = []

    def draw(index):
        for round_ in range(150):
            k = (index + round_) % len(VIEWS)
            if not np.array_equal(finlines.render(mesh, **VIEWS[k]), alone[k]):
                wrong.append((index, round_, k))

    run_together(4, draw)
    assert not wrong, f"{len(wrong)} of 600 pictures differ from the same call alone (thread, round, view): {wrong[:5]}"


def test_saves_from_threads_are_all_written(tmp_path):
    mesh = mesh_of_torus()
    keywords = TORUS
    alone = finlines.render(mesh, **keywords)
    alone_svg = finlines.render_svg(mesh, **keywords)
    threads, saves = 8, 5

    def save(index):
        for n in range(saves):
            name = str(tmp_path / f"t{index}-{n}")
            finlines.save(name + ".png", mesh, svg=name + ".svg", **keywords)

    run_together(threads, save)
    for index in range(threads):
        for n in range(saves):
            name = str(tmp_path / f"t{index}-{n}")
            assert np.array_equal(read_png(name + ".png"), alone), name + ".png"
            assert open(name + ".svg").read() == alone_svg, name + ".svg"
    left = [f for f in os.listdir(tmp_path) if f.startswith(".finlines-")]
    assert not left, f"temporaries left: {left}"


def test_an_svg_traced_while_another_thread_draws_keeps_its_colours():
    # At the default size the tracing takes long enough for the other
    # thread to draw pictures of its own colours meanwhile.
    mesh = mesh_of_torus()
    coloured = dict(mode=9, colors={"silhouette": "red", "object": "#00ff00", "ridge": "blue"})
    alone = finlines.render_svg(mesh, **coloured)
    assert '<g id="silhouette" fill="#ff0000">' in alone and '<g id="object" fill="#00ff00">' in alone
    done = threading.Event()
    wrong = []

    def work(index):
        if index == 1:
            while not done.is_set():
                finlines.render(mesh, **TORUS)
            return
        try:
            for i in range(8):
                if finlines.render_svg(mesh, **coloured) != alone:
                    wrong.append(i)
        finally:
            done.set()

    run_together(2, work)
    assert not wrong, f"{len(wrong)} of 8 SVGs differ from the one traced alone: {wrong}"
