"""Worlds pickle to Dask's worker processes and back: a sweep of 16 runs on
a LocalCluster of processes gives the hashes of 16 serial runs."""

import os

import distributed

import quivermesh
from conftest import ROOT


def sweep_worlds():
    worlds = []
    for i in range(16):
        world = quivermesh.World.load(ROOT / "examples" / "bridge.qmf")
        world.params["frce", 0] = (True, 5.0 + i, 2.0 * i)
        world.params["visc"] = 0.01 * i
        worlds.append(world)
    return worlds


def test_a_sweep_on_a_local_cluster_of_processes_equals_serial_runs():
    serial = []
    for world in sweep_worlds():
        world.step(600)
        serial.append((world.hash(), world.energy(), world.time))
    assert len({h for h, _, _ in serial}) == 16

    # Defined here, so that cloudpickle sends it by value to the workers.
    def run(world, steps):
        world.step(steps)
        return world.hash(), world.energy(), world.time, os.getpid()

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        futures = client.map(run, sweep_worlds(), steps=600)
        results = client.gather(futures)
        # The worlds come back too, whole: a run continued here from one
        # stepped there equals the same run done here.
        back = client.submit(lambda w: (w.step(100), w)[1], sweep_worlds()[3]).result()

    assert [r[:3] for r in results] == serial
    assert all(pid != os.getpid() for *_, pid in results)
    here = sweep_worlds()[3]
    here.step(100)
    assert back.hash() == here.hash() and back.dumps() == here.dumps()
