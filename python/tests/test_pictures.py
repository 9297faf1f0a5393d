"""Pictures through the picture layer: the PNG and the GIF quivermesh-sim
draws, byte for byte."""

import pytest

import quivermesh
from conftest import ROOT


@pytest.mark.parametrize("scale,reverse,smooth", [(1, False, False), (2, True, False),
                                                  (1, False, True)])
def test_png_is_the_simulators(scale, reverse, smooth, sim, tmp_path):
    example = ROOT / "examples" / "wheel.qmf"
    flags = (["--reverse"] if reverse else []) + (["--smooth"] if smooth else [])
    sim("--steps", 40, "--scale", scale, *flags, "--png", tmp_path / "sim.png", example)
    world = quivermesh.World.load(example)
    world.step(40)
    world.png(tmp_path / "py.png", scale=scale, reverse=reverse, smooth=smooth)
    data = (tmp_path / "py.png").read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert data == (tmp_path / "sim.png").read_bytes()


@pytest.mark.parametrize("steps,every,speed", [(120, 10, 10.0), (7, 3, 2.5), (0, 1, 10.0)])
def test_gif_is_the_simulators(steps, every, speed, sim, tmp_path):
    example = ROOT / "examples" / "chain.qmf"
    sim("--steps", steps, "--every", every, "--speed", speed, "--gif", tmp_path / "sim.gif",
        example)
    world = quivermesh.World.load(example)
    world.gif(tmp_path / "py.gif", steps, every=every, speed=speed)
    data = (tmp_path / "py.gif").read_bytes()
    assert data[:6] == b"GIF89a"
    assert data == (tmp_path / "sim.gif").read_bytes()
    # The world is where the run ended.
    again = quivermesh.World.load(example)
    again.step(steps)
    assert world.hash() == again.hash()
