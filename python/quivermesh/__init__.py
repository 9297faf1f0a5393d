"""Quivermesh from Python: worlds of masses and springs on the programs' own core.

A World holds one model; World.load and World.loads read a data file with
the programs' reader, step() runs it as quivermesh-sim does (the same bits),
and positions(), velocities() and the other arrays give NumPy copies of its
state.  rollout() steps many worlds at once on the physics' threads, and a
World pickles with every bit of its state, for Dask or Ray workers.

    import quivermesh
    world = quivermesh.World.load("examples/bridge.qmf")
    world.step(400)
    print(world.time, world.energy(), world.hash())
"""

from . import _core
from ._core import (
    LoadError,
    Params,
    World,
    __version__,
    rollout,
    set_threads,
    threads,
)

__all__ = [
    "LoadError",
    "Params",
    "World",
    "__version__",
    "rollout",
    "set_threads",
    "threads",
]


def _restore_world(state: bytes) -> World:
    """The World a pickle holds (World.__reduce__ gives its state)."""
    return _core._world_from_state(state)
