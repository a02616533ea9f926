#!/usr/bin/env python3
"""Writes the C API's reference pages from docs/reference/kqVyrBDu.ref and the headers.

Each function's page takes its synopsis and description from include/kqVyrBDu.h (the
comment above its declaration), and its parameters, statuses, outputs after a failure and
retry advice from the reference file; kqVyrBDuStatus(3) lists every code of
KQVYRBD_STATUS_LIST in include/kqVyrBDuStatus.h with its retry advice. Before writing
anything it checks that every exported function (source/user/exports.txt) and every status
code has its entry, and that each entry names the function's own parameters.

  makePages.py SOURCE_DIR --check
  makePages.py SOURCE_DIR --man FOLDER     manual pages NAME.3
  makePages.py SOURCE_DIR --text FOLDER    the same pages as NAME.txt
"""

from __future__ import annotations

import argparse
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

DATE = "2026"
SOURCE_NAME = "kqVyrBDu 1.0"
# What every call that names a board by its RIN may answer besides its own codes.
SELECTION_CODES = (-410019, -52006, -52009, -52020, -52031, -52000, -52003)
THREADS = (
    "Every function may be called from several threads at once, also on the same board: "
    "the library keeps no state between calls and takes no lock, and the driver alone "
    "orders the requests. The call blocks its thread until the driver has answered."
)


class ReferenceError(Exception):
    """The reference and the headers disagree; the message says where."""


@dataclass
class Function:
    name: str
    declaration: str = ""
    comment: str = ""
    parameters: list[str] = field(default_factory=list)
    brief: str = ""
    params: dict[str, str] = field(default_factory=dict)
    statuses: dict[int, str] = field(default_factory=dict)
    output: str = ""
    retry: str = ""
    see: list[str] = field(default_factory=list)


@dataclass
class Status:
    code: int
    constant: str
    name: str
    meaning: str
    retry: str = ""


@dataclass
class Reference:
    overview: list[str]
    status_overview: list[str]
    functions: dict[str, Function]
    statuses: dict[int, Status]


def _entries(lines: list[str]) -> list[tuple[str, str]]:
    """Key and text of each entry line, with its continuation lines joined."""
    entries: list[tuple[str, str]] = []
    for line in lines:
        if line.startswith("  ") and entries:
            key, text = entries[-1]
            entries[-1] = (key, f"{text} {line.strip()}")
        elif line.strip():
            key, separator, text = line.partition(":")
            if not separator:
                raise ReferenceError(f"an entry without a colon: {line!r}")
            entries.append((key.strip(), text.strip()))
    return entries


def _paragraphs(lines: list[str]) -> list[str]:
    return [" ".join(block.split()) for block in "\n".join(lines).split("\n\n") if block.strip()]


def _sections(text: str) -> list[tuple[str, list[str]]]:
    sections: list[tuple[str, list[str]]] = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        heading = re.fullmatch(r"\[([^\]]+)\]", line.strip())
        if heading:
            sections.append((heading.group(1), []))
        elif sections:
            sections[-1][1].append(line)
        elif line.strip():
            raise ReferenceError(f"text before the first section: {line!r}")
    return sections


def _declarations(header: str) -> dict[str, tuple[str, str, list[str]]]:
    """Each exported function's comment, declaration and parameter names."""
    found = {}
    pattern = re.compile(
        r"/\*(?P<comment>(?:(?!\*/).)*)\*/\s*KQVYRBDU_API\s+int32_t\s+KQVYRBDU_CALL\s+"
        r"(?P<name>\w+)\((?P<parameters>[^)]*)\);",
        re.S,
    )
    for match in pattern.finditer(header):
        comment = " ".join(
            line.strip().lstrip("*").strip() for line in match.group("comment").splitlines()
        ).strip()
        parameters = [" ".join(p.split()) for p in match.group("parameters").split(",")]
        names = [re.findall(r"\w+", p)[-1] for p in parameters]
        # One parameter a line under the first, as the header sets it.
        opening = f"int32_t {match.group('name')}("
        declaration = (",\n" + " " * len(opening)).join(parameters)
        declaration = f"{opening}{declaration});"
        found[match.group("name")] = (" ".join(comment.split()), declaration, names)
    return found


def _status_list(status_header: str, header: str) -> dict[int, Status]:
    values = {
        name: int(value)
        for name, value in re.findall(r"#define (KQVYRBD_STATUS_\w+) \(?(-?\d+)\)?", header)
    }
    body = status_header.split("#define KQVYRBD_STATUS_LIST(X)", 1)[1].split("\n\n", 1)[0]
    body = body.replace("\\\n", " ")
    statuses = {}
    for constant, name, meaning in re.findall(r'X\((\w+),\s*"([^"]*)",\s*"([^"]*)"\)', body):
        if constant not in values:
            raise ReferenceError(f"{constant} has no value in kqVyrBDu.h")
        statuses[values[constant]] = Status(values[constant], constant, name, meaning)
    return statuses


def load(source: Path) -> Reference:
    """Reads the reference, the headers and the export list, and checks them together."""
    header = (source / "include/kqVyrBDu.h").read_text()
    declarations = _declarations(header)
    statuses = _status_list((source / "include/kqVyrBDuStatus.h").read_text(), header)
    exports = [
        line.strip()
        for line in (source / "source/user/exports.txt").read_text().splitlines()
        if re.fullmatch(r"[A-Za-z_]\w*", line.strip())
    ]
    overview: list[str] = []
    status_overview: list[str] = []
    functions: dict[str, Function] = {}
    problems: list[str] = []
    for heading, lines in _sections((source / "docs/reference/kqVyrBDu.ref").read_text()):
        kind, _, argument = heading.partition(" ")
        if kind == "overview":
            overview = _paragraphs(lines)
        elif kind == "status-overview":
            status_overview = _paragraphs(lines)
        elif kind == "status":
            code = int(argument)
            if code not in statuses:
                problems.append(f"[status {code}]: not a code of KQVYRBD_STATUS_LIST")
                continue
            for key, text in _entries(lines):
                if key != "retry":
                    problems.append(f"[status {code}]: unknown entry {key!r}")
                statuses[code].retry = text
        elif kind == "function":
            function = functions.setdefault(argument, Function(argument))
            for key, text in _entries(lines):
                word, _, name = key.partition(" ")
                if word == "param":
                    function.params[name] = text
                elif word == "status":
                    function.statuses[int(name)] = text
                elif key in ("brief", "output", "retry"):
                    setattr(function, key, text)
                elif key == "see":
                    function.see = [see.strip() for see in text.split(",")]
                else:
                    problems.append(f"[function {argument}]: unknown entry {key!r}")
        else:
            problems.append(f"unknown section [{heading}]")

    for name in exports:
        if name not in declarations:
            problems.append(f"{name}: exported, but not declared with a comment in kqVyrBDu.h")
        if name not in functions:
            problems.append(f"{name}: exported, but has no [function {name}] section")
    for name, function in functions.items():
        if name not in exports:
            problems.append(f"[function {name}]: not an exported function")
            continue
        if name not in declarations:
            continue
        function.comment, function.declaration, function.parameters = declarations[name]
        if list(function.params) != function.parameters:
            problems.append(
                f"[function {name}]: parameters {list(function.params)}, "
                f"declared {function.parameters}"
            )
        for what in ("brief", "output", "retry"):
            if not getattr(function, what):
                problems.append(f"[function {name}]: no {what}")
        for code in function.statuses:
            if code not in statuses:
                problems.append(f"[function {name}]: status {code} is not a library code")
        for see in function.see:
            if see not in exports:
                problems.append(f"[function {name}]: see {see}, which is not a function")
    for status in statuses.values():
        if not status.retry:
            problems.append(f"status {status.code} ({status.name}): no [status] section")
    if not overview or not status_overview:
        problems.append("no [overview] or no [status-overview]")
    if problems:
        raise ReferenceError("\n".join(problems))
    return Reference(overview, status_overview, {n: functions[n] for n in exports}, statuses)


# A page: its name, one line of what it is, and sections of blocks. A block is a paragraph
# (str), a tagged item (tuple of term and text), or lines shown as they are (list).
Block = str | tuple[str, str] | list[str]
Page = tuple[str, str, list[tuple[str, list[Block]]]]


def _sentence(text: str) -> str:
    return text[:1].upper() + text[1:]


def _code(code: int) -> str:
    return f"{code:+d}" if code > 0 else str(code)


def pages(reference: Reference) -> list[Page]:
    statuses = reference.statuses
    made: list[Page] = []
    names = list(reference.functions)
    made.append(
        (
            "kqVyrBDu",
            "user-mode API library of the PCI Express FPGA board",
            [
                ("SYNOPSIS", [["#include <kqVyrBDu.h>", "#include <kqVyrBDuStatus.h>"]]),
                ("DESCRIPTION", list(reference.overview)),
                (
                    "FUNCTIONS",
                    [(f"{name}(3)", reference.functions[name].brief) for name in names],
                ),
                ("THREAD SAFETY", [THREADS]),
                ("SEE ALSO", [", ".join(["kqVyrBDuStatus(3)", "kqvyrbd(1)"])]),
            ],
        )
    )
    made.append(
        (
            "kqVyrBDuStatus",
            "status codes of the kqVyrBDu library",
            [
                ("SYNOPSIS", [["#include <kqVyrBDuStatus.h>"]]),
                ("DESCRIPTION", list(reference.status_overview)),
                (
                    "STATUS CODES",
                    [
                        (
                            f"{_code(s.code)} {s.name} ({s.constant})",
                            f"{_sentence(s.meaning)}. Retry: {s.retry}",
                        )
                        for s in statuses.values()
                    ],
                ),
                ("SEE ALSO", ["kqVyrBDu(3)"]),
            ],
        )
    )
    for function in reference.functions.values():
        own = [
            (f"{_code(code)} {statuses[code].name}", text)
            for code, text in function.statuses.items()
        ]
        common = ", ".join(
            f"{_code(c)} ({statuses[c].name})" for c in SELECTION_CODES if c not in function.statuses
        )
        returns: list[Block] = ["0 on success, otherwise the first error or warning met:"] + own
        returns.append(
            f"Like every call, it may also answer {common} (kqVyrBDuStatus(3) "
            "says what each means), and any code of the board's driver, passed on unchanged."
        )
        see = ["kqVyrBDu(3)", "kqVyrBDuStatus(3)"] + [f"{s}(3)" for s in function.see]
        made.append(
            (
                function.name,
                function.brief,
                [
                    ("SYNOPSIS", [["#include <kqVyrBDu.h>", ""] + function.declaration.split("\n")]),
                    ("DESCRIPTION", [function.comment]),
                    ("PARAMETERS", [(f"`{p}`", t) for p, t in function.params.items()]),
                    ("RETURN VALUE", returns),
                    ("OUTPUT AFTER A FAILURE", [_sentence(function.output)]),
                    ("RETRY", [_sentence(function.retry)]),
                    ("THREAD SAFETY", [THREADS]),
                    ("SEE ALSO", [", ".join(see)]),
                ],
            )
        )
    return made


def _roff(text: str) -> str:
    text = text.replace("\\", "\\e").replace("-", "\\-")
    text = re.sub(r"`([^`]+)`", r"\\fI\1\\fR", text)
    return text


def _roff_line(text: str) -> str:
    text = _roff(text)
    return "\\&" + text if text.startswith((".", "'")) else text


def man_page(page: Page) -> str:
    name, brief, sections = page
    out = [
        f'.TH {_roff(name)} 3 "{DATE}" "{SOURCE_NAME}" "kqVyrBDu"',
        ".SH NAME",
        f"{_roff(name)} \\- {_roff(brief)}",
    ]
    for title, blocks in sections:
        out.append(f'.SH "{title}"')
        for block in blocks:
            if isinstance(block, tuple):
                out += [".TP", _roff_line(block[0]), _roff_line(block[1])]
            elif isinstance(block, list):
                out += [".PP", ".nf"] + [_roff_line(line) for line in block] + [".fi"]
            else:
                out += [".PP", _roff_line(block)]
    return "\n".join(out) + "\n"


def _wrap(text: str, indent: int, width: int = 88) -> list[str]:
    lines: list[str] = []
    line = ""
    for word in text.replace("`", "").split():
        if line and indent + len(line) + 1 + len(word) > width:
            lines.append(" " * indent + line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return lines + ([" " * indent + line] if line else [])


def text_page(page: Page) -> str:
    name, brief, sections = page
    out = [f"{name}(3)", "", "NAME", f"    {name} - {brief}"]
    for title, blocks in sections:
        out += ["", title]
        for index, block in enumerate(blocks):
            if index and not isinstance(block, tuple):
                out.append("")
            if isinstance(block, tuple):
                out += _wrap(block[0], 4) + _wrap(block[1], 8)
            elif isinstance(block, list):
                out += [f"    {line}".rstrip() for line in block]
            else:
                out += _wrap(block, 4)
    return "\r\n".join(out) + "\r\n"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", type=Path)
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--check", action="store_true")
    what.add_argument("--man", type=Path)
    what.add_argument("--text", type=Path)
    arguments = parser.parse_args(argv)
    try:
        reference = load(arguments.source)
    except ReferenceError as error:
        print(f"makePages: the API reference does not match the headers:\n{error}", file=sys.stderr)
        return 1
    folder, write, suffix = (
        (arguments.man, man_page, ".3") if arguments.man else (arguments.text, text_page, ".txt")
    )
    if arguments.check:
        return 0
    folder.mkdir(parents=True, exist_ok=True)
    for page in pages(reference):
        (folder / f"{page[0]}{suffix}").write_bytes(write(page).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
