"""A key is handed to the library and nowhere else: not kept, not shown."""

import gc
import inspect
import logging
import warnings

import pytest

import kqvyrbd


@pytest.mark.parametrize("make_key", [str, str.encode], ids=["str", "bytes"])
def test_a_refused_key_never_shows_and_is_not_kept(board, caplog, make_key):
    # Made as the test runs: a literal (or one folded from literals) would be held by the
    # code's constants, a referrer that the check below would find in a run of this test alone.
    secret = "-".join(["never", "shown", "3f9c2a"])
    key = make_key(secret)
    caplog.set_level(logging.DEBUG)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(kqvyrbd.StatusError) as error:
            board.write_sdram(0x3000, b"x", key)
    shown = [str(error.value), repr(error.value), repr(error.value.args), repr(board)]
    shown += [str(w.message) for w in caught] + [caplog.text]
    assert error.value.code == -420003
    for text in shown:  # a loop, not a generator: that would keep `secret` in a cell
        assert secret not in text
    assert not hasattr(board, "__dict__")

    del error
    gc.collect()
    holders = [holder for holder in gc.get_referrers(key) if not inspect.isframe(holder)]
    assert holders == []


def test_a_wrong_key_type_names_the_type_only(board):
    with pytest.raises(TypeError) as error:
        board.write_bar32(0x40, 1, 123456789)
    assert "int" in str(error.value) and "123456789" not in str(error.value)


def test_a_key_that_cannot_be_utf8_stays_out_of_the_error_and_its_chain(board):
    secret = "lone-\ud800-surrogate-" + "7a41c9"
    with pytest.raises(kqvyrbd.InvalidParameter) as error:
        board.write_bar32(0x40, 1, secret)
    chain = []
    link = error.value
    while link is not None:  # every exception behind it, caused or merely in context
        chain.append(link)
        link = link.__cause__ or link.__context__
    assert len(chain) == 1
    shown = [str(error.value), repr(error.value), repr(error.value.args), error.value.detail]
    for text in shown:
        assert "7a41c9" not in text and "surrogate-" not in text
    assert "lone surrogate" in str(error.value)
