"""rollout: many worlds stepped at once on the physics' threads, each to the
bits it reaches stepped alone."""

import threading

import numpy as np
import pytest

import quivermesh
from conftest import ROOT


def eight_worlds():
    worlds = []
    for i, name in enumerate(["bridge", "cloth", "net", "jelly"] * 2):
        w = quivermesh.World.load(ROOT / "examples" / f"{name}.qmf")
        w.params["frce", 0] = (True, 5.0 + i, 3.0 * i)
        w.params["adpt"] = i % 3 == 0
        worlds.append(w)
    return worlds


def test_rollout_of_eight_worlds_on_four_threads_equals_eight_single_runs():
    alone = eight_worlds()
    before = quivermesh.threads()
    quivermesh.set_threads(1)
    try:
        for w in alone:
            w.step(400)
    finally:
        quivermesh.set_threads(before)
    together = eight_worlds()
    quivermesh.rollout(together, 400, threads=4)
    assert quivermesh.threads() == before
    for a, b in zip(alone, together):
        assert b.hash() == a.hash()
        assert b.dumps() == a.dumps()
        assert b.time == a.time and b.dt == a.dt
        assert b.positions().tobytes() == a.positions().tobytes()
        assert b.velocities().tobytes() == a.velocities().tobytes()
    assert len({w.hash() for w in together}) == 8


@pytest.mark.parametrize("threads", [0, 1, 3, 16, 40])
def test_any_thread_count_gives_the_same_bits(threads):
    reference = eight_worlds()[:3]
    for w in reference:
        w.step(120)
    worlds = eight_worlds()[:3]
    quivermesh.rollout(iter(worlds), 120, threads=threads)
    assert [w.hash() for w in worlds] == [w.hash() for w in reference]


def test_rollout_of_nothing_and_of_no_steps():
    quivermesh.rollout([], 100)
    world = quivermesh.World.load(ROOT / "examples" / "pendulum.qmf")
    quivermesh.rollout([world], 0)
    assert world.time == 0.0


def test_rollout_lets_other_python_threads_run():
    # While the rollout runs without the interpreter's lock, this thread
    # counts; a world it holds cannot be touched meanwhile.
    worlds = [quivermesh.World.load(ROOT / "examples" / "cloth.qmf") for _ in range(4)]
    busy_seen = []
    ticks = []
    done = threading.Event()

    def run():
        quivermesh.rollout(worlds, 3000, threads=2)
        done.set()

    t = threading.Thread(target=run)
    t.start()
    while not done.is_set():
        ticks.append(1)
        try:
            worlds[0].hash()
        except RuntimeError as e:
            busy_seen.append(str(e))
        done.wait(0.001)
    t.join()
    assert len(ticks) > 5
    assert busy_seen and "being stepped" in busy_seen[0]
    assert worlds[0].time > 0 and worlds[0].hash() == worlds[1].hash()


def test_a_world_stepped_on_another_thread_matches():
    a = quivermesh.World.load(ROOT / "examples" / "net.qmf")
    b = a.copy()
    t = threading.Thread(target=lambda: a.step(500))
    t.start()
    b.step(500)
    t.join()
    assert a.hash() == b.hash()
    np.testing.assert_array_equal(a.positions(), b.positions())
