"""Reads what the tests check of a PE image file (DLL or EXE) straight from its bytes.

The headers and sections, the export name table (the names in the order of the table, whose
index is an import's hint) and the version resource (the fixed part and the strings), so
that the checks need no Windows and no wine.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass, field
from pathlib import Path

PE32_PLUS = 0x20B
EXPORT_DIRECTORY, RESOURCE_DIRECTORY = 0, 2
RT_VERSION = 16
RT_MANIFEST = 24
FIXED_FILE_INFO = struct.Struct("<13I")
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class PeError(ValueError):
    """The file is not a PE image, or a part the test reads is damaged or missing."""


@dataclass
class VersionInfo:
    file_version: tuple[int, int, int, int]
    product_version: tuple[int, int, int, int]
    file_type: int  # VFT_APP 1, VFT_DLL 2
    strings: dict[str, str] = field(default_factory=dict)  # of the first string table


@dataclass
class _Block:
    key: str
    value: bytes
    is_text: bool
    children: list[_Block]


def _version(high: int, low: int) -> tuple[int, int, int, int]:
    return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


class PeImage:
    def __init__(self, path: Path | str):
        self.path = Path(path)
        self.data = self.path.read_bytes()
        if self.data[:2] != b"MZ" or len(self.data) < 0x40:
            raise PeError(f"{self.path}: not a PE image (no MZ header)")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe : pe + 4] != b"PE\0\0":
            raise PeError(f"{self.path}: not a PE image (no PE signature)")
        sections, optional_size = (struct.unpack_from("<H", self.data, pe + 6)[0],
                                   struct.unpack_from("<H", self.data, pe + 20)[0])
        optional = pe + 24
        if struct.unpack_from("<H", self.data, optional)[0] != PE32_PLUS:
            raise PeError(f"{self.path}: not a 64-bit image")
        count = struct.unpack_from("<I", self.data, optional + 108)[0]
        self.directories = [struct.unpack_from("<II", self.data, optional + 112 + 8 * index)
                            for index in range(count)]
        self.sections = []
        for index in range(sections):
            header = optional + optional_size + 40 * index
            name = self.data[header : header + 8].rstrip(b"\0").decode("ascii", "replace")
            virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.data, header + 8)
            self.sections.append((name, address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva: int) -> int:
        for _, address, size, raw_offset in self.sections:
            if address <= rva < address + size:
                return raw_offset + rva - address
        raise PeError(f"{self.path}: address 0x{rva:x} is in no section")

    def _string(self, rva: int) -> str:
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("ascii")

    def export_names(self) -> list[str]:
        """The export name table, in its order (an import's hint is an index into it)."""
        rva, size = self.directories[EXPORT_DIRECTORY]
        if size == 0:
            return []
        base = self.offset(rva)
        names, table = struct.unpack_from("<II", self.data, base + 24)[0], \
            struct.unpack_from("<I", self.data, base + 32)[0]
        pointers = struct.unpack_from(f"<{names}I", self.data, self.offset(table))
        return [self._string(pointer) for pointer in pointers]

    def _resource_entries(self, directory: int):
        """(id or name, offset of the entry's target, is a directory) of one resource table."""
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * index)
            yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

    def resource(self, kind: int) -> bytes | None:
        """The first resource of type `kind` in its first language, or None."""
        rva, size = self.directories[RESOURCE_DIRECTORY]
        if size == 0:
            return None
        root = self.offset(rva)
        for name, target, is_directory in self._resource_entries(root):
            if name != kind or not is_directory:
                continue
            # The type's first resource, and that resource's first language.
            for _, resource, _ in self._resource_entries(root + target):
                for _, entry, leaf in self._resource_entries(root + resource):
                    if leaf:
                        raise PeError(f"{self.path}: a resource table deeper than three levels")
                    data_rva, data_size = struct.unpack_from("<II", self.data, root + entry)
                    start = self.offset(data_rva)
                    return self.data[start : start + data_size]
        return None

    def version_info(self) -> VersionInfo | None:
        """The version resource, or None when the file has none."""
        resource = self.resource(RT_VERSION)
        if resource is None:
            return None
        root = _block(resource, 0)
        if root.key != "VS_VERSION_INFO" or len(root.value) < FIXED_FILE_INFO.size:
            raise PeError(f"{self.path}: the version resource has no fixed part")
        fixed = FIXED_FILE_INFO.unpack_from(root.value)
        if fixed[0] != FIXED_FILE_INFO_SIGNATURE:
            raise PeError(f"{self.path}: the version resource's fixed part has a bad signature")
        info = VersionInfo(_version(fixed[2], fixed[3]), _version(fixed[4], fixed[5]), fixed[9])
        for child in root.children:
            if child.key == "StringFileInfo" and child.children:
                for string in child.children[0].children:
                    text = string.value.decode("utf-16-le") if string.is_text else ""
                    info.strings[string.key] = text.rstrip("\0")
        return info


def _aligned(offset: int) -> int:
    return (offset + 3) & ~3


def _block(resource: bytes, start: int) -> _Block:
    """One block of a version resource: length, value length, type, key, value, children."""
    length, value_length, kind = struct.unpack_from("<HHH", resource, start)
    end = start + length
    if length < 6 or end > len(resource):
        raise PeError(f"a version resource block at byte {start} runs past the resource")
    key_end = start + 6
    while resource[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = resource[start + 6 : key_end].decode("utf-16-le")
    value_start = _aligned(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_end = value_start + (value_length * 2 if kind == 1 else value_length)
    children, child = [], _aligned(value_end)
    while child < end:
        block = _block(resource, child)
        children.append(block)
        child = _aligned(child + struct.unpack_from("<H", resource, child)[0])
    return _Block(key, resource[value_start:min(value_end, end)], kind == 1, children)
