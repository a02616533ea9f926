"""Simulated boards for the tests of an application, and the pytest plugin that gives them.

    from kqvyrbd.testing import SimulatedBoards

    with SimulatedBoards(count=2) as boards:
        rule = boards.fault(rin=1, request="readBar32", status=-420008)
        ...                                   # the application meets it on its next readBar32
        assert rule.hits == 1
        subprocess.run([...], env=boards.environment)   # a child on the same boards

SimulatedBoards makes a fresh state directory, points this process at it (the library
included, even after earlier calls: its boards are replaced) and sets KQVYRBD_SIM_DIR,
KQVYRBD_SIMULATE (and KQVYRBD_SIM_KEY for a key) in os.environ and in ``.environment``
for child processes; on leaving, the variables are as they were and the process has the
boards they ask for (boards in memory made afresh). Faults are rules in the directory's faults.txt, which every process on
the directory follows from its next request (docs/testing.md lists them all).

With pytest (``pytest -p kqvyrbd.testing``, or by itself where the package is installed
with its entry point), the fixture ``simulated_boards`` gives each test fresh boards, in
one pytest process. No library call may be in progress while boards are made or let go.
"""

from __future__ import annotations

import ctypes
import os
import shutil
import tempfile
from pathlib import Path
from typing import Any, Iterator

from kqvyrbd._library import library

__all__ = ["FaultRule", "SimulatedBoards", "SimulationError", "simulated_boards"]

_REPLY_SIZE = 1024
_VARIABLES = ("KQVYRBD_SIM_DIR", "KQVYRBD_SIMULATE", "KQVYRBD_SIM_KEY")


class SimulationError(RuntimeError):
    """The simulation refused a change (the reason is the message)."""


def _control(name: str) -> Any:
    try:
        function = getattr(library(), name)
    except AttributeError:
        raise SimulationError(
            f"the loaded kqVyrBDu library has no simulation control ({name}): scripted "
            "faults need the Linux library with simulated boards; on Windows set KQVYRBD_SIM_DIR "
            "before loading the DLL and script the faults with kqvyrbd --sim-dir DIR sim fault add"
        ) from None
    function.restype = ctypes.c_int
    return function


def _call(name: str, *arguments: Any) -> str:
    reply = ctypes.create_string_buffer(_REPLY_SIZE)
    result = _control(name)(*arguments, reply, ctypes.c_size_t(_REPLY_SIZE))
    text = reply.value.decode("utf-8", "replace")
    if result != 0:
        raise SimulationError(text)
    return text


class FaultRule:
    """A rule of the boards' faults.txt; its counts are those of every process."""

    def __init__(self, boards: SimulatedBoards, rule_id: int, words: str) -> None:
        self._boards = boards
        self.id = rule_id
        self.words = words

    def _counts(self) -> tuple[int, int]:
        matched, hits = self._boards._faults(f"counts {self.id}").split()
        return int(matched), int(hits)

    @property
    def hits(self) -> int:
        """Requests that met the rule's outcome, in every process on the directory."""
        return self._counts()[1]

    @property
    def matched(self) -> int:
        """Requests that matched its board and request, met or let through."""
        return self._counts()[0]

    def remove(self) -> None:
        self._boards._faults(f"remove {self.id}")

    def __repr__(self) -> str:
        return f"FaultRule(id={self.id}, {self.words!r})"


def _outcome_words(
    status: int | None,
    win32_error: int | None,
    step: str | None,
    delay_ms: int | None,
    pending: bool,
    unplug: bool,
    for_ms: int | None,
    sensor_faults: int | None,
    thermal_shutdown: bool,
) -> list[str]:
    words = []
    for word, value in (
        ("status", status),
        ("win32-error", win32_error),
        ("step", step),
        ("delay-ms", delay_ms),
        ("sensor-faults", sensor_faults),
    ):
        if value is not None:
            words.append(f"{word}={value}")
    if pending:
        words.append("pending")
    if thermal_shutdown:
        words.append("thermal-shutdown")
    if unplug:
        words.append("unplug" if not for_ms else f"unplug={for_ms}")
    elif for_ms is not None:
        raise ValueError("for_ms goes with unplug=True")
    return words


class SimulatedBoards:
    """Fresh simulated boards in a state directory of their own; see the module's help."""

    def __init__(self, count: int = 2, key: str | None = None) -> None:
        if not 1 <= count <= 64:
            raise ValueError("count: from 1 to 64 boards")
        self.count = count
        self.key = key
        self.directory: Path | None = None
        self.environment: dict[str, str] = {}
        self._folder: str | None = None
        self._saved: dict[str, str | None] = {}

    def __enter__(self) -> SimulatedBoards:
        self._folder = tempfile.mkdtemp(prefix="kqvyrbd-boards-")
        self.directory = Path(self._folder) / "boards"
        key = self.key.encode("utf-8") if self.key is not None else None
        try:
            _call("kqvyrbdSim_useDirectory", os.fsencode(self.directory), ctypes.c_uint(self.count), key)
        except BaseException:
            shutil.rmtree(self._folder, ignore_errors=True)
            raise
        chosen = {"KQVYRBD_SIM_DIR": str(self.directory), "KQVYRBD_SIMULATE": str(self.count)}
        if self.key is not None:
            chosen["KQVYRBD_SIM_KEY"] = self.key
        self._saved = {name: os.environ.get(name) for name in _VARIABLES}
        for name in _VARIABLES:
            os.environ.pop(name, None)
        os.environ.update(chosen)
        self.environment = dict(os.environ)
        return self

    def __exit__(self, *exception: object) -> None:
        for name, value in self._saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        try:
            _call("kqvyrbdSim_useEnvironment")
        finally:
            if self._folder is not None:
                shutil.rmtree(self._folder, ignore_errors=True)

    def _faults(self, command: str) -> str:
        if self.directory is None:
            raise SimulationError("the boards are made on entering the with block")
        return _call("kqvyrbdSim_faults", os.fsencode(self.directory), command.encode("utf-8"))

    def _board(self, rin: int) -> int:
        # A rule or an unplug for a board that is not there would never be met.
        if not 1 <= rin <= self.count:
            raise ValueError(
                f"rin={rin}: no such board, these are RIN 1 to {self.count} "
                f"(SimulatedBoards(count={max(rin, 1)}) makes more)"
            )
        return rin

    def fault(
        self,
        rin: int | None = None,
        request: str = "any",
        *,
        serial: int | None = None,
        status: int | None = None,
        win32_error: int | None = None,
        step: str | None = None,
        delay_ms: int | None = None,
        pending: bool = False,
        unplug: bool = False,
        for_ms: int | None = None,
        sensor_faults: int | None = None,
        thermal_shutdown: bool = False,
        after: int = 0,
        times: int = 1,
        probability: float | None = None,
        seed: int = 0,
    ) -> FaultRule:
        """Adds a rule: the board (rin= or serial=), the request (a library function's name
        or "any"), one outcome, after= matching requests let through, for times= of them
        (0: until cleared), or drawn with probability= from seed=."""
        if (rin is None) == (serial is None):
            raise ValueError("name the board with rin= or serial= (one of them)")
        words = [f"rin={self._board(rin)}"] if rin is not None else [f"serial={serial:#x}"]
        words.append(f"request={request}")
        words += _outcome_words(
            status, win32_error, step, delay_ms, pending, unplug, for_ms, sensor_faults, thermal_shutdown
        )
        words += [f"after={after}", f"times={times}"]
        if probability is not None:
            words += [f"probability={probability:.6f}", f"seed={seed}"]
        text = " ".join(words)
        return FaultRule(self, int(self._faults(f"add {text}")), text)

    def unplug(self, rin: int, for_ms: int = 0) -> None:
        """The board leaves the bus, for for_ms ms or until plugged in."""
        self._faults(f"unplug {self._board(rin)} {for_ms}")

    def plug(self, rin: int) -> None:
        self._faults(f"plug {self._board(rin)}")

    def clear_faults(self) -> None:
        self._faults("clear")

    def reset(self) -> None:
        """The boards as new (every process on them meets it on its next call), plugged in,
        without rules."""
        self._faults("reset")


try:
    import pytest
except ImportError:  # the module serves without pytest too
    pytest = None  # type: ignore[assignment]

if pytest is not None:

    @pytest.fixture
    def simulated_boards() -> Iterator[SimulatedBoards]:
        """Fresh simulated boards for one test (kqvyrbd.testing.SimulatedBoards)."""
        with SimulatedBoards() as boards:
            yield boards
