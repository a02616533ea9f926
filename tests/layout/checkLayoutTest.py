#!/usr/bin/env python3
"""The layout check on small trees: each rule finds its breach, and a sound tree passes."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkLayout  # noqa: E402


def make_tree(root, files):
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as source:
            source.writelines(f'#include "{target}"\n' for target in includes)


# A sound tree: the door of win32/ above its emulation's declarations and below the
# rest of the emulation (win32/emulated/ has no sources of its own), the tool through its
# library/ to the simulation, base/ beneath both.
SOUND = {
    "base/text/shown.h": [],
    "win32/win32.h": ["win32/emulated/api/headers.h"],
    "win32/emulated/api/headers.h": [],
    "win32/emulated/devices/control.h": ["win32/win32.h"],
    "sim/hardware/map.h": ["base/text/shown.h", "win32/emulated/devices/control.h"],
    "tools/kqvyrbd/library/model.h": ["sim/hardware/map.h"],
    "tools/kqvyrbd/commands/info.cpp": ["tools/kqvyrbd/library/model.h", "base/text/shown.h"],
    "tests/sim/mapTest.cpp": ["sim/hardware/map.h", "tools/kqvyrbd/commands/info.cpp"],
}

CASES = [
    ("a crowded folder", {f"sim/memory/part{n}.cpp": [] for n in range(21)},
     "sim/memory/ holds 21 source files (at most 20)"),
    ("a command that includes the simulation",
     {"tools/kqvyrbd/commands/flash.cpp": ["sim/hardware/map.h"]},
     "tools/kqvyrbd/commands/flash.cpp includes sim/hardware/map.h"),
    ("an include from a lower folder up to a higher one",
     {"base/text/escape.cpp": ["sim/hardware/map.h"]},
     "in the root/ the includes run in a circle: base/ -> sim/ -> base/"),
    ("two subfolders that include each other",
     {"sim/memory/pages.h": ["sim/state/file.h"], "sim/state/file.h": ["sim/memory/sparse.h"],
      "sim/memory/sparse.h": []},
     "in sim/ the includes run in a circle: sim/memory/ -> sim/state/ -> sim/memory/"),
    ("files that include each other",
     {"sim/hardware/a.h": ["sim/hardware/b.h"], "sim/hardware/b.h": ["sim/hardware/a.h"]},
     "files include each other in a circle: sim/hardware/a.h -> sim/hardware/b.h"),
]


class CheckLayoutTest(unittest.TestCase):
    def problems_of(self, files):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            return checkLayout.check(root)

    def test_a_sound_tree_passes(self):
        self.assertEqual(self.problems_of(SOUND), [])

    def test_each_breach_is_named(self):
        for name, breach, expected in CASES:
            with self.subTest(name):
                problems = self.problems_of({**SOUND, **breach})
                self.assertTrue(any(expected in problem for problem in problems),
                                f"{expected!r} not in {problems}")

    def test_tests_may_hold_any_number_of_files(self):
        crowded = {f"tests/sim/case{n}.cpp": [] for n in range(30)}
        self.assertEqual(self.problems_of({**SOUND, **crowded}), [])


if __name__ == "__main__":
    unittest.main()
