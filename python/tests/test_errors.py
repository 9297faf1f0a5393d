"""Errors are Python exceptions: LoadError with the reader's reason, OSError
for files, ValueError for arguments, MemoryError for the core's fatal error;
never a crash or an exit of the interpreter."""

import os
import subprocess
import sys
import textwrap

import pytest

import quivermesh
from conftest import ROOT


def test_load_error_is_a_value_error():
    assert issubclass(quivermesh.LoadError, ValueError)


@pytest.mark.parametrize("content", [
    b"",
    b"\x7fELF\x02\x01\x01" + bytes(range(256)) * 8,
    b"#0.9 *** Quivermesh data file\nmass 1 1 1 0 0 1 1\n",
    b"mass 1 10 10 0 0 1 1\n#1.0 *** Quivermesh data file\n",
    "#1,0 ∗∗∗ Quivermesh".encode(),
])
def test_a_hostile_file_raises_load_error(tmp_path, content):
    path = tmp_path / "hostile.qmf"
    path.write_bytes(content)
    with pytest.raises(quivermesh.LoadError,
                       match="cannot load .*hostile.qmf: not a Quivermesh data file of version #1.0"):
        quivermesh.World.load(path)
    with pytest.raises(quivermesh.LoadError, match="cannot load the text: not a Quivermesh"):
        quivermesh.World.loads(content)


def test_a_file_the_reader_takes_in_pieces_loads_whole(capfd):
    # Garbage after the tag is passed over with warnings, as the programs do.
    text = ("#1.0 *** Quivermesh data file: odd\n"
            "mass 1 10 20 0 0 1 1\nmass 2 30 nan 0 0 1 1\nzzzz 1 2 3\nmass 3 1e999 5 0 0 1 1\n"
            "spng 1 1 2 1 1 5\nspng 2 1 99 1 1 5\nspng 3 1\nkspr -5\nfrce 7 1 2 3\n"
            + "\x00\xff" * 10)
    world = quivermesh.World.loads(text)
    assert world.title == "odd"
    assert world.num_masses >= 1
    world.step(10)
    quivermesh.World.loads(world.dumps())
    assert "Unknown command" in capfd.readouterr().err


def test_files_that_cannot_be_read_raise_os_error(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        quivermesh.World.load(tmp_path / "missing.qmf")
    assert e.value.filename == tmp_path / "missing.qmf" or str(e.value.filename).endswith(
        "missing.qmf")
    with pytest.raises(IsADirectoryError):
        quivermesh.World.load(tmp_path)
    fifo = tmp_path / "pipe.qmf"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="not a regular file"):
        quivermesh.World.load(fifo)
    with pytest.raises(ValueError, match="null"):
        quivermesh.World.load("a\0b")
    with pytest.raises(TypeError):
        quivermesh.World.load(42)


def test_files_that_cannot_be_written_raise_os_error(tmp_path):
    world = quivermesh.World.load(ROOT / "examples" / "pendulum.qmf")
    with pytest.raises(FileNotFoundError):
        world.save(tmp_path / "no" / "such" / "folder.qmf")
    with pytest.raises(IsADirectoryError):
        world.save(tmp_path)
    with pytest.raises(FileNotFoundError):
        world.png(tmp_path / "no" / "x.png")
    with pytest.raises(FileNotFoundError):
        world.gif(tmp_path / "no" / "x.gif", steps=3)
    kept = tmp_path / "kept.qmf"
    kept.write_text("old")
    kept.chmod(0o444)
    with pytest.raises(PermissionError):
        world.save(kept)
    assert kept.read_text() == "old"


@pytest.mark.parametrize("call,message", [
    (lambda: quivermesh.World(0, 10), "width must be between 1 and"),
    (lambda: quivermesh.World(10, -1), "height must be between 1 and"),
    (lambda: quivermesh.World().step(-1), "steps must be 0 or more"),
    (lambda: quivermesh.rollout([quivermesh.World()], -2), "steps must be 0 or more"),
    (lambda: quivermesh.rollout([quivermesh.World()], 1, threads=-1), "threads must be"),
    (lambda: quivermesh.set_threads(-3), "threads must be"),
    (lambda: quivermesh.World().png("x.png", scale=9), "scale must be between 1 and 8"),
    (lambda: quivermesh.World().gif("x.gif", 5, every=0), "every must be 1 or more"),
    (lambda: quivermesh.World().gif("x.gif", 5, speed=0), "speed must be a positive"),
    (lambda: quivermesh.World(20000, 10).png("x.png", scale=2), "wider or higher than 32767"),
])
def test_bad_arguments_raise_value_error(call, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=message):
        call()
    assert not list(tmp_path.iterdir())


def test_rollout_refuses_what_is_not_a_world_and_a_world_twice():
    world = quivermesh.World.load(ROOT / "examples" / "pendulum.qmf")
    with pytest.raises(TypeError, match="World objects, not int"):
        quivermesh.rollout([world, 3], 5)
    with pytest.raises(RuntimeError, match="more than once"):
        quivermesh.rollout([world, world], 5)
    assert world.time == 0.0
    quivermesh.rollout([world], 5)
    assert world.time > 0


def test_the_cores_fatal_error_raises_instead_of_ending_the_process():
    world = quivermesh.World.load(ROOT / "examples" / "pendulum.qmf")
    with pytest.raises(MemoryError, match="^Out of memory$"):
        quivermesh._core._core_fatal("Out of memory")
    with pytest.raises(RuntimeError, match="^something else$"):
        quivermesh._core._core_fatal("something else")
    world.step(5)
    assert world.time > 0


def test_running_out_of_memory_raises_memory_error():
    # Out of address space, the core's allocations fail (its fatal error or
    # a failed new, whichever comes first); the call ends, not the process,
    # and the interpreter and the worlds go on.
    script = textwrap.dedent(f"""
        import os, resource, quivermesh
        big = quivermesh.World.load({str(ROOT / "examples" / "cloth.qmf")!r})
        big.step(1)
        kept = [None] * 100000
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        pages = int(open("/proc/self/statm").read().split()[0])
        resource.setrlimit(resource.RLIMIT_AS,
                           (pages * os.sysconf("SC_PAGE_SIZE") + 64 * 2**20, hard))
        said = []
        for i in range(len(kept)):
            try:
                kept[i] = quivermesh.World()
            except MemoryError as e:
                said.append(str(e))
                if len(said) == 20:
                    break
        kept = None
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        big.step(10)
        print("went on", bool(said), round(big.time, 3))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "went on True 0.22"
