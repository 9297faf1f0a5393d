"""The package as installed: its version is the project's, its stubs name
everything the module has, every public call has a docstring."""

import ast
import re
from pathlib import Path

import quivermesh
from quivermesh import _core
from conftest import ROOT


def test_version_is_the_projects():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    version = re.search(r"project\(quivermesh VERSION ([0-9.]+)", cmake).group(1)
    assert quivermesh.__version__ == version


def stub_names():
    stub = Path(_core.__file__).with_name("_core.pyi")
    tree = ast.parse(stub.read_text())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            top.add(node.name)
            members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
    return top, members


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__init__", "__version__")}


def test_the_stubs_name_what_the_module_has():
    top, members = stub_names()
    assert Path(_core.__file__).with_name("py.typed").is_file()
    module = {n for n in dir(_core) if not n.startswith("__") or n == "__version__"}
    assert public(module) <= top, public(module) - top
    for cls in ("World", "Params"):
        have = public(n for n in vars(getattr(_core, cls)) if not n.startswith("__")
                      or n in ("__getitem__", "__setitem__", "__len__", "__iter__",
                               "__contains__", "__copy__", "__deepcopy__", "__reduce__"))
        assert have <= members[cls] | {"__init__"}, have - members[cls]
        assert members[cls] - {"__init__"} <= set(dir(getattr(_core, cls))), cls


def test_every_public_call_has_a_docstring():
    for name in ("rollout", "set_threads", "threads"):
        assert len(getattr(quivermesh, name).__doc__) > 40, name
    for name in dir(quivermesh.World):
        if name.startswith("_"):
            continue
        doc = getattr(quivermesh.World, name).__doc__
        assert doc and len(doc.strip()) > 20, name
    assert "frce" in quivermesh.Params.__doc__ and "mass" in quivermesh.World.__doc__
    assert quivermesh.__doc__ and quivermesh.LoadError.__doc__
