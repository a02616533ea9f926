#!/usr/bin/env python3
"""The tests of a pytest module as pytest collects them, one a line: its test functions, and
the test methods of its Test classes as Class::method. Read from the module's syntax tree: text that only looks like one (a test program
in a string) is none, and nothing is imported or run.

Usage: listTests.py MODULE.py
"""

import ast
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    tree = ast.parse(source.read(), sys.argv[1])
FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)
for node in tree.body:
    if isinstance(node, FUNCTIONS) and node.name.startswith("test"):
        print(node.name)
    elif isinstance(node, ast.ClassDef) and node.name.startswith("Test"):
        for member in node.body:
            if isinstance(member, FUNCTIONS) and member.name.startswith("test"):
                print(f"{node.name}::{member.name}")
