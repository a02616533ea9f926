"""The systemd unit of the Debian package: systemd-analyze finds nothing wrong with it
(its ExecStart pointed at the built tool), and its hardening leaves a low exposure, as a
service that only reads boards and answers HTTP allows.

Usage: exporterService.py UNIT_FILE KQVYRBD"""

import re
import subprocess
import sys
import tempfile
import os

MAX_EXPOSURE = 2.0


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    unit_path, tool = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(unit_path) as unit:
        text = unit.read()
    check("ExecStart=/usr/bin/kqvyrbd exporter " in text, "ExecStart is not the packaged tool's")
    check(re.search(r"^Restart=on-failure$", text, re.M), "not restarted on failure")
    with tempfile.TemporaryDirectory() as folder:
        built = os.path.join(folder, "kqvyrbd-exporter.service")
        with open(built, "w") as unit:
            unit.write(text.replace("/usr/bin/kqvyrbd", tool))
        verify = subprocess.run(["systemd-analyze", "verify", "--man=no", built],
                                capture_output=True, text=True, timeout=60)
        check(verify.returncode == 0 and verify.stderr.strip() == "",
              f"systemd-analyze verify: {verify.returncode} {verify.stdout}{verify.stderr}")
        # Its exit code does not follow --threshold in every systemd version: read the level.
        security = subprocess.run(["systemd-analyze", "security", "--offline=yes", built],
                                  capture_output=True, text=True, timeout=60)
        found = re.search(r"Overall exposure level for .*: ([0-9.]+)", security.stdout)
        check(found, f"no exposure level: {security.stdout}{security.stderr}")
        level = float(found.group(1))
        print(f"exposure level {level} (at most {MAX_EXPOSURE})")
        check(level <= MAX_EXPOSURE, security.stdout)
    print("exporter service unit: all checks passed")


if __name__ == "__main__":
    main()
