"""What the tests share: the source tree, the examples and quivermesh-sim.

The programs are the reference: the package must give their bytes.
quivermesh-sim is taken from QM_SIM, else from build/normal (scripts/test
builds it before the Python stage).
"""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = sorted((ROOT / "examples").glob("*.qmf"))


def sim_path():
    given = os.environ.get("QM_SIM")
    path = Path(given) if given else ROOT / "build" / "normal" / "quivermesh-sim"
    if not os.access(path, os.X_OK):
        pytest.fail(
            f"quivermesh-sim not found at {path}: build it (scripts/build build/normal) "
            "or set QM_SIM"
        )
    return path


@pytest.fixture(scope="session")
def sim():
    """Runs quivermesh-sim with the arguments given; its standard output."""
    path = sim_path()

    def run(*args):
        done = subprocess.run(
            [str(path), *map(str, args)], capture_output=True, text=True, check=False
        )
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def examples():
    assert len(EXAMPLES) >= 3, "the examples are missing"
    return EXAMPLES
