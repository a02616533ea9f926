"""What the package says of itself: the lowest Python it supports, help(kqvyrbd) on
simulated boards and the testing module, a Raises section for each board method, and an
import that leaves the standard library's heavier modules to the first call."""

import ast
import inspect
import os
import pydoc
import re
import subprocess
import sys

import kqvyrbd
from conftest import REPOSITORY

PACKAGE = REPOSITORY / "python/kqvyrbd"
LOWEST = (3, 10)
# Standard library names that came with Python 3.11 (a parse as 3.10 does not see them).
NEWER_NAMES = {
    "tomllib", "Self", "LiteralString", "Never", "assert_never", "assert_type", "reveal_type",
    "Required", "NotRequired", "dataclass_transform", "StrEnum", "ReprEnum", "TaskGroup",
    "ExceptionGroup", "BaseExceptionGroup", "add_note", "file_digest", "chdir", "UTC",
    "getencoding", "verify", "member", "nonmember", "global_enum", "show_flag_values",
}


def test_the_sources_need_nothing_newer_than_the_lowest_python():
    for source in sorted(PACKAGE.glob("*.py")):
        tree = ast.parse(source.read_text(), str(source), feature_version=LOWEST)
        used = {node.id for node in ast.walk(tree) if isinstance(node, ast.Name)}
        used |= {node.attr for node in ast.walk(tree) if isinstance(node, ast.Attribute)}
        used |= {alias.name for node in ast.walk(tree) if isinstance(node, ast.ImportFrom)
                 for alias in node.names}
        used |= {alias.name for node in ast.walk(tree) if isinstance(node, ast.Import)
                 for alias in node.names}
        assert not used & NEWER_NAMES, f"{source.name} uses {sorted(used & NEWER_NAMES)}"
        assert not any(isinstance(node, ast.TryStar) for node in ast.walk(tree)), source.name


def test_the_lowest_python_is_stated_where_installers_and_readers_look():
    pyproject = (REPOSITORY / "python/pyproject.toml").read_text()
    assert re.search(r'^requires-python = ">=3\.10"$', pyproject, re.M)
    assert "Python 3.10 or later" in kqvyrbd.__doc__


def test_help_tells_of_simulated_boards_and_the_testing_module():
    text = pydoc.render_doc(kqvyrbd, renderer=pydoc.plaintext)
    for words in ("KQVYRBD_SIMULATE", "KQVYRBD_SIM_DIR", "kqvyrbd.testing", "status_source"):
        assert words in text


def test_every_board_method_says_what_it_raises():
    methods = [
        (name, member)
        for name, member in inspect.getmembers(kqvyrbd.Board)
        if not name.startswith("_") and callable(member)
    ]
    assert len(methods) >= 18
    for name, member in methods:
        doc = inspect.getdoc(member) or ""
        assert "\nRaises:\n" in doc and "StatusError" in doc, name
    frequency = inspect.getdoc(kqvyrbd.Board.read_fpga_frequency)
    assert "FrequencyOutOfRange" in frequency


# What `import kqvyrbd` must not import (each costs a program's start more than the whole
# package): the first call that needs one imports it.
DEFERRED = ("pathlib", "typing", "re", "textwrap", "threading", "contextlib", "collections")


def test_the_import_leaves_heavier_modules_to_the_first_call():
    # -I: no site, no environment, so nothing but the package can import them; a board
    # then answers, with the library found beside the package or through the environment.
    script = (
        "import sys; sys.path.insert(0, sys.argv[1]); import kqvyrbd\n"
        "print(' '.join(sorted(set(sys.argv[2:]) & set(sys.modules))))\n"
        "print(kqvyrbd.Board(1).read_bar32(0x008))"
    )
    library = os.environ.get("KQVYRBD_LIBRARY", "")
    environ = {"KQVYRBD_SIMULATE": "1", **({"KQVYRBD_LIBRARY": library} if library else {})}
    script = f"import os; os.environ.update({environ!r})\n{script}"
    done = subprocess.run(
        [sys.executable, "-I", "-c", script, str(REPOSITORY / "python"), *DEFERRED],
        capture_output=True, text=True, timeout=60, check=True,
    )
    imported, rin = done.stdout.splitlines()
    assert imported == "", f"import kqvyrbd imports {imported}"
    assert rin == "1"
