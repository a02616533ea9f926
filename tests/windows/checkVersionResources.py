"""Reads the version resource of each shipped binary back from its file and checks it.

    checkVersionResources.py VERSION COMPANY COPYRIGHT FILE DESCRIPTION [FILE DESCRIPTION]...

Each FILE must carry VERSION as file and product version (fixed part and strings), its own
file name as OriginalFilename, the file type of its extension, DESCRIPTION, COMPANY and
COPYRIGHT; no two files may share a description, so that a file's properties tell them
apart. Every difference is printed; the exit code is 1 when there is any.
"""

import sys
from pathlib import Path

from peImage import PeError, PeImage

FILE_TYPES = {".exe": 1, ".dll": 2}  # VFT_APP, VFT_DLL


def differences(path: Path, version: str, expected: dict[str, str]) -> list[str]:
    info = PeImage(path).version_info()
    if info is None:
        return ["has no version resource"]
    numbers = tuple(int(part) for part in version.split(".")) + (0,)
    found = []
    for name, value in (("file version", info.file_version),
                        ("product version", info.product_version)):
        if value != numbers:
            found.append(f"{name} {'.'.join(map(str, value))}, not {'.'.join(map(str, numbers))}")
    if info.file_type != FILE_TYPES.get(path.suffix.lower()):
        found.append(f"file type {info.file_type} for a {path.suffix} file")
    for name, value in expected.items():
        if info.strings.get(name) != value:
            found.append(f"{name} is {info.strings.get(name)!r}, not {value!r}")
    return found


def main(arguments: list[str]) -> int:
    if len(arguments) < 5 or len(arguments) % 2 == 0:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    version, company, copyright_text = arguments[:3]
    files = list(zip(arguments[3::2], arguments[4::2]))
    failed = False
    for file, description in files:
        path = Path(file)
        expected = {"FileDescription": description, "FileVersion": version,
                    "ProductVersion": version, "OriginalFilename": path.name,
                    "CompanyName": company, "LegalCopyright": copyright_text}
        try:
            found = differences(path, version, expected)
        except (OSError, PeError) as error:
            found = [str(error)]
        for difference in found:
            print(f"{path}: {difference}")
        failed = failed or bool(found)
        if not found:
            print(f"{path}: {description!r}, version {version}")
    descriptions = [description for _, description in files]
    if len(set(descriptions)) != len(descriptions):
        print("two files share one description")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
