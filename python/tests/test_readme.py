"""The README's Python section, run as written: the example, the batch of
copies and the Dask sweep."""

import re
import subprocess
import sys

import pytest

from conftest import ROOT


def python_blocks():
    text = (ROOT / "README.md").read_text()
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return section, re.findall(r"```python\n(.*?)```", section, re.S)


@pytest.fixture
def workdir(tmp_path):
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    return tmp_path


def run(workdir, code, name):
    (workdir / name).write_text(code)
    done = subprocess.run([sys.executable, name], cwd=workdir, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_install_line_is_the_one_scripts_build_python_runs():
    section, _ = python_blocks()
    install = ("/usr/bin/python3 -m venv --system-site-packages .venv && "
               "PIP_NO_INDEX=1 .venv/bin/pip install --no-build-isolation ./python")
    assert install in section
    script = (ROOT / "scripts" / "build-python").read_text()
    assert "/usr/bin/python3 -m venv --system-site-packages" in script
    assert "PIP_NO_INDEX=1" in script and "install --no-build-isolation" in script


def test_the_example_prints_what_the_readme_says(workdir, sim):
    section, blocks = python_blocks()
    out = run(workdir, blocks[0], "example.py")
    said = re.search(r"It prints `([^`]*)`", section).group(1)
    assert out.strip() == said
    state = sim("--steps", 400, "--hash", ROOT / "examples" / "bridge.qmf").strip()
    assert said.endswith("state " + state)
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        assert not (workdir / "bridge-energy.png").exists()
    else:
        assert (workdir / "bridge-energy.png").read_bytes()[:4] == b"\x89PNG"


def test_the_batch_of_copies_runs(workdir):
    _, blocks = python_blocks()
    code = "import quivermesh\n" + blocks[1] + "\nprint(len({tuple(c) for c in centres}))\n"
    # Every gravity's direction leaves the cloth elsewhere.
    assert run(workdir, code, "batch.py").strip() == "64"


def test_the_dask_sweep_gives_the_serial_runs(workdir):
    import quivermesh
    _, blocks = python_blocks()
    sweep = next(b for b in blocks if "distributed" in b)
    out = run(workdir, sweep, "sweep.py").splitlines()
    assert len(out) == 16
    for i, line in enumerate(out):
        world = quivermesh.World.load(ROOT / "examples" / "bridge.qmf")
        world.params["frce", 0] = (True, 5.0 + i, 0.0)
        world.step(1000)
        assert f"state {world.hash()}," in line, line


def test_the_ray_lines_are_python():
    _, blocks = python_blocks()
    compile(next(b for b in blocks if "ray" in b), "ray", "exec")
