"""The data file: the package reads and writes the programs' bytes, and its
runs give quivermesh-sim's states to the last bit."""

import pytest

import quivermesh
from conftest import EXAMPLES, ROOT


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.stem)
def test_dumps_is_what_the_simulator_writes(example, sim, tmp_path):
    out = tmp_path / "out.qmf"
    sim("--steps", 0, "--out", out, example)
    world = quivermesh.World.load(example)
    assert world.dumps() == out.read_text()
    assert world.time == 0.0


def test_save_and_loads_give_the_same_bytes(tmp_path):
    world = quivermesh.World.load(ROOT / "examples" / "bridge.qmf")
    world.step(10)
    path = tmp_path / "saved.qmf"
    world.save(path)
    assert path.read_text() == world.dumps()
    again = quivermesh.World.loads(path.read_bytes())
    assert again.dumps() == world.dumps()
    assert quivermesh.World.loads(world.dumps()).dumps() == world.dumps()
    # A path as bytes or str works as os.PathLike does.
    assert quivermesh.World.load(str(path).encode()).dumps() == world.dumps()


@pytest.mark.parametrize("name", ["bridge", "ball", "cloth"])
def test_a_thousand_steps_equal_the_simulator(name, sim, tmp_path):
    example = ROOT / "examples" / f"{name}.qmf"
    out = tmp_path / "out.qmf"
    energy = tmp_path / "energy.csv"
    hash_line = sim("--steps", 1000, "--every", 1000, "--out", out, "--energy", energy,
                    "--hash", example)
    world = quivermesh.World.load(example)
    world.step(1000)
    assert world.dumps().encode() == out.read_bytes()
    assert world.hash() == hash_line.strip()
    last = energy.read_text().splitlines()[-1].split(",")
    assert int(last[0]) == 1000
    assert float(last[1]) == world.time
    assert world.energy() == (float(last[2]), float(last[3]), float(last[4]))


def test_the_adaptive_step_set_by_its_word_equals_the_simulator(sim, tmp_path):
    example = ROOT / "examples" / "jelly.qmf"
    out = tmp_path / "out.qmf"
    hash_line = sim("--set", "adpt=1", "--set", "prec=0.5", "--steps", 300, "--out", out,
                    "--hash", example)
    world = quivermesh.World.load(example)
    world.params["adpt"] = True
    world.params["prec"] = 0.5
    world.step(300)
    assert world.dumps().encode() == out.read_bytes()
    assert world.hash() == hash_line.strip()
    assert world.dt != 0.02  # the adaptive step chose its own


def test_the_drawing_area_reaches_the_walls(sim, tmp_path):
    example = ROOT / "examples" / "ball.qmf"
    out = tmp_path / "out.qmf"
    hash_line = sim("--width", 300, "--height", 200, "--steps", 500, "--out", out, "--hash",
                    example)
    world = quivermesh.World.load(example, width=300, height=200)
    assert (world.width, world.height) == (300, 200)
    world.step(500)
    assert world.hash() == hash_line.strip()
    assert world.dumps().encode() == out.read_bytes()


def test_a_new_world_is_empty():
    world = quivermesh.World()
    assert (world.width, world.height) == (642, 550)
    assert world.num_masses == 0 and world.num_springs == 0
    assert world.positions().shape == (0, 2)
    assert world.springs().shape == (0, 2)
    world.step(3)
    assert world.time > 0
    assert quivermesh.World.loads(world.dumps()).num_masses == 0


def test_a_title_that_is_not_utf8_comes_back_whole(tmp_path):
    data = b"#1.0 *** Quivermesh data file: caf\xe9 \xff ok\nmass 1 10 10 0 0 1 1\n"
    world = quivermesh.World.loads(data)
    assert world.title.encode("utf-8", "surrogateescape") == b"caf\xe9 \xff ok"
    assert world.dumps().encode("utf-8", "surrogateescape").startswith(data.split(b"\n")[0])
    again = quivermesh.World.loads(world.dumps())
    assert again.dumps() == world.dumps() and again.title == world.title
    world.save(tmp_path / "t.qmf")
    assert (tmp_path / "t.qmf").read_bytes() == world.dumps().encode("utf-8", "surrogateescape")
