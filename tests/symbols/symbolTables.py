"""The dynamic symbol tables of the library, the emulated platform and the simulation.

- libkqVyrBDu.so exports the functions of source/user/exports.txt and nothing else;
- the emulated platform and the simulation export only names that their exports.map lets
  out (C++ names in namespace kqvexilbdu), never a Win32 name;
- each of them imports versioned names of the system's libraries and names in namespace
  kqvexilbdu, nothing else: no Win32 name (win32Functions.inc) that an application could
  define and so take the library's calls, and no key digest from another library.

Usage: symbolTables.py NM SOURCE_DIR LIBRARY EMULATION SIMULATION
"""

import fnmatch
import re
import subprocess
import sys
from pathlib import Path

# Weak references that every shared object built by GCC carries, resolved or not.
TOOLCHAIN_WEAK = {"_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__gmon_start__",
                  "__cxa_finalize"}
OURS = re.compile(r"^((typeinfo|typeinfo name|vtable|TLS init function) for )?kqvexilbdu::")
# The library takes only the platform from the other two; its own code, the key digest
# among it, is linked into it whole.
PLATFORM = re.compile(r"^((typeinfo|typeinfo name|vtable) for )?kqvexilbdu::emu::")


def table(nm: str, library: Path, which: str) -> list[str]:
    output = subprocess.run([nm, "-D", "-C", f"--{which}-only", str(library)], check=True,
                            capture_output=True, text=True, timeout=60).stdout
    # "address type name" or "type name"; the name may hold spaces once demangled.
    return [re.split(r"\s+", line.strip(), maxsplit=2 if which == "defined" else 1)[-1]
            for line in output.splitlines() if line.strip()]


def allowed_exports(map_file: Path) -> list[str]:
    text = re.sub(r"/\*.*?\*/", "", map_file.read_text(), flags=re.S)
    global_part = text.split("global:", 1)[1].split("local:", 1)[0]
    patterns = re.findall(r"([^\s{};][^;{}]*?)\s*;", global_part.replace('extern "C++"', ""))
    return [pattern.replace("?", " ") for pattern in patterns]


def win32_names(source: Path) -> set[str]:
    declarations = re.sub(r"//.*", "", (source / "win32/emulated/api/win32Functions.inc")
                          .read_text())
    return set(re.findall(r"(?:^|\n)[A-Za-z_][\w ]*?(\w+)\(", declarations))


def check(nm: str, source: Path, library: Path, emulation: Path, simulation: Path) -> list[str]:
    problems = []
    win32 = win32_names(source)
    if len(win32) < 20:
        problems.append(f"only {len(win32)} Win32 names read from win32Functions.inc")
    exports = {line.strip() for line in (source / "source/user/exports.txt").read_text()
               .splitlines() if re.fullmatch(r"[A-Za-z_]\w*", line.strip())}
    library_exports = set(table(nm, library, "defined"))
    if library_exports != exports:
        problems.append(f"{library.name} exports {sorted(library_exports ^ exports)} "
                        "beyond or short of exports.txt")
    for shared, map_file in ((emulation, source / "win32/emulated/exports.map"),
                             (simulation, source / "sim/exports.map")):
        patterns = allowed_exports(map_file)
        for name in table(nm, shared, "defined"):
            if name in win32 or not any(fnmatch.fnmatchcase(name, p) for p in patterns):
                problems.append(f"{shared.name} exports {name!r}, which {map_file.name} "
                                "does not let out")
    for shared in (library, emulation, simulation):
        for name in table(nm, shared, "undefined"):
            if "@" in name or name in TOOLCHAIN_WEAK:
                continue
            if not OURS.match(name):
                problems.append(f"{shared.name} imports {name!r}: any library or the "
                                "application could define it")
            elif shared == library and not PLATFORM.match(name):
                problems.append(f"{shared.name} imports {name!r}, which is its own code")
    return problems


def main() -> int:
    nm, source, library, emulation, simulation = sys.argv[1:6]
    problems = check(nm, Path(source), Path(library), Path(emulation), Path(simulation))
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print("symbol tables: the library, the emulated platform and the simulation export "
              "and import only what they should")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
