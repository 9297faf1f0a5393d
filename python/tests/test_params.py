"""Parameters by the data file's words: read as Python values, set as
quivermesh-sim --set sets them, and refused with the word and the range."""

import pytest

import quivermesh
from conftest import ROOT


@pytest.fixture
def world():
    return quivermesh.World.load(ROOT / "examples" / "bridge.qmf")


def line(world, word):
    return next(l for l in world.dumps().splitlines() if l.startswith(word + " "))


def test_every_word_reads_as_the_file_carries_it(world):
    keys = world.params.keys()
    assert keys[:7] == ["cmas", "elas", "kspr", "kdmp", "fixm", "shws", "cent"]
    assert [k for k in keys if k.startswith("frce")] == ["frce 0", "frce 1", "frce 2", "frce 3"]
    assert len(world.params) == len(keys) == 18 and list(world.params) == keys
    assert world.params["kspr"] == 150.0 == float(line(world, "kspr").split()[1])
    assert world.params["step"] == world.dt
    assert world.params["frce", 0] == world.params["frce 0"] == (True, 10.0, 0.0)
    assert world.params["wall"] == (True, True, True, True)
    assert world.params["gsnp"] == (20.0, False)
    assert world.params["shws"] is True and world.params["adpt"] is False
    assert world.params["cent"] == -1
    assert "kspr" in world.params and ("frce", 3) in world.params
    assert "kspring" not in world.params and ("frce", 4) not in world.params


@pytest.mark.parametrize("word,value,text", [
    ("kspr", 200, "kspr 200"),
    ("kdmp", 0.125, "kdmp 0.125"),
    ("visc", 1e-7, "visc 1e-07"),
    ("fixm", True, "fixm 1"),
    ("adpt", 1, "adpt 1"),
    (("frce", 1), (True, -3.5, 7), "frce 1 1 -3.5 7"),
    ("frce 0", (False, 9.5, 45.0), "frce 0 0 9.5 45"),
    ("gsnp", (12.5, True), "gsnp 12.5 1"),
    ("wall", (True, False, True, False), "wall 1 0 1 0"),
    ("wall", "0 1 1 1", "wall 0 1 1 1"),
    ("step", "0.01", "step 0.01"),
])
def test_a_setting_is_the_files_line(world, word, value, text, sim, tmp_path):
    world.params[word] = value
    key = word if isinstance(word, str) else f"{word[0]} {word[1]}"
    head = " ".join(text.split()[:2]) if key.startswith("frce") else text.split()[0]
    assert line(world, head) == text
    # The same as quivermesh-sim --set gives.
    out = tmp_path / "out.qmf"
    setting = text.split(" ", 2 if key.startswith("frce") else 1)
    sim("--set", "=".join([" ".join(setting[:-1]), setting[-1]]), "--steps", 0, "--out", out,
        ROOT / "examples" / "bridge.qmf")
    assert world.dumps() == out.read_text()


def test_a_number_keeps_every_bit(world):
    value = 0.1 + 0.2
    world.params["kdmp"] = value
    assert world.params["kdmp"] == value


@pytest.mark.parametrize("word,value,message", [
    ("kspr", -1, "kspr=-1: Kspring must be between 0.01 and 10000000"),
    ("kspr", 1e8, "kspr=1e\\+08: Kspring must be between 0.01 and 10000000"),
    ("step", 2.0, "step=2: Time Step must be between 0.0001 and 1"),
    ("elas", float("nan"), "elas="),
    ("frce 0", (True, 10, 400), "frce 0=1 10 400: Direction must be between -360 and 360"),
    (("frce", 2), (True, 1, 2000), "frce 2=1 1 2000: Exponent must be between 0 and 1000"),
    ("gsnp", (500, True), "gsnp=500 1: Grid spacing must be between 1 and 200"),
    ("fixm", 2, "fixm=2: fixm takes 0 or 1"),
    ("wall", (1, 1, 1, 3), "wall=1 1 1 3: wall takes four values of 0 or 1"),
    ("kspr", "lots", "kspr=lots: kspr takes one number"),
    ("cent", 99, "cent=99: the centre is a row of positions\\(\\), 0 to 21, or -1"),
    ("cent", -5, "cent=-5: "),
])
def test_a_value_out_of_range_names_the_word_and_the_range(world, word, value, message):
    before = world.dumps()
    with pytest.raises(ValueError, match="^" + message):
        world.params[word] = value
    assert world.dumps() == before  # never clamped, never half set


@pytest.mark.parametrize("word", ["kspring", "frce", "frce 4", ("frce", 9), ("kspr", 0), 3])
def test_a_word_that_is_no_parameter_is_a_key_error(world, word):
    with pytest.raises(KeyError):
        world.params[word]
    with pytest.raises(KeyError):
        world.params[word] = 1


@pytest.mark.parametrize("word,value", [("kspr", [1]), ("frce 0", (True, 1)), ("wall", 1),
                                        ("fixm", 0.5), ("gsnp", (1, "x", 2))])
def test_a_value_of_the_wrong_kind_is_a_type_error(world, word, value):
    with pytest.raises(TypeError, match=word.split()[0]):
        world.params[word] = value


def test_the_centre_is_a_row_of_the_arrays(world):
    world.params["cent"] = 5
    assert world.params["cent"] == 5
    ident = line(world, "cent").split()[1]
    mass_ids = [l.split()[1] for l in world.dumps().splitlines() if l.startswith("mass ")]
    assert mass_ids.index(ident) == 5
    world.params["cent"] = -1
    assert line(world, "cent") == "cent -1"


def test_a_setting_changes_the_run(world):
    other = world.copy()
    other.params["frce", 0] = (True, 20.0, 0.0)
    world.step(100)
    other.step(100)
    assert other.hash() != world.hash()
    assert other.positions()[:, 1].mean() < world.positions()[:, 1].mean()
