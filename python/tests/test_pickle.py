"""pickle and copy keep every bit of a world's state."""

import copy
import pickle

import numpy as np
import pytest

import quivermesh
from conftest import ROOT


def same_state(a, b):
    assert a.hash() == b.hash()
    assert a.dumps() == b.dumps()
    assert a.time == b.time and a.dt == b.dt
    assert a.removed_masses == b.removed_masses
    for get in ("positions", "velocities", "mass_values", "fixed", "springs",
                "spring_constants"):
        x, y = getattr(a, get)(), getattr(b, get)()
        assert x.tobytes() == y.tobytes(), get
    assert a.params.to_dict() == b.params.to_dict()


@pytest.mark.parametrize("name,adaptive", [("bridge", False), ("cloth", False),
                                           ("jelly", True)])
def test_a_pickled_run_goes_on_as_the_run(name, adaptive):
    def load():
        w = quivermesh.World.load(ROOT / "examples" / f"{name}.qmf", width=700, height=500)
        w.params["adpt"] = adaptive
        return w

    straight = load()
    straight.step(200)
    halves = load()
    halves.step(100)
    # The data file's 12 digits of a velocity would not do.
    assert quivermesh.World.loads(halves.dumps()).hash() != halves.hash()
    restored = pickle.loads(pickle.dumps(halves))
    assert restored.hash() == halves.hash()
    restored.step(100)
    same_state(restored, straight)


def test_copies_go_on_alike_and_apart():
    world = quivermesh.World.load(ROOT / "examples" / "wheel.qmf")
    world.step(37)
    for other in (world.copy(), copy.copy(world), copy.deepcopy(world)):
        same_state(other, world)
        other.step(5)
        assert other.hash() != world.hash()
    twin = world.copy()
    world.step(20)
    twin.step(20)
    same_state(twin, world)


def test_a_world_with_removed_masses_keeps_its_slots():
    world = quivermesh.World.load(ROOT / "examples" / "bridge.qmf")
    vel = world.velocities()
    vel[np.flatnonzero(~world.fixed())[2]] = [1e308, -1e308]
    world.set_velocities(vel)
    world.step(3)
    assert world.removed_masses > 0
    restored = pickle.loads(pickle.dumps(world, protocol=pickle.HIGHEST_PROTOCOL))
    same_state(restored, world)
    world.step(50)
    restored.step(50)
    same_state(restored, world)


def state_of(world):
    restore, (state,) = world.__reduce__()
    assert restore is quivermesh._restore_world
    return state


@pytest.mark.parametrize("damage,why", [
    ("empty", "ends early"),
    ("short", "ends early"),
    ("magic", "does not start as one"),
    ("format", "another format"),
    ("masses", "count of masses"),
    ("spring end", "joins mass 555"),
    ("force switch", "switch is neither on nor off"),
    ("trailing", "count of springs"),
])
def test_a_damaged_state_is_refused(damage, why):
    world = quivermesh.World.load(ROOT / "examples" / "pendulum.qmf")
    good = bytearray(state_of(world))
    assert pickle.loads(pickle.dumps(world)).hash() == world.hash()
    bad = bytearray(good)
    if damage == "empty":
        bad = bytearray()
    elif damage == "short":
        bad = bad[: len(bad) // 2]
    elif damage == "magic":
        bad[0] ^= 0xFF
    elif damage == "format":
        bad[8] = 99
    elif damage == "masses":
        # The count of masses follows the fixed part: 8 magic, 4 format, 4 x 4
        # area and force, the parameters, 2 x 8 time, 2 x 8 totals.
        at = _mass_count_offset(good)
        bad[at:at + 4] = (10**6).to_bytes(4, "little")
    elif damage == "spring end":
        # The last spring's second end, its status after it.
        at = len(bad) - 8
        bad[at:at + 4] = (555).to_bytes(4, "little")
    elif damage == "force switch":
        at = 8 + 4 + 16 + 4 * 8 + 2 + 4  # the first force's switch
        bad[at:at + 4] = (7).to_bytes(4, "little")
    elif damage == "trailing":
        bad += b"\0" * 5
    with pytest.raises(ValueError, match="not the state of a World: .*" + why):
        quivermesh._restore_world(bytes(bad))


def _mass_count_offset(state):
    params = 4 * 8 + 2 + 4 + 4 * (4 + 8 + 8) + 4 * 8 + 2 + 8 + 4 + 201
    return 8 + 4 + 16 + params + 16 + 16
