"""Outside text as a message shows it: one line, nothing a terminal would act on, cut short.

Control characters (C0, DEL and C1), backslashes, lone surrogates and the bytes that a file
name held but UTF-8 could not decode (surrogate escapes) are written as escapes (``\\n``,
``\\t``, ``\\\\``, ``\\xHH``, ``\\uHHHH``); a text longer than ``limit`` characters is cut
there and ends with ``... (N characters)``. The library's simulation shows its messages the
same way.
"""

from __future__ import annotations

import unicodedata

LIMIT = 200
_NAMED = {"\n": "\\n", "\r": "\\r", "\t": "\\t", "\\": "\\\\"}


def _escaped(character: str) -> str:
    point = ord(character)
    if character in _NAMED:
        return _NAMED[character]
    if 0xDC80 <= point <= 0xDCFF:  # a byte that was not UTF-8, kept by surrogateescape
        return f"\\x{point - 0xDC00:02x}"
    if point < 0x100:
        return f"\\x{point:02x}"
    return f"\\u{point:04x}"


def shown(text: object, limit: int = LIMIT) -> str:
    """``text`` (any object, by its ``str``) escaped and cut for a message."""
    whole = text if isinstance(text, str) else str(text)
    parts = []
    for character in whole[:limit]:
        kind = unicodedata.category(character)
        plain = character not in _NAMED and kind not in ("Cc", "Cs")
        parts.append(character if plain else _escaped(character))
    if len(whole) > limit:
        parts.append(f"... ({len(whole)} characters)")
    return "".join(parts)
