"""The state as NumPy arrays: shapes, copies, and writing back."""

import numpy as np
import pytest

import quivermesh
from conftest import ROOT


@pytest.fixture
def bridge():
    return quivermesh.World.load(ROOT / "examples" / "bridge.qmf")


def mass_lines(text):
    return [line.split() for line in text.splitlines() if line.startswith("mass ")]


def spring_lines(text):
    return [line.split() for line in text.splitlines() if line.startswith("spng ")]


def test_shapes_and_values_follow_the_file(bridge):
    masses = mass_lines(bridge.dumps())
    springs = spring_lines(bridge.dumps())
    n, m = len(masses), len(springs)
    assert bridge.num_masses == n and bridge.num_springs == m
    pos, vel = bridge.positions(), bridge.velocities()
    assert pos.shape == (n, 2) and pos.dtype == np.float64
    assert vel.shape == (n, 2)
    assert bridge.mass_values().shape == (n,)
    assert bridge.elasticities().shape == (n,)
    assert bridge.fixed().shape == (n,) and bridge.fixed().dtype == np.bool_
    assert bridge.springs().shape == (m, 2)
    assert bridge.spring_constants().shape == (m, 3)
    ids = [int(line[1]) for line in masses]
    for row, line in enumerate(masses):
        assert pos[row].tolist() == [float(line[2]), float(line[3])]
        assert vel[row].tolist() == [float(line[4]), float(line[5])]
        value = float(line[6])  # negative for a fixed mass
        assert bridge.fixed()[row] == (value < 0)
        assert bridge.mass_values()[row] == abs(value)
        assert bridge.elasticities()[row] == float(line[7])
    for row, line in enumerate(springs):
        ends = [ids.index(int(line[2])), ids.index(int(line[3]))]
        assert bridge.springs()[row].tolist() == ends
        assert bridge.spring_constants()[row].tolist() == [float(v) for v in line[4:7]]


def test_the_arrays_are_copies(bridge):
    pos = bridge.positions()
    pos[:] = 0.0
    assert not np.array_equal(bridge.positions(), pos)
    before = bridge.hash()
    bridge.velocities()[:] = 5.0
    assert bridge.hash() == before


def test_written_positions_and_velocities_are_the_state(bridge):
    pos = bridge.positions()
    vel = bridge.velocities()
    pos[:, 1] += 10.0
    vel[:, 0] = 1.5
    bridge.set_positions(pos)
    bridge.set_velocities(vel)
    assert np.array_equal(bridge.positions(), pos)
    assert np.array_equal(bridge.velocities(), vel)
    # The file and a fresh load of it carry them, and a run goes on from them.
    again = quivermesh.World.loads(bridge.dumps())
    assert np.array_equal(again.positions(), pos)
    assert again.hash() == bridge.hash()
    bridge.step(50)
    again.step(50)
    assert again.hash() == bridge.hash()
    # Integers and nested lists are taken as numbers.
    bridge.set_velocities(np.zeros((bridge.num_masses, 2), dtype=np.int32))
    assert not bridge.velocities().any()
    bridge.set_velocities([[1, 2]] * bridge.num_masses)
    assert bridge.velocities()[3].tolist() == [1.0, 2.0]


@pytest.mark.parametrize("shape", [(21, 2), (22, 3), (22,), (44,), (2, 22), (22, 2, 1)])
def test_a_wrong_shape_is_refused(bridge, shape):
    before = bridge.dumps()
    with pytest.raises(ValueError, match=r"shape \(22, 2\)"):
        bridge.set_positions(np.ones(shape))
    with pytest.raises(ValueError, match=r"shape \(22, 2\)"):
        bridge.set_velocities(np.ones(shape))
    assert bridge.dumps() == before


def test_values_that_are_not_finite_are_refused(bridge):
    before = bridge.dumps()
    pos = bridge.positions()
    pos[4, 0] = np.nan
    with pytest.raises(ValueError, match="finite; row 4"):
        bridge.set_positions(pos)
    vel = bridge.velocities()
    vel[0, 1] = np.inf
    with pytest.raises(ValueError, match="finite"):
        bridge.set_velocities(vel)
    with pytest.raises(TypeError):
        bridge.set_positions("no numbers")
    assert bridge.dumps() == before


def test_a_removed_mass_leaves_the_arrays(bridge):
    n = bridge.num_masses
    vel = bridge.velocities()
    free = np.flatnonzero(~bridge.fixed())
    vel[free[0]] = [1e308, 1e308]
    bridge.set_velocities(vel)
    bridge.step(1)
    # The mass, and the neighbours its springs then threw, are gone.
    gone = bridge.removed_masses
    assert gone >= 1
    assert bridge.num_masses == n - gone
    assert bridge.positions().shape == (n - gone, 2)
    assert bridge.velocities().shape == (n - gone, 2)
    assert np.isfinite(bridge.positions()).all()
    ends = bridge.springs()
    assert len(ends) == bridge.num_springs
    assert ends.max() < n - gone and ends.min() >= 0
    assert len(mass_lines(bridge.dumps())) == n - gone
