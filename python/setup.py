"""Builds hompoly's extension from the binding in src/ and the repository's C++ core.

The core lives beside this folder (../core).  pip builds in
place, so the folder's parent is the repository; HOMPOLY_ROOT names it when
the package is built from a copy elsewhere.
"""

import glob
import os
import re
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

here = Path(__file__).resolve().parent


def repository_root() -> Path:
    for root in (os.environ.get("HOMPOLY_ROOT"), here.parent):
        if root and (Path(root) / "core" / "include" / "hompoly").is_dir():
            return Path(root).resolve()
    raise RuntimeError("hompoly's C++ core was not found beside python/; set HOMPOLY_ROOT to the repository")


def project_version(root: Path) -> str:
    """The project VERSION of the repository's CMakeLists.txt, the one place it is written."""
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(hompoly VERSION ([0-9][0-9.]*)", text, re.MULTILINE)
    if match is None:
        raise RuntimeError(f"no project VERSION in {root / 'CMakeLists.txt'}")
    return match.group(1)


root = repository_root()
# The binding, its host layer and the core.
sources = [str(here / "src" / "module.cpp"), str(here / "src" / "host.cpp")]
sources += sorted(glob.glob(str(root / "core" / "src" / "*.cpp")))
# setuptools wants source paths relative to this folder.
sources = [os.path.relpath(s, here) for s in sources]

setup(
    version=project_version(root),
    ext_modules=[
        Pybind11Extension(
            "hompoly._core",
            sources,
            include_dirs=[str(root / "core" / "include"), str(here / "src")],
            cxx_std=17,
            extra_compile_args=["-O3"],
        )
    ],
)
