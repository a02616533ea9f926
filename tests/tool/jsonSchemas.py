#!/usr/bin/env python3
"""Checks the JSON of every kqvyrbd command against the schemas that cmake --install puts in
share/kqvyrbd/schema/, with Debian's python3-jsonschema, as a script that relies on them would.

It installs the build into a temporary prefix and runs the installed tool there, on simulated
boards in a state directory of its own:
- every command that `kqvyrbd --help` lists must have its schema (the command's words joined
  by "-", then ".schema.json"), and every schema file must belong to a command;
- each case below runs with --json and must end with its exit code; every command also runs
  once with an option it does not take (the error object of a refused command line), and a
  command that has no case yet runs once as it is (ended with Ctrl-C after a few seconds);
- every object, and every JSON Lines record of monitor, must validate against the schema of
  the command it names, or against kqvyrbd.schema.json when the tool does not know the
  command, and carry the exit code the tool ended with.

Each of these is a scenario of its own, so that CTest runs each as a test of its own and one
failure hides none of the others: "install" puts the build into PREFIX (afresh), the others
use what it put there, each in a temporary folder of its own.

Usage: jsonSchemas.py CMAKE BUILD_DIR PREFIX [SCENARIO ...]   (every scenario without one)
       jsonSchemas.py --list                                 (the scenarios, one a line)
"""
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import jsonschema

# The commands that print no JSON, with why.
NO_JSON = {
    "help": "prints the help text, as --help does",
}
# Schemas that belong to no one command.
SHARED_SCHEMAS = {"common", "kqvyrbd"}

SERIAL_1 = "0x4B51560000010001"
KEY, WRONG_KEY = "board.key", "wrong.key"

# The simulated boards of the cases: a state directory of their own.
BOARDS = ["--sim-dir", "boards"]


def on_boards(line, key=None):
    """The arguments of `kqvyrbd --json --sim-dir boards LINE`, with a key file."""
    return BOARDS + line.split() + (["--key-file", key] if key else [])


# (arguments after `kqvyrbd --json`, exit code), in the order they run: later cases see what
# earlier ones did to the boards.
CASES = [
    (on_boards("list"), 0),
    (on_boards(f"rin --serial {SERIAL_1}"), 0),
    (on_boards("rin --serial 0x1234"), 2),
    (on_boards("info --rin 1"), 0),
    (on_boards(f"info --serial {SERIAL_1}"), 0),
    (on_boards("info --rin 9"), 2),
    (on_boards("temp --rin 1 --channel 1"), 0),
    (on_boards("power --rin 1"), 0),
    (on_boards("freq --rin 1 --channel 2"), 0),
    (on_boards("temp --rin 9"), 2),
    (on_boards("temp --rin 1 --channel 99"), 2),
    (on_boards("threshold --rin 1 --value 90", KEY), 0),
    (on_boards("threshold --rin 1 --value 90", WRONG_KEY), 2),
    (on_boards("threshold --rin 1 --value 121", KEY), 3),
    (on_boards("bar read --rin 1 --offset 0x20"), 0),
    (on_boards("bar read --rin 1 --offset 0x2"), 2),
    (on_boards("bar write --rin 1 --offset 0x40 --value 0xCAFEF00D", KEY), 0),
    (on_boards("bar write --rin 1 --offset 0x40 --value 1", WRONG_KEY), 2),
    (on_boards("bar write --rin 1 --offset 0x40 --value 1"), 3),
    # The sensor fault of board 2: counter 3 out of the library's range.
    (on_boards("bar write --rin 2 --offset 0x100 --value 1", KEY), 0),
    (on_boards("sensors"), 2),
    (on_boards("sensors --rin 1 --sensor power"), 0),
    (on_boards("sensors --rin 9"), 2),
    (on_boards("sensors --sensor humidity"), 3),
    # validate: board 2's runaway counter fails its frequency check.
    (on_boards("validate"), 2),
    (on_boards("validate --rin 1 --sdram-length 1M", KEY), 0),
    (on_boards("validate --rin 9"), 2),
    (on_boards("validate --yes", KEY), 3),
    (on_boards("freq --rin 2 --channel 3"), 2),
    (on_boards("monitor --rin 1 --count 2 --interval 100"), 0),
    (on_boards("monitor --count 1 --sensor frequency"), 2),
    (on_boards("monitor --rin 9 --count 1"), 2),
    (on_boards("sdram write --rin 1 --address 1M --in data.bin", KEY), 0),
    (on_boards("sdram write --rin 1 --address 1M --in data.bin", WRONG_KEY), 2),
    (on_boards("sdram write --rin 1 --address 511M --in big.bin", KEY), 3),
    (on_boards("sdram read --rin 1 --address 1M --length 16"), 0),
    (on_boards("sdram read --rin 1 --address 1M --length 300000 --out back.bin"), 0),
    (on_boards("sdram read --rin 1 --address 0 --length 1M"), 3),
    (on_boards("stream write --rin 1 --param1 3 --in other.bin", KEY), 0),
    (on_boards("stream read --rin 1 --param1 4"), 1),  # empty: a warning
    (on_boards("stream write --rin 1 --in data.bin", WRONG_KEY), 2),
    (on_boards("flash clear --rin 1 --bank 1 --offset 0 --length 1M", KEY), 0),
    (on_boards("flash write --rin 1 --bank 1 --offset 0 --in data.bin", KEY), 0),
    # Over flash that was not cleared: the read-back differs.
    (on_boards("flash write --rin 1 --bank 1 --offset 0 --in other.bin", KEY), 2),
    (on_boards("flash read --rin 1 --bank 1 --offset 0 --length 64"), 0),
    (on_boards("flash read --rin 1 --bank 7 --offset 0 --length 64"), 3),
    (on_boards("flash update --rin 1 --bank 1 --offset 0x10 --in other.bin", KEY), 0),
    (on_boards("flash update --rin 1 --bank 1 --offset 0 --in data.bin", WRONG_KEY), 2),
    (on_boards("flash clear --rin 1 --bank 1 --offset 0 --length 1M", WRONG_KEY), 2),
    (on_boards("image make --kind fpga --image-version 0x00020001 --size 256K --out design.img"),
     0),
    (on_boards("image make --kind cpld --image-version 0x200 --size 1K --out cpld.img"), 0),
    (on_boards("image make --kind dsp --size 1K --out x.img"), 3),
    (on_boards("cpld program --rin 1 --in cpld.img", KEY), 0),
    (on_boards("cpld program --rin 1 --in data.bin", KEY), 2),
    (on_boards("fpga load --rin 2 --in design.img --flag 1", KEY), 0),
    (on_boards("reconfigure sdram --rin 2 --address 0x18000000", KEY), 0),
    (on_boards("flash update --rin 1 --bank 3 --offset 0 --in design.img", KEY), 0),
    (on_boards("reconfigure flash --rin 1 --bank 3 --offset 0 --no-wait", KEY), 0),
    (on_boards("reconfigure flash --rin 1 --bank 2 --offset 0", KEY), 2),
    (on_boards("sim fault add --rin 1 --request readBar32 --status -420008 --times 0"), 0),
    (on_boards("sim fault add --rin 1 --request readBar99 --status -1"), 3),
    (on_boards("sim fault list"), 0),
    (on_boards("bar read --rin 1 --offset 0"), 2),
    (on_boards("sim fault remove --id 1"), 0),
    (on_boards("sim fault remove --id 1"), 2),
    (on_boards("sim fault clear"), 0),
    (on_boards("sim unplug --rin 2 --for-ms 100"), 0),
    (on_boards("sim plug --rin 2"), 0),
    (on_boards("sim reset"), 0),
    (["demo"], 0),
    (["demo", "--simulate", "3"], 3),
    (on_boards("tmep --rin 1"), 3),
    (on_boards("sdram reed"), 3),
    (on_boards("sdram"), 3),
    (BOARDS, 3),
    (on_boards("top"), 3),  # a live view on a terminal, no JSON: refused
]
# Commands that run until Ctrl-C: (arguments after `kqvyrbd --json`, exit code, seconds
# before Ctrl-C).
UNTIL_CTRL_C = [
    (on_boards("exporter --listen 127.0.0.1:0 --interval 100"), 0, 1.0),
]


class Failures(list):
    def check(self, condition, message):
        if not condition:
            self.append(message)
        return condition


def listed_commands(tool):
    """The commands of `kqvyrbd --help`, each as its words ("sdram read")."""
    text = subprocess.run([tool, "--help"], capture_output=True, text=True, timeout=30,
                          check=True).stdout
    lines = text.split("Commands:\n", 1)[1].splitlines()
    commands = []
    for line in lines:
        if not line.strip():
            break
        words = line.strip().split("  ", 1)[0].split()
        commands.append(" ".join(word for word in words if not word.startswith("[")))
    return commands


def schema_name(command):
    return command.replace(" ", "-")


class Schemas:
    """The installed schemas, each used alone, as a validator given one file uses it: its
    references ("common.schema.json#/$defs/status") resolve against its $id to the copy of
    common.schema.json it carries, with no folder, store or registry given."""

    def __init__(self, folder):
        self.files = {}
        for path in folder.glob("*.schema.json"):
            with open(path, encoding="utf-8") as text:
                schema = json.load(text)
            jsonschema.Draft202012Validator.check_schema(schema)
            self.files[path.name] = schema

    def missing_ids(self):
        """The files whose $id is absent or names another file."""
        return sorted(name for name, schema in self.files.items()
                      if not str(schema.get("$id", "")).endswith("/" + name))

    def names(self):
        return {name[: -len(".schema.json")] for name in self.files}

    def validator(self, name):
        schema = self.files.get(f"{name}.schema.json")
        if schema is None:
            return None
        return jsonschema.Draft202012Validator(
            schema, format_checker=jsonschema.Draft202012Validator.FORMAT_CHECKER)


def records(output, failures, shown):
    """The JSON objects of an output: one, or one a line (JSON Lines)."""
    objects = []
    for number, line in enumerate(output.splitlines(), 1):
        try:
            objects.append(json.loads(line))
        except ValueError as error:
            failures.append(f"{shown}: line {number} is not JSON ({error}): {line!r}")
    failures.check(objects, f"{shown}: printed no JSON")
    return objects


def validate(schemas, known, output, exit_code, failures, shown):
    objects = records(output, failures, shown)
    for index, record in enumerate(objects):
        if not failures.check(isinstance(record, dict), f"{shown}: {record!r} is no object"):
            continue
        command = record.get("command")
        if record.get("type") == "samples":
            command = "monitor"  # the records of a sample do not repeat the command
        name = schema_name(command) if command in known else "kqvyrbd"
        validator = schemas.validator(name)
        if not failures.check(validator is not None, f"{shown}: no schema {name}.schema.json"):
            continue
        for error in validator.iter_errors(record):
            path = "/".join(str(part) for part in error.absolute_path)
            failures.append(f"{shown}: record {index + 1} against {name}.schema.json at "
                            f"'{path}': {error.message}")
    if objects and isinstance(objects[-1], dict):
        failures.check(objects[-1].get("exitCode") == exit_code,
                       f"{shown}: exitCode {objects[-1].get('exitCode')!r}, the tool "
                       f"ended with {exit_code}")


def run(tool, arguments, folder, interrupt_after=None, timeout=120):
    """(exit code, stdout, stderr); Ctrl-C (SIGINT) after `interrupt_after` seconds."""
    process = subprocess.Popen([tool] + arguments, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                               start_new_session=True)
    try:
        if interrupt_after is not None:
            try:
                out, err = process.communicate(timeout=interrupt_after)
                return process.returncode, out, err
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def taken(pid, number, limit):
    """Waits until a thread of process `pid` has taken signal `number` (it is no longer
    pending for the process), at most `limit` seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            pending = next(int(line.split()[1], 16) for line in status
                           if line.startswith("ShdPnd:"))
        if not pending & (1 << (number - 1)):
            return
        time.sleep(0.001)


def interrupted_transfer(tool, folder):
    """An sdram write from a FIFO that stalls after 6 MiB, stopped with Ctrl-C."""
    fifo = os.path.join(folder, "stalling.fifo")
    os.mkfifo(fifo)
    fed, release = threading.Event(), threading.Event()

    def feed():
        with open(fifo, "wb") as writer:
            writer.write(bytes(6 << 20))
            writer.flush()
            fed.set()  # the tool has taken all but a pipe's worth: its first 4 MiB call is made
            release.wait(60)

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    arguments = ["--json"] + BOARDS + ["sdram", "write", "--rin", "1", "--address",
                 "0", "--in", fifo, "--key-file", KEY]
    process = subprocess.Popen([tool] + arguments, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        fed.wait(60)
        process.send_signal(signal.SIGINT)
        # The thread waiting to read, when it takes the signal, ends its wait and the tool
        # ends on its own; should another thread take it, the end of the data ends the wait.
        taken(process.pid, signal.SIGINT, 60)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            pass
        release.set()
        out, err = process.communicate(timeout=60)
        return arguments, process.returncode, out, err
    finally:
        release.set()
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        feeder.join(10)


def interrupted_monitor(tool, arguments, folder):
    """(exit code, stdout, stderr) of a monitor stopped with Ctrl-C after its first record."""
    process = subprocess.Popen([tool] + arguments, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                               start_new_session=True)
    try:
        ready, _, _ = select.select([process.stdout], [], [], 60)
        first = process.stdout.readline() if ready else ""
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
        return process.returncode, first + out, err
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def prepare(folder):
    with open(os.path.join(folder, "board.key"), "w", encoding="utf-8") as key:
        key.write("kqvyrbd-simulated-board\n")
    with open(os.path.join(folder, "wrong.key"), "w", encoding="utf-8") as key:
        key.write("not the board's key\n")
    for name, size, seed in (("data.bin", 300000, 1), ("other.bin", 5000, 2),
                             ("big.bin", (1 << 20) + 1, 3)):
        with open(os.path.join(folder, name), "wb") as data:
            data.write(bytes((index * 131 + seed) % 251 for index in range(size)))


def check_coverage(commands, schemas, failures):
    """Every command that prints JSON has its schema, and every schema its command."""
    for command in commands:
        if command not in NO_JSON:
            failures.check(schema_name(command) in schemas.names(),
                           f"'{command}' prints JSON but has no schema: add tools/kqvyrbd/"
                           f"schema/{schema_name(command)}.schema.json (or list it in "
                           f"NO_JSON of {os.path.basename(__file__)})")
    for name in sorted(schemas.names() - SHARED_SCHEMAS):
        failures.check(any(schema_name(command) == name for command in commands),
                       f"{name}.schema.json belongs to no command")


def planned_runs(commands):
    """(arguments, exit code or None, Ctrl-C after seconds or None): the cases, then for each
    command a refused option, and a plain run of each command that has no case."""
    runs = [(["--json"] + arguments, expected, None) for arguments, expected in CASES]
    runs += [(["--json"] + arguments, expected, seconds)
             for arguments, expected, seconds in UNTIL_CTRL_C]
    typed = [[word for word in run[0] if not word.startswith("-")] for run in runs]
    with_cases = {" ".join(words[index:index + length]) for words in typed
                  for index in range(len(words)) for length in (1, 2)}
    for command in commands:
        if command in NO_JSON:
            continue
        words = command.split()
        runs.append((["--json"] + BOARDS + words + ["--no-such-option"], 3, None))
        if command not in with_cases:
            runs.append((["--json"] + BOARDS + words, None, 5))
    return runs


def last_record(output):
    try:
        return json.loads(output.splitlines()[-1])
    except (IndexError, ValueError):
        return {}


def install(cmake, build, prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    return 0


def coverage(tool, schemas, commands, folder, failures):
    check_coverage(commands, schemas, failures)
    failures.check(not schemas.missing_ids(),
                   f"schemas without their own $id: {schemas.missing_ids()}")
    return 0


def cases(tool, schemas, commands, folder, failures):
    count = 0
    for arguments, expected, interrupt_after in planned_runs(commands):
        shown = "kqvyrbd " + " ".join(arguments)
        code, out, err = run(tool, arguments, folder, interrupt_after)
        count += 1
        if expected is not None and code != expected:
            failures.append(f"{shown}: exit code {code}, not {expected}\n{out}{err}")
        validate(schemas, set(commands), out, code, failures, shown)
    return count


def transfer_until_ctrl_c(tool, schemas, commands, folder, failures):
    arguments, code, out, err = interrupted_transfer(tool, folder)
    shown = "kqvyrbd " + " ".join(arguments) + " (Ctrl-C)"
    validate(schemas, set(commands), out, code, failures, shown)
    report = last_record(out)
    failures.check(report.get("interrupted") is True and report.get("bytesMoved", 0) >= 4 << 20,
                   f"{shown}: not reported as interrupted with what moved: {out}{err}")
    return 1


def monitor_until_ctrl_c(tool, schemas, commands, folder, failures):
    """monitor until Ctrl-C: every record, and the summary that says it was interrupted."""
    arguments = ["--json"] + BOARDS + ["monitor", "--rin", "1", "--interval", "100"]
    code, out, err = interrupted_monitor(tool, arguments, folder)
    shown = "kqvyrbd " + " ".join(arguments) + " (Ctrl-C)"
    validate(schemas, set(commands), out, code, failures, shown)
    failures.check(last_record(out).get("interrupted") is True,
                   f"{shown}: not interrupted: {out}{err}")
    return 1


SCENARIOS = {
    "coverage": coverage,
    "cases": cases,
    "transfer-until-ctrl-c": transfer_until_ctrl_c,
    "monitor-until-ctrl-c": monitor_until_ctrl_c,
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(["install"] + list(SCENARIOS)))
        return 0
    cmake, build, prefix = sys.argv[1:4]
    names = sys.argv[4:] or ["install"] + list(SCENARIOS)
    unknown = [name for name in names if name != "install" and name not in SCENARIOS]
    if unknown:
        print(f"no such scenario: {unknown} (--list names them)", file=sys.stderr)
        return 1
    if "install" in names:
        install(cmake, build, prefix)
    failures = Failures()
    count = 0
    tool = os.path.join(prefix, "bin", "kqvyrbd")
    for name in names:
        if name == "install":
            continue
        schemas = Schemas(pathlib.Path(prefix, "share", "kqvyrbd", "schema"))
        commands = listed_commands(tool)
        with tempfile.TemporaryDirectory(prefix="kqvyrbd-schemas-") as folder:
            prepare(folder)
            count += SCENARIOS[name](tool, schemas, commands, folder, failures)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{', '.join(names)}: {count} runs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
