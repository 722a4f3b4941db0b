#!/usr/bin/env python3
"""Checks that every quoted include of src/ and bindings/ points down the layers of
scripts/layers.txt: into the same folder, a lower layer, or a family the including family
"uses"; never into another folder's internal header, never up.

Usage: scripts/check-layers.py [--root DIR] [--table FILE]

Prints one line per fault ("FILE:LINE: ..."), then a summary, and exits 1 when there is a
fault: an include that points up or sideways, one into another folder's internal.hpp or
*_internal.hpp, a folder of src/ the table does not name, or a cycle among the uses lines.
An include is resolved as the compiler resolves it: beside the including file first, then
under src/ and bindings/python. Includes that resolve to no file of the tree (system
headers spelled with quotes, generated files) are not checked.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inc", ".def")
INCLUDE_ROOTS = ("src", "bindings/python")


class Table:
    def __init__(self):
        self.rank = {}  # folder -> layer index
        self.layer_name = []  # layer index -> name
        self.uses = {}  # folder -> set of folders
        self.faults = []


def read_table(path):
    table = Table()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            head, _, rest = line.partition(":")
            words = head.split()
            folders = rest.split()
            where = f"{path}:{number}"
            if len(words) != 2 or words[0] not in ("layer", "uses") or not folders:
                table.faults.append(f"{where}: not a 'layer NAME: FOLDER...' or 'uses A: B...' line")
                continue
            if words[0] == "layer":
                index = len(table.layer_name)
                table.layer_name.append(words[1])
                for folder in folders:
                    if folder in table.rank:
                        table.faults.append(f"{where}: folder {folder} is named in two layers")
                    table.rank[folder] = index
            else:
                table.uses.setdefault(words[1], set()).update(folders)
    for user, used in table.uses.items():
        for folder in [user, *used]:
            if folder not in table.rank:
                table.faults.append(f"{path}: uses line names {folder}, which no layer holds")
        for folder in used:
            if folder in table.rank and user in table.rank and table.rank[folder] != table.rank[user]:
                table.faults.append(f"{path}: uses {user}: {folder} crosses layers (a lower layer needs no uses line)")
    cycle = find_cycle(table.uses)
    if cycle:
        table.faults.append(f"{path}: the uses lines form a cycle: {' -> '.join(cycle)}")
    return table


def find_cycle(uses):
    """A cycle of the uses graph as a list of folders, or None."""
    state = {}  # folder -> 1 on the path, 2 done
    for start in sorted(uses):
        if state.get(start):
            continue
        path = [start]
        stack = [iter(sorted(uses.get(start, ())))]
        state[start] = 1
        while stack:
            nxt = next(stack[-1], None)
            if nxt is None:
                state[path.pop()] = 2
                stack.pop()
                continue
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if not state.get(nxt):
                state[nxt] = 1
                path.append(nxt)
                stack.append(iter(sorted(uses.get(nxt, ()))))
    return None


def folder_of(rel):
    """The table's folder of a file path relative to the root, or None."""
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    if parts[:2] == ["bindings", "python"]:
        return "driver" if len(parts) > 3 and parts[2] == "driver" else "bindings"
    return None


def resolve(root, including, spelled):
    here = os.path.normpath(os.path.join(os.path.dirname(including), spelled))
    if os.path.isfile(os.path.join(root, here)):
        return here
    for include_root in INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(include_root, spelled))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def is_internal_header(rel):
    name = os.path.basename(rel)
    return name == "internal.hpp" or name.endswith("_internal.hpp")


def source_files(root):
    for top in ("src", "bindings"):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root)


def check(root, table):
    faults = list(table.faults)
    src = os.path.join(root, "src")
    if os.path.isdir(src):
        for name in sorted(os.listdir(src)):
            if os.path.isdir(os.path.join(src, name)) and name not in table.rank:
                faults.append(f"src/{name}: a folder that no layer of the table holds")
    includes = files = 0
    for rel in source_files(root):
        files += 1
        own = folder_of(rel)
        if own is None or own not in table.rank:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, rel, match.group(1))
                if target is None:
                    continue
                includes += 1
                other = folder_of(target)
                if other is None or other == own or other not in table.rank:
                    continue
                where = f"{rel}:{number}"
                if is_internal_header(target):
                    faults.append(f"{where}: includes {target}, the internal header of {other}")
                    continue
                mine, theirs = table.rank[own], table.rank[other]
                if theirs < mine:
                    continue
                if theirs == mine and other in table.uses.get(own, ()):
                    continue
                if theirs > mine:
                    faults.append(f"{where}: includes {target}: {own} ({table.layer_name[mine]}) "
                                  f"points up into {other} ({table.layer_name[theirs]})")
                else:
                    faults.append(f"{where}: includes {target}: {own} may not use {other} "
                                  f"(no 'uses {own}: {other}' line in the layer table)")
    return faults, includes, files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the tree to check")
    parser.add_argument("--table", help="the layer table (default: ROOT/scripts/layers.txt)")
    args = parser.parse_args()
    table_path = args.table or os.path.join(args.root, "scripts", "layers.txt")
    table = read_table(table_path)
    faults, includes, files = check(args.root, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering check: {len(faults)} faults in {includes} includes of {files} files")
        return 1
    print(f"layering check: {includes} includes of {files} files point down the {len(table.layer_name)} layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
