"""Sets the hint of every import in a GNU import library to its place in the DLL's name table.

    importLibraryHints.py DEF_FILE LIBRARY...

The Windows loader binds an import by name through its hint first: the index into the
DLL's export name table, which lists the names in byte order. The import libraries that
binutils makes (dlltool, and ld's --out-implib) write the export's ordinal there, one past
that index, and the loader then falls back to a search by name. Each member of such a
library that imports a function carries the hint and the name in its .idata$6 section; this
rewrites the hint in place, and fails unless every name of the .def file was found once.
"""

from __future__ import annotations

import os
import struct
import sys
from pathlib import Path

ARCHIVE_MAGIC = b"!<arch>\n"
MEMBER_HEADER = 60
COFF_HEADER = struct.Struct("<HHIIIHH")
SECTION_HEADER = struct.Struct("<8sIIIIIIHHI")
AMD64 = 0x8664


def exported_names(def_file: Path) -> list[str]:
    """The names under EXPORTS, in the order of the DLL's name table (byte order)."""
    names, in_exports = [], False
    for line in def_file.read_text().splitlines():
        words = line.split(";", 1)[0].split()
        if not words:
            continue
        if words[0].upper() in ("LIBRARY", "NAME", "EXPORTS"):
            in_exports = words[0].upper() == "EXPORTS"
            continue
        if in_exports:
            names.append(words[0].split("=", 1)[0])
    return sorted(names, key=lambda name: name.encode())


def members(archive: bytes):
    """(offset of the data, size) of each member of an ar archive."""
    if not archive.startswith(ARCHIVE_MAGIC):
        raise ValueError("not an ar archive")
    offset = len(ARCHIVE_MAGIC)
    while offset + MEMBER_HEADER <= len(archive):
        header = archive[offset : offset + MEMBER_HEADER]
        if header[58:60] != b"`\n":
            raise ValueError(f"a damaged member header at byte {offset}")
        size = int(header[48:58])
        yield offset + MEMBER_HEADER, size
        offset += MEMBER_HEADER + size + (size & 1)


def hint_places(archive: bytes, start: int, size: int):
    """(offset of the hint, function name) of the .idata$6 sections of one COFF member."""
    if size < COFF_HEADER.size:
        return
    machine, sections, _, _, _, optional, _ = COFF_HEADER.unpack_from(archive, start)
    if machine != AMD64:
        return  # the archive's symbol tables, or another machine's object
    table = start + COFF_HEADER.size + optional
    for index in range(sections):
        fields = SECTION_HEADER.unpack_from(archive, table + index * SECTION_HEADER.size)
        name, raw_size, raw_offset = fields[0], fields[3], fields[4]
        if name != b".idata$6" or raw_size < 3:
            continue
        data = archive[start + raw_offset : start + raw_offset + raw_size]
        function = data[2:].split(b"\0", 1)[0].decode("ascii", "replace")
        yield start + raw_offset, function


def set_hints(library: Path, names: list[str]) -> None:
    archive = bytearray(library.read_bytes())
    places = {name: index for index, name in enumerate(names)}
    found: dict[str, int] = {}
    for start, size in members(archive):
        for offset, function in hint_places(archive, start, size):
            if function not in places:
                raise ValueError(f"{library}: imports {function}, which the .def does not export")
            struct.pack_into("<H", archive, offset, places[function])
            found[function] = found.get(function, 0) + 1
    wrong = [name for name in names if found.get(name) != 1]
    if wrong:
        raise ValueError(f"{library}: not one import each for {', '.join(wrong)}")
    written = library.with_name(library.name + ".hints")
    written.write_bytes(archive)
    os.replace(written, library)


def main(arguments: list[str]) -> int:
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    names = exported_names(Path(arguments[0]))
    try:
        for library in arguments[1:]:
            set_hints(Path(library), names)
    except (OSError, ValueError) as error:
        print(f"importLibraryHints: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
