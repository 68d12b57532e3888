#!/usr/bin/env python3
"""Fails when an #include in src/ or sim/ runs upward through the module layers.

Layers, lowest first: platform < rig < iox < sources < logging < {diagram, tools, teaching,
scada} < app. Modules of one layer do not include each other. sim/ is used only by app,
tests and benchmarks; src/launcher shares no code with tessary.

usage: check_layers.py SOURCE_ROOT
"""

import pathlib
import re
import sys

RANK = {
    "platform": 0,
    "rig": 1,
    "iox": 2,
    "sources": 3,
    "logging": 4,
    "diagram": 5,
    "tools": 5,
    "teaching": 5,
    "scada": 5,
    "app": 6,
    "cli": 6,
}
SIM_USERS = {"app", "sim"}
ISOLATED = {"launcher"}  # includes nothing of tessary, and nothing includes it

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def module_of_file(root, path):
    parts = path.relative_to(root).parts
    return parts[1] if parts[0] == "src" else "sim"


def module_of_include(target):
    head = target.split("/", 1)[0]
    if "/" not in target:
        return None  # the module's own neighbour (same folder) or a generated header
    if head == "sim" or head in RANK or head in ISOLATED:
        return head
    return None


def violation(source, target):
    if target is None or target == source:
        return None
    if source in ISOLATED or target in ISOLATED:
        return "the launcher shares no code with tessary"
    if target == "sim":
        return None if source in SIM_USERS else "sim/ is for app, tests and benchmarks only"
    if source == "sim":
        return None if RANK[target] == 0 else "sim/ may use platform only"
    if source not in RANK:
        return f"{source} is not a known module"
    if RANK[target] > RANK[source]:
        return f"{target} is above {source}"
    if RANK[target] == RANK[source]:
        return f"{target} and {source} are in the same layer"
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for top in ("src", "sim"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            source = module_of_file(root, path)
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                why = violation(source, module_of_include(target))
                if why:
                    line = text.count("\n", 0, match.start(1)) + 1
                    faults.append(f"{path.relative_to(root)}:{line}: #include \"{target}\": {why}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
