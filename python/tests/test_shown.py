"""Outside text in the package's messages: escaped, on one line, long values cut."""

import pytest

import kqvyrbd
from kqvyrbd._library import load
from kqvyrbd._shown import shown


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("plain /opt/lib", "plain /opt/lib"),
        ("\x1b[31mred\n", "\\x1b[31mred\\n"),
        ("tab\there\\", "tab\\there\\\\"),
        ("caf\u00e9 \u20ac", "caf\u00e9 \u20ac"),
        ("c1 \x9b and \ud800", "c1 \\x9b and \\ud800"),
        (b"bad \xff".decode("utf-8", "surrogateescape"), "bad \\xff"),
        ("x" * 100_000, "x" * 200 + "... (100000 characters)"),
    ],
    ids=["plain", "escape", "tab", "utf8", "controls", "bytes", "long"],
)
def test_outside_text_is_escaped_and_cut(text, expected):
    assert shown(text) == expected


def test_messages_show_outside_values_safely(board):
    def refuse(path, system):
        raise OSError(f"cannot open {path}")

    with pytest.raises(kqvyrbd.LibraryNotFound) as error:
        load(environ={"KQVYRBD_LIBRARY": "/lib\x1b]0;x\x07/" + "a" * 5000}, open_library=refuse)
    message = str(error.value)
    assert "\x1b" not in message and "\x07" not in message
    assert "(5011 characters)" in message  # the variable's value, cut
    assert len(message) < 1500

    with pytest.raises(kqvyrbd.InvalidParameter) as refused:
        board.write_bar32(0x40, 10**5000, "k")
    assert len(str(refused.value)) < 400
    with pytest.raises(TypeError) as typed:
        board.read_bar32(type("\x1b[2J", (), {})())
    assert "\x1b" not in str(typed.value)
