#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the include graph of the source folders against their layer order.

Usage: check-layers.py ROOT LAYER...   (lowest layer first)

A file may include headers of its own folder and of the folders listed before
it, never of a folder listed after it. A LAYER may name several folders
joined by "|": they stand side by side and include none of each other. A source file and its header count as
one unit, and no units may include each other, directly or round a longer
loop. Every fault is printed on a line of its own; the exit status is 1 when
there is one.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".hpp", ".cpp")


def read_includes(root, layers):
    """Maps each unit (path without extension) to the units it includes."""
    graph = {}
    for layer in layers:
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            unit = path.relative_to(root).with_suffix("").as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            targets = graph.setdefault(unit, set())
            for name in INCLUDE.findall(text):
                target = Path(name).with_suffix("").as_posix()
                if target != unit and target.split("/")[0] in layers:
                    targets.add(target)
    return graph


def back_arrows(graph, rank):
    for unit, targets in sorted(graph.items()):
        for target in sorted(targets):
            here, there = unit.split("/")[0], target.split("/")[0]
            if rank[there] > rank[here]:
                yield f"{unit} includes {target}: {here}/ lies below {there}/"
            elif rank[there] == rank[here] and there != here:
                yield f"{unit} includes {target}: {here}/ and {there}/ stand side by side"


def circles(graph):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in sorted(graph.get(unit, ())):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    for component in found:
        yield "circle: " + " <-> ".join(component)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, groups = Path(argv[1]), argv[2:]
    rank = {folder: index for index, group in enumerate(groups) for folder in group.split("|")}
    layers = list(rank)
    graph = read_includes(root, layers)
    faults = list(back_arrows(graph, rank)) + list(circles(graph))
    for fault in faults:
        print(fault)
    print(f"{len(graph)} units in {len(groups)} layers ({' < '.join(groups)}): "
          f"{len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
