#!/usr/bin/env python3
"""Prints which module of src/ includes which, and every include cycle between modules.

A module is a folder directly under src/. An include "other/x.h" from a file in src/mod/
is an edge mod -> other. Exits 1 when the module graph has a cycle.
Usage: tools/include_matrix.py [REPO_ROOT] [--quiet]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)


def module_edges(src):
    modules = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    edges = {m: {} for m in modules}
    for mod in modules:
        for folder, _, files in os.walk(os.path.join(src, mod)):
            for name in files:
                if not name.endswith(('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    if target != mod and target in edges:
                        edges[mod].setdefault(target, []).append(os.path.relpath(path, src))
    return modules, edges


def elementary_cycles(modules, edges):
    """Every simple cycle, each reported once starting from its smallest module."""
    cycles = []
    order = {m: i for i, m in enumerate(modules)}

    def walk(start, node, path, seen):
        for nxt in sorted(edges[node]):
            if nxt == start:
                cycles.append(path + [start])
            elif order[nxt] > order[start] and nxt not in seen:
                seen.add(nxt)
                walk(start, nxt, path + [nxt], seen)
                seen.discard(nxt)

    for start in modules:
        walk(start, start, [start], {start})
    return cycles


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    quiet = '--quiet' in sys.argv
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    modules, edges = module_edges(os.path.join(root, 'src'))
    cycles = elementary_cycles(modules, edges)
    if not quiet:
        width = max(len(m) for m in modules)
        print('rows include columns (number of files)')
        print(' ' * width + ' ' + ' '.join(m[:4].rjust(4) for m in modules))
        for m in modules:
            cells = []
            for other in modules:
                count = len(edges[m].get(other, []))
                cells.append(('.' if m == other else (str(count) if count else '')).rjust(4))
            print(m.ljust(width) + ' ' + ' '.join(cells))
        print()
    for cycle in cycles:
        print('include cycle: ' + ' -> '.join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print('    %s -> %s: %s' % (a, b, ', '.join(sorted(set(edges[a][b]))[:6])))
    if not quiet:
        print('%d cycle(s)' % len(cycles))
    return 1 if cycles else 0


if __name__ == '__main__':
    sys.exit(main())
