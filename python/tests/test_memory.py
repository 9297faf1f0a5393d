"""Worlds give back all their memory: the process's resident set does not
grow over 10,000 worlds made, used and dropped (tracemalloc would not see
the core's allocations, which are C++'s)."""

import os
import pickle

import quivermesh
from conftest import ROOT


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def churn(text, n):
    for i in range(n):
        world = quivermesh.World.loads(text)
        world.step(2)
        world.positions()
        world.set_velocities(world.velocities())
        world.springs()
        world.params["visc"] = 0.5
        world.params["frce", 0]
        other = world.copy()
        quivermesh.rollout([world, other], 1)
        if i % 10 == 0:
            pickle.loads(pickle.dumps(other)).hash()
            world.dumps()
        del world, other


def test_no_growth_over_ten_thousand_worlds():
    text = (ROOT / "examples" / "cloth.qmf").read_text()
    churn(text, 1000)  # the allocator's pools and Python's caches settle
    before = resident_bytes()
    churn(text, 10_000)
    grown = resident_bytes() - before
    # One world of this example holds about 90 KiB; a leak of even a hundred
    # bytes a world would show as 1 MiB.
    assert grown < 1 * 2**20, f"the resident set grew by {grown / 2**20:.1f} MiB"
