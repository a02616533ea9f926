"""Reads the application manifest of kqvyrbd.exe back from the file and checks it.

    checkManifest.py FILE

The manifest must be the process's own (RT_MANIFEST), well-formed XML that asks to run as
the invoker, names Windows 10 and 11 as a supported system and turns longPathAware on.
Prints what it found; exits 1 with each difference otherwise.
"""

import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from peImage import RT_MANIFEST, PeError, PeImage

WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NAMESPACES = {
    "assembly": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compatibility": "urn:schemas-microsoft-com:compatibility.v1",
    "settings": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}


def differences(path: Path) -> list[str]:
    manifest = PeImage(path).resource(RT_MANIFEST)
    if manifest is None:
        return ["has no application manifest"]
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        return [f"the manifest is no XML: {error}"]
    found = []
    level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/"
                      "v3:requestedExecutionLevel", NAMESPACES)
    if level is None or level.get("level") != "asInvoker":
        found.append("no requestedExecutionLevel asInvoker")
    systems = [system.get("Id") for system in
               root.findall("compatibility:compatibility/compatibility:application/"
                            "compatibility:supportedOS", NAMESPACES)]
    if WINDOWS_10 not in systems:
        found.append(f"supportedOS {systems}, without Windows 10 and 11")
    long_paths = root.find("v3:application/v3:windowsSettings/settings:longPathAware",
                           NAMESPACES)
    if long_paths is None or long_paths.text.strip() != "true":
        found.append("longPathAware is not true")
    return found


def main(arguments: list[str]) -> int:
    if len(arguments) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    path = Path(arguments[0])
    try:
        found = differences(path)
    except (OSError, PeError) as error:
        found = [str(error)]
    for difference in found:
        print(f"{path}: {difference}")
    if not found:
        print(f"{path}: runs as the invoker, on Windows 10 and 11, with long paths")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
