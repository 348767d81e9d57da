#!/usr/bin/env python3
"""Checks a plug-in DLL's export and import tables with mingw's objdump.

  check-dll.py OBJDUMP DLL [--stdcall]

The DLL must export exactly the six plug-in entry points by their plain
names, and import only Windows system DLLs, OLEAUT32.dll among them (the
C and C++ runtimes are linked in). With --stdcall (32-bit x86), every entry
point must remove its own arguments: its returns are `ret $N` with N the
bytes of its arguments.
"""
import re
import subprocess
import sys

EXPORTS = {"OnLoad": 4, "OnUnload": 4, "Get": 8, "Set": 8, "Dispatch": 4, "DispatchSync": 8}
SYSTEM_DLLS = {
    "ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL", "OLEAUT32.DLL", "URLMON.DLL",
    "USER32.DLL", "VERSION.DLL", "WININET.DLL", "SHLWAPI.DLL", "WS2_32.DLL", "NTDLL.DLL",
    "CRYPT32.DLL", "SHELL32.DLL",
}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def exported_names(headers):
    part = headers.split("[Ordinal/Name Pointer] Table", 1)
    if len(part) < 2:
        return []
    names = []
    for line in part[1].splitlines()[1:]:
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s*$", line)
        if not m:
            break
        names.append(m.group(1))
    return names


def export_addresses(headers):
    """Export RVA of each name, from the address table and the ordinals."""
    base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", headers).group(1), 16)
    rvas = [int(m.group(1), 16) for m in re.finditer(r"\+base\[\s*\d+\]\s+([0-9a-fA-F]+) Export RVA", headers)]
    return base, rvas


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, dll = sys.argv[1], sys.argv[2]
    stdcall = "--stdcall" in sys.argv[3:]
    headers = run(objdump, "-p", dll)
    failures = []

    names = exported_names(headers)
    if sorted(names) != sorted(EXPORTS):
        failures.append(f"exports {names}, expected exactly {sorted(EXPORTS)}")

    imports = re.findall(r"DLL Name: (\S+)", headers)
    unexpected = [d for d in imports if d.upper() not in SYSTEM_DLLS]
    if unexpected:
        failures.append(f"imports non-system DLLs {unexpected} (runtime not linked statically?)")
    if "OLEAUT32.DLL" not in {d.upper() for d in imports}:
        failures.append(f"does not import OLEAUT32.dll (imports {imports})")

    if stdcall and not failures:
        # Disassemble each entry point up to its first return.
        base, rvas = export_addresses(headers)
        # The address table is in ordinal order; the name table is sorted by
        # name, and objdump prints names in that order with ordinals alike.
        ordinal_of = {}
        part = headers.split("[Ordinal/Name Pointer] Table", 1)[1]
        for line in part.splitlines()[1:]:
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)\s*$", line)
            if not m:
                break
            ordinal_of[m.group(2)] = int(m.group(1))
        for name, arg_bytes in EXPORTS.items():
            start = base + rvas[ordinal_of[name]]
            text = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
                       f"--stop-address={start + 4096:#x}", dll)
            rets = re.findall(r"\bret[lq]?\s*(\$0x[0-9a-f]+)?", text)
            first = rets[0] if rets else None
            if first is None:
                failures.append(f"{name}: no return found")
            elif first != f"$0x{arg_bytes:x}":
                failures.append(f"{name}: returns with 'ret {first or ''}', expected 'ret $0x{arg_bytes:x}'")

    for f in failures:
        print(f"{dll}: {f}", file=sys.stderr)
    if not failures:
        print(f"{dll}: exports {sorted(names)}; imports {imports}" + ("; ret $N checked" if stdcall else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
