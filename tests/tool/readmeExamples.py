#!/usr/bin/env python3
"""Runs the tool examples of the READMEs as a user would type them.

A fenced block whose info string is "sh example" or "console example" is run by one bash
(so that an export holds for the lines below it), with the built kqvyrbd first on PATH (as
the README's PATH step puts it there): each block alone in a fresh folder of its own, and
then every block of the READMEs, in the order given, one after the other in one bash and
one fresh folder, as a reader types them from the top:

- "sh example": every line that is not a comment is a command; each must exit 0.
- "console example": lines starting with "$ " are commands, the lines below one are what
  it shows. Each command must exit 0, unless the next command is "echo $?", whose shown
  line is the exit code it must have. A shown line that starts with "status" must appear
  as it stands in what the command printed.

Each block alone, and all of them in order, is a scenario of its own ("README-3" is the third
marked block of README.md, "tools-kqvyrbd-README-1" the first of tools/kqvyrbd/README.md,
"in-order" all of them), so that CTest runs each as a test of its own and one failure hides
none of the others.

Usage: readmeExamples.py TOOL_DIR README... [-- SCENARIO...]   (every scenario without one)
       readmeExamples.py --list README...                    (the scenarios, one a line)
"""
import os
import re
import signal
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(sh|console) example\s*$")


def blocks(path):
    """(line number, kind, lines) of every marked block of the file."""
    found, current = [], None
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            line = line.rstrip("\n")
            if current is None:
                match = FENCE.match(line)
                if match:
                    current = (number, match.group(1), [])
            elif line.startswith("```"):
                found.append(current)
                current = None
            else:
                current[2].append(line)
    return found


def steps(kind, lines):
    """[command, expected exit code, shown lines] of a block."""
    result = []
    for line in lines:
        if kind == "sh":
            command = line.split(" #", 1)[0].strip() if not line.startswith("#") else ""
            if command:
                result.append([command, 0, []])
        elif line.startswith("$ "):
            command = line[2:].strip()
            if command == "echo $?" and result:
                result[-1][1] = None  # the next shown line says it
                continue
            result.append([command, 0, []])
        elif result:
            if result[-1][1] is None:
                result[-1][1] = int(line.strip())
            elif line.strip():
                result[-1][2].append(line)
    return result


def run_steps(block_steps, environment):
    """Runs [origin, command, expected exit code, shown lines] in one bash in a fresh folder,
    in order; the failures."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="kqvyrbd-readme-") as directory:
        script = []
        for index, (_, command, _, _) in enumerate(block_steps):
            # Braces, not a subshell: an export holds for the commands below it.
            script.append(f"{{ {command}\n}} > .out{index} 2>&1; echo $? > .rc{index}")
        # In a session of its own, so that a block that does not end is killed with every
        # process it started, not only its shell.
        shell = subprocess.Popen(["bash", "--norc", "-c", "\n".join(script)], cwd=directory,
                                 env=environment, start_new_session=True)
        try:
            shell.wait(timeout=240)
        except subprocess.TimeoutExpired:
            os.killpg(shell.pid, signal.SIGKILL)
            shell.wait()
            return [f"{block_steps[0][0]}: the commands did not end within 240 s"]
        for index, (origin, command, expected, shown) in enumerate(block_steps):
            try:
                with open(os.path.join(directory, f".rc{index}"), encoding="utf-8") as rc:
                    code = int(rc.read())
                with open(os.path.join(directory, f".out{index}"), encoding="utf-8",
                          errors="replace") as out:
                    output = out.read()
            except (OSError, ValueError):
                failures.append(f"{origin}: '{command}' did not run")
                continue
            if code != expected:
                failures.append(f"{origin}: '{command}' exited {code}, not {expected}:\n{output}")
            for line in shown:
                if line.startswith("status") and line not in output.splitlines():
                    failures.append(f"{origin}: '{command}' did not show '{line}':\n{output}")
    return failures


def scenarios(readmes):
    """{name: [[origin, command, expected exit code, shown lines], ...]} of every block alone
    and of all of them in order, in the order given."""
    root = os.path.commonpath([os.path.dirname(os.path.abspath(r)) for r in readmes])
    found = {}
    for readme in readmes:
        label = os.path.splitext(os.path.relpath(os.path.abspath(readme), root))[0]
        label = label.replace(os.sep, "-")
        for ordinal, (number, kind, lines) in enumerate(blocks(readme), 1):
            origin = f"{readme}:{number}"
            found[f"{label}-{ordinal}"] = [[origin] + step for step in steps(kind, lines)]
    # As one who reads from the top does: an export, a key or a state directory of one
    # block must suit the blocks below it.
    found["in-order"] = [step for block_steps in found.values() for step in block_steps]
    return found


def main():
    if sys.argv[1:2] == ["--list"]:
        print("\n".join(scenarios(sys.argv[2:])))
        return 0
    arguments = sys.argv[1:]
    names = arguments[arguments.index("--") + 1:] if "--" in arguments else []
    arguments = arguments[:arguments.index("--")] if "--" in arguments else arguments
    tool_dir, readmes = os.path.abspath(arguments[0]), arguments[1:]
    environment = dict(os.environ)
    environment["PATH"] = tool_dir + os.pathsep + environment.get("PATH", "")
    for name in ("KQVYRBD_SIMULATE", "KQVYRBD_SIM_DIR", "KQVYRBD_SIM_KEY"):
        environment.pop(name, None)
    found = scenarios(readmes)
    names = names or list(found)
    failures = [f"no such scenario: {name} (--list names them)"
                for name in names if name not in found]
    failures += [f"{name}: no commands" for name in names if not found.get(name, True)]
    if len(found) == 1:
        failures.append("no example blocks found")
    for name in names:
        if found.get(name):
            failures += [f"{failure}\n  ({name})" for failure in run_steps(found[name],
                                                                            environment)]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{', '.join(names)}: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
