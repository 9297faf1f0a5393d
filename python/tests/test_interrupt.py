"""Ctrl-C stops a long step or rollout between steps, with the worlds where
they got to, though the run holds no interpreter lock."""

import subprocess
import sys
import textwrap

import pytest

from conftest import ROOT


@pytest.mark.parametrize("call", ["world.step(10**12)",
                                  "quivermesh.rollout([world, world.copy()], 10**12)"])
def test_ctrl_c_stops_a_run(call):
    script = textwrap.dedent(f"""
        import os, signal, threading, quivermesh
        world = quivermesh.World.load({str(ROOT / "examples" / "cloth.qmf")!r})
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            {call}
        except KeyboardInterrupt:
            print("stopped", world.time > 0)
        world.step(1)
        print("steps on", quivermesh.World.loads(world.dumps()).num_masses)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == ["stopped True", "steps on 120"]
