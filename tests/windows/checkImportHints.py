"""Checks that every import of an import library hints at its place in the DLL's name table.

    checkImportHints.py OBJDUMP DLL LIBRARY...

The hint of each function (the first two bytes of the member's .idata$6 section, shown by
the cross toolchain's objdump) must be the index of its name in the export name table of
DLL, read from the file; every name of that table must be imported once. Every difference
is printed; the exit code is 1 when there is any.
"""

import re
import subprocess
import sys

from peImage import PeError, PeImage

SECTION = re.compile(r"^Contents of section \.idata\$6:$")
HEX_LINE = re.compile(r"^ [0-9a-f]{4} ((?:[0-9a-f]{2,8} ?)+)")


def hints(objdump: str, library: str) -> list[tuple[str, int]]:
    """(name, hint) of each imported function, from objdump -s of the library's members."""
    dump = subprocess.run([objdump, "-s", "-j", ".idata$6", library], capture_output=True,
                          text=True, check=True, timeout=60).stdout
    found, data = [], None
    for line in dump.splitlines() + [""]:
        match = HEX_LINE.match(line) if data is not None else None
        if match:
            data += bytes.fromhex(match.group(1).replace(" ", ""))
            continue
        if data is not None and len(data) > 2:
            found.append((data[2:].split(b"\0", 1)[0].decode("ascii"), data[0] | data[1] << 8))
        data = bytearray() if SECTION.match(line) else None
    return found


def main(arguments: list[str]) -> int:
    if len(arguments) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    objdump, dll, libraries = arguments[0], arguments[1], arguments[2:]
    try:
        table = {name: index for index, name in enumerate(PeImage(dll).export_names())}
    except (OSError, PeError) as error:
        print(error)
        return 1
    failed = False
    for library in libraries:
        imports = hints(objdump, library)
        wrong = [f"{name}: hint {hint}, but place {table.get(name)} in {dll}'s name table"
                 for name, hint in imports if table.get(name) != hint]
        names = [name for name, _ in imports]
        wrong += [f"{name}: imported {names.count(name)} times" for name in table
                  if names.count(name) != 1]
        for line in wrong:
            print(f"{library}: {line}")
        if not wrong:
            print(f"{library}: {len(imports)} hints, each the function's place in the name table")
        failed = failed or bool(wrong)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
