#!/usr/bin/env python3
"""Fails when an exe imports a function that Windows 7 SP1 lacks, or asks for
a subsystem version above 6.1 (Windows 7): either stops Windows 7 from
starting it. Usage: windows7_imports_test.py EXE [OBJDUMP]"""
import pathlib
import re
import subprocess
import sys

REFUSED_MODULE = re.compile(r"^(api-ms-win-|ext-ms-win-|shcore\.dll$)", re.IGNORECASE)


def refused_functions():
    table = pathlib.Path(__file__).with_name("newer_than_windows7.txt")
    refused = {}
    for line in table.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        module, function, since = line.split(None, 2)
        refused[function] = f"{module} {function}: {since}"
    return refused


def read_headers(exe, objdump):
    """(subsystem version, [(module, function)]) from objdump's private headers."""
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True,
                          text=True).stdout
    major = int(re.search(r"^MajorSubsystemVersion\s+(\d+)", text, re.M).group(1))
    minor = int(re.search(r"^MinorSubsystemVersion\s+(\d+)", text, re.M).group(1))
    imports, module = [], None
    for line in text.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            module = named.group(1)
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+(\d+)\s+(\S+)$", line)
        if module and entry:
            imports.append((module, entry.group(2)))
    return (major, minor), imports


def main():
    exe = sys.argv[1]
    objdump = sys.argv[2] if len(sys.argv) > 2 else "i686-w64-mingw32-objdump"
    version, imports = read_headers(exe, objdump)
    if not imports:
        print(f"{exe}: no imports found; is it a Windows exe?")
        return 1
    refused = refused_functions()
    problems = [f"imports {refused[f]}" for m, f in imports if f in refused]
    problems += [f"imports {f} from {m}, a module Windows 7 lacks" for m, f in imports
                 if REFUSED_MODULE.match(m)]
    if version > (6, 1):
        problems.append(f"subsystem version {version[0]}.{version[1]} is above Windows 7's 6.1")
    for problem in problems:
        print(f"{exe}: {problem}")
    print(f"{len(imports)} imports checked, {len(problems)} refused")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
