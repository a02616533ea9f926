"""kqvyrbd.testing: fresh simulated boards in a state directory, scripted faults met by the
library's next matching call, and the pytest plugin run as a user runs it."""

import os
import shutil
import subprocess
import sys
import textwrap
import time

import pytest

import kqvyrbd
from kqvyrbd.testing import SimulatedBoards, SimulationError

from conftest import REG_SCRATCH, REPOSITORY, SIMULATED_KEY

REG_BOARD_ID = 0x000
DRIVER_THERMAL_SHUTDOWN = -420008


def test_boards_are_fresh_and_the_environment_is_restored():
    before = {name: os.environ.get(name) for name in ("KQVYRBD_SIM_DIR", "KQVYRBD_SIMULATE")}
    with SimulatedBoards(count=3) as boards:
        assert (boards.directory / "board3").is_dir()
        assert boards.environment["KQVYRBD_SIM_DIR"] == str(boards.directory)
        assert os.environ["KQVYRBD_SIM_DIR"] == str(boards.directory)
        kqvyrbd.Board(3).write_bar32(REG_SCRATCH, 0x1234, SIMULATED_KEY)
        with pytest.raises(kqvyrbd.BoardNotFound):
            kqvyrbd.Board(4).read_bar32(REG_BOARD_ID)
    with SimulatedBoards(count=3):
        assert kqvyrbd.Board(3).read_bar32(REG_SCRATCH) == 0
    assert {name: os.environ.get(name) for name in before} == before
    kqvyrbd.Board(4).read_bar32(REG_BOARD_ID)  # the suite's own boards again


def test_status_once_after_one_request_counted_as_a_hit():
    with SimulatedBoards() as boards:
        rule = boards.fault(rin=1, request="readBar32", status=DRIVER_THERMAL_SHUTDOWN, after=1)
        board = kqvyrbd.Board(1)
        board.read_bar32(REG_BOARD_ID)
        with pytest.raises(kqvyrbd.StatusError) as raised:
            board.read_bar32(REG_BOARD_ID)
        assert raised.value.code == DRIVER_THERMAL_SHUTDOWN
        assert board.read_bar32(REG_BOARD_ID) == 0x1D0FC0DE
        assert (rule.matched, rule.hits) == (3, 1)


def test_rule_kinds_through_the_methods():
    with SimulatedBoards() as boards:
        board = kqvyrbd.Board(2)
        boards.fault(rin=2, request="kqVyrBD_readBar32", win32_error=170, step="ioctl")
        with pytest.raises(kqvyrbd.StatusError) as raised:
            board.read_bar32(REG_BOARD_ID)
        assert raised.value.name == "kOrvoStatusBusy"

        boards.fault(rin=2, request="readBar32", delay_ms=300)
        start = time.monotonic()
        board.read_bar32(REG_BOARD_ID)
        assert time.monotonic() - start >= 0.3

        boards.unplug(2)
        with pytest.raises(kqvyrbd.BoardNotFound):
            board.read_bar32(REG_BOARD_ID)
        boards.plug(2)
        board.read_bar32(REG_BOARD_ID)

        boards.fault(rin=2, thermal_shutdown=True)
        board.read_bar32(REG_BOARD_ID)
        with pytest.raises(kqvyrbd.StatusError) as raised:
            board.read_sdram(0, 4)
        assert raised.value.code == DRIVER_THERMAL_SHUTDOWN
        boards.reset()
        assert board.read_sdram(0, 4) == bytes(4)

        with pytest.raises(SimulationError, match="request=readBar99"):
            boards.fault(rin=1, request="readBar99", status=-1)
        with pytest.raises(ValueError):
            boards.fault(request="readBar32", status=-1)
        refused = ((boards.fault, {"rin": 9, "status": -1}), (boards.unplug, {"rin": 9}), (boards.plug, {"rin": 0}))
        for method, arguments in refused:
            with pytest.raises(ValueError, match="no such board, these are RIN 1 to 2"):
                method(**arguments)


def test_a_child_process_scripts_the_faults_this_process_meets():
    with SimulatedBoards() as boards:
        child = textwrap.dedent(
            """
            import os
            from kqvyrbd import testing
            testing._call("kqvyrbdSim_faults", os.fsencode(os.environ["KQVYRBD_SIM_DIR"]),
                          b"add rin=1 request=readBar32 status=-420004")
            """
        )
        environment = dict(boards.environment, PYTHONPATH=os.pathsep.join(sys.path))
        subprocess.run([sys.executable, "-c", child], env=environment, check=True, timeout=60)
        with pytest.raises(kqvyrbd.StatusError) as raised:
            kqvyrbd.Board(1).read_bar32(REG_BOARD_ID)
        assert raised.value.code == -420004


def test_a_child_process_shares_the_boards_and_meets_the_same_rules():
    with SimulatedBoards() as boards:
        kqvyrbd.Board(2).write_bar32(REG_SCRATCH, 0xC0FFEE, SIMULATED_KEY)
        rule = boards.fault(rin=1, request="readBar32", status=-420004, times=0)
        child = textwrap.dedent(
            f"""
            import kqvyrbd
            assert kqvyrbd.Board(2).read_bar32({REG_SCRATCH}) == 0xC0FFEE
            try:
                kqvyrbd.Board(1).read_bar32(0)
            except kqvyrbd.StatusError as error:
                assert error.code == -420004, error.code
            else:
                raise AssertionError("the rule was not met")
            kqvyrbd.Board(2).write_bar32({REG_SCRATCH + 4}, 7, "{SIMULATED_KEY}")
            """
        )
        environment = dict(boards.environment, PYTHONPATH=os.pathsep.join(sys.path))
        subprocess.run([sys.executable, "-c", child], env=environment, check=True, timeout=60)
        assert kqvyrbd.Board(2).read_bar32(REG_SCRATCH + 4) == 7
        assert rule.hits == 1


# Indented, so that only pytest in the child process takes its functions for tests.
PLUGIN_TESTS = """
    import os
    import subprocess
    import sys

    import kqvyrbd

    KEY = "kqvyrbd-simulated-board"


    def test_first_changes_its_boards(simulated_boards):
        kqvyrbd.Board(1).write_bar32(0x40, 7, KEY)
        simulated_boards.unplug(2)


    def test_second_gets_fresh_boards(simulated_boards):
        assert kqvyrbd.Board(1).read_bar32(0x40) == 0
        kqvyrbd.Board(2).read_bar32(0)
        rule = simulated_boards.fault(rin=1, request="readBar32", status=-420002)
        try:
            kqvyrbd.Board(1).read_bar32(0)
        except kqvyrbd.StatusError as error:
            assert error.code == -420002
        assert rule.hits == 1


    PIDS = set()


    def test_third_and_fourth_in_one_process(simulated_boards):
        PIDS.add(os.getpid())
        kqvyrbd.Board(2).read_bar32(0)  # plugged in again: the unplug was another test's
        child = "import kqvyrbd; kqvyrbd.Board(1).write_bar32(0x44, 5, 'kqvyrbd-simulated-board')"
        subprocess.run([sys.executable, "-c", child], env=simulated_boards.environment, check=True,
                       timeout=60)
        assert kqvyrbd.Board(1).read_bar32(0x44) == 5  # the child's write, on the same boards


    def test_fourth(simulated_boards):
        PIDS.add(os.getpid())
        assert len(PIDS) == 1
"""


# As the repository has it (no entry point), and as cmake --install puts it, with the dist-info
# whose pytest11 entry point loads the plugin by itself, also beside -p kqvyrbd.testing.
@pytest.mark.parametrize("installed, plugin_option", [(False, True), (True, True), (True, False)])
def test_pytest_plugin_gives_each_test_fresh_boards_in_one_process(tmp_path, installed, plugin_option):
    (tmp_path / "test_application.py").write_text(textwrap.dedent(PLUGIN_TESTS))
    environment = {k: v for k, v in os.environ.items() if not k.startswith("KQVYRBD_SIM")}
    path = list(sys.path)
    if installed:
        site = tmp_path / "site"
        shutil.copytree(REPOSITORY / "python" / "dist-info", site / "kqvyrbd-1.0.0.dist-info")
        path.insert(0, str(site))
    environment["PYTHONPATH"] = os.pathsep.join(path)
    plugin = ["-p", "kqvyrbd.testing"] if plugin_option else []
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *plugin, str(tmp_path)],
        env=environment, capture_output=True, text=True, timeout=120, cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    assert "4 passed" in result.stdout
