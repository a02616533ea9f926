#!/usr/bin/env python3
"""Checks the house rules of the source tree's layout; prints each breach and exits 1.

- No folder outside tests/ holds more than 20 source files.
- The tool (tools/kqvyrbd/) includes the simulation (sim/) only in library/ and demo/.
- Includes run one way: in every folder, its rooms (each of its files, and each subfolder
  as a whole) include each other without a cycle, from the root (base/, sim/, win32/,
  tools/, ...) down, so that no include runs from a lower folder up to a higher one. A
  folder below the root without sources of its own (win32/emulated/) is looked through:
  its subfolders are rooms beside the files of the folder above. No file includes itself through others.

Usage: checkLayout.py SOURCE_ROOT
"""

import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".py")
C_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
MAX_SOURCES_PER_FOLDER = 20
SKIPPED_TOP_FOLDERS = {"tests", "build", "node_modules"}
TOOL = "tools/kqvyrbd/"
TOOL_DOORS_TO_SIM = ("tools/kqvyrbd/library/", "tools/kqvyrbd/demo/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def source_files(root):
    """Paths (with / separators, from root) of the tree's source files, tests left out."""
    found = []
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if relative == ".":
            relative = ""
            subfolders[:] = [d for d in subfolders
                             if d not in SKIPPED_TOP_FOLDERS and not d.startswith((".", "build"))]
        else:
            subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                found.append(f"{relative}/{name}" if relative else name)
    return sorted(found)


def includes_of(root, path, known):
    """The tree's files that `path` includes, as the project writes them (from the root),
    or else beside the including file."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        text = source.read()
    targets = []
    for written in INCLUDE.findall(text):
        beside = os.path.normpath(os.path.join(os.path.dirname(path), written)).replace(os.sep, "/")
        for candidate in (written, beside):
            if candidate in known:
                targets.append(candidate)
                break
    return targets


def crowded_folders(files):
    counts = defaultdict(int)
    for path in files:
        counts[os.path.dirname(path)] += 1
    return [f"{folder or '.'}/ holds {count} source files (at most {MAX_SOURCES_PER_FOLDER})"
            for folder, count in sorted(counts.items()) if count > MAX_SOURCES_PER_FOLDER]


def tool_includes_of_sim(graph):
    return [f"{path} includes {target}: the tool reaches sim/ only through "
            f"{' and '.join(TOOL_DOORS_TO_SIM)}"
            for path, targets in sorted(graph.items())
            if path.startswith(TOOL) and not path.startswith(TOOL_DOORS_TO_SIM)
            for target in targets if target.startswith("sim/")]


def room_of(path, folder, folders_with_sources):
    """The room that `path` belongs to when `folder` is looked into, or None when it lies
    outside: a file of the folder, or a subfolder as a whole (looked through when it has no
    sources of its own, but for the root's folders)."""
    prefix = f"{folder}/" if folder else ""
    if not path.startswith(prefix):
        return None
    parts = path[len(prefix):].split("/")
    room = prefix + parts[0]
    for part in parts[1:]:
        if not folder or room in folders_with_sources:
            return room + "/"
        room += "/" + part
    return room


def find_cycle(edges):
    """One cycle of the directed graph `edges` (node -> set of nodes) as a list, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for following in sorted(edges.get(node, ())):
            if state.get(following) == "open":
                return stack[stack.index(following):] + [following]
            if following not in state:
                cycle = visit(following)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def cycles_by_folder(graph):
    folders = {""}
    folders_with_sources = {os.path.dirname(path) for path in graph}
    for path in graph:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:depth]) for depth in range(1, len(parts) + 1))
    problems = []
    for folder in sorted(folders):
        edges = defaultdict(set)
        why = {}
        for path, targets in graph.items():
            source = room_of(path, folder, folders_with_sources)
            if source is None:
                continue
            for target in targets:
                destination = room_of(target, folder, folders_with_sources)
                if destination is not None and destination != source:
                    edges[source].add(destination)
                    why.setdefault((source, destination), f"{path} -> {target}")
        cycle = find_cycle(edges)
        if cycle:
            steps = "; ".join(why[(a, b)] for a, b in zip(cycle, cycle[1:]))
            problems.append(f"in {folder or 'the root'}/ the includes run in a circle: "
                            f"{' -> '.join(cycle)} ({steps})")
    return problems


def file_cycle(graph):
    cycle = find_cycle({path: set(targets) for path, targets in graph.items()})
    return [f"files include each other in a circle: {' -> '.join(cycle)}"] if cycle else []


def check(root):
    files = source_files(root)
    known = set(files)
    graph = {path: includes_of(root, path, known) for path in files if path.endswith(C_SUFFIXES)}
    return (crowded_folders(files) + tool_includes_of_sim(graph) + cycles_by_folder(graph)
            + file_cycle(graph))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = check(sys.argv[1])
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"layout: as the house rules ask ({len(source_files(sys.argv[1]))} source files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
