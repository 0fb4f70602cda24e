"""Fails when the built library holds a fused multiply-add instruction.

Every floating-point operation of the library rounds on its own (the rule
beside the compile options in CMakeLists.txt), so no FMA3 or FMA4 instruction
(vfmadd*, vfmsub*, vfnmadd*, vfnmsub*, vfmaddsub*, vfmsubadd*) may appear in
it, run-time dispatched clones included. Usage: fused_instructions.py OBJDUMP
LIBRARY...
"""
import re
import subprocess
import sys

FUSED = re.compile(r"\s(v?fn?m(?:add|sub)(?:sub|add)?(?:\d{3})?[ps][sd])\s")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def main() -> int:
    objdump, libraries = sys.argv[1], sys.argv[2:]
    found = {}
    for library in libraries:
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", library], check=True,
                                 capture_output=True, text=True).stdout
        function = "?"
        for line in listing.splitlines():
            if m := FUNCTION.match(line):
                function = m.group(1)
            elif m := FUSED.search(line):
                found.setdefault(function, set()).add(m.group(1))
    for function, instructions in sorted(found.items()):
        print(f"{function}: {' '.join(sorted(instructions))}")
    print(f"{len(found)} function(s) with fused multiply-add instructions")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
