"""Builds quivermesh._core with the project's CMake build.

The extension is the CMake target quivermesh_python (python/CMakeLists.txt):
the project is configured with QM_BUILD_PYTHON=ON, which builds the core and
the pictures position-independent, in a folder of its own beside the other
builds (build/python-core, or QM_PYTHON_BUILD_DIR), and only that target is
built.  QM_PYTHON_CMAKE_ARGS adds options (scripts/build-python passes
-DQM_WERROR=ON).  The version is the project's, from CMakeLists.txt.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    cmake = ROOT / "CMakeLists.txt"
    if not cmake.is_file():
        sys.exit(
            "quivermesh: build the package from the Quivermesh source tree "
            "(pip install ./python at its top): python/ needs the core beside it"
        )
    m = re.search(r"project\(quivermesh\s+VERSION\s+([0-9][0-9.]*)", cmake.read_text())
    if not m:
        sys.exit("quivermesh: no project version in " + str(cmake))
    return m.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class build_cmake(build_ext):
    def build_extension(self, ext):
        import pybind11

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(os.environ.get("QM_PYTHON_BUILD_DIR") or ROOT / "build" / "python-core")
        configure = [
            "cmake",
            "-S", str(ROOT),
            "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQM_BUILD_PYTHON=ON",
            "-DQM_BUILD_X=OFF",
            "-DQM_BUILD_TESTS=OFF",
            "-DQM_BUILD_BENCH=OFF",
            "-Dpybind11_DIR=" + pybind11.get_cmake_dir(),
            "-DPYTHON_EXECUTABLE=" + sys.executable,
        ]
        configure += shlex.split(os.environ.get("QM_PYTHON_CMAKE_ARGS", ""))
        subprocess.check_call(configure)
        jobs = os.environ.get("QM_BUILD_JOBS") or str(os.cpu_count() or 1)
        subprocess.check_call(
            ["cmake", "--build", str(build), "--target", "quivermesh_python", "-j", jobs]
        )
        built = build / "python" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("quivermesh._core")],
    cmdclass={"build_ext": build_cmake},
)
