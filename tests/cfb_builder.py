"""A small writer of OLE compound files for tests (version 3, 512-byte sectors).

A file is a tree of storages and streams under the root entry. Streams under 4096 bytes
live in the mini stream (64-byte mini sectors), larger ones in ordinary sectors. Each
storage's children are chained through their right siblings in the order the format
compares names (length first, then upper-cased), so the chain is also a valid search tree.
"""

import struct

SIGNATURE = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"

_END = 0xFFFFFFFE
_FREE = 0xFFFFFFFF
_FAT_SECT = 0xFFFFFFFD
_NONE = 0xFFFFFFFF
_MINI_CUTOFF = 4096
_SECTOR = 512
_MINI_SECTOR = 64

ROOT, STORAGE, STREAM = 5, 1, 2


class CompoundFile:
    def __init__(self):
        # Each node: [name, type, parent index, data]; node 0 is the root entry.
        self._nodes = [["Root Entry", ROOT, -1, b""]]

    def storage(self, name, parent=0):
        """Adds a storage under `parent` and returns its index."""
        self._nodes.append([name, STORAGE, parent, b""])
        return len(self._nodes) - 1

    def stream(self, name, data, parent=0):
        """Adds a stream of `data` (bytes) under `parent` and returns its index."""
        self._nodes.append([name, STREAM, parent, bytes(data)])
        return len(self._nodes) - 1

    def build(self):
        nodes = self._nodes
        n = len(nodes)

        def is_mini(node):
            return node[1] == STREAM and 0 < len(node[3]) < _MINI_CUTOFF

        def is_big(node):
            return node[1] == STREAM and len(node[3]) >= _MINI_CUTOFF

        # The mini stream and its allocation table.
        mini = bytearray()
        mini_start = [_END] * n
        mini_fat = []
        for i, node in enumerate(nodes):
            if not is_mini(node):
                continue
            first = len(mini) // _MINI_SECTOR
            count = (len(node[3]) + _MINI_SECTOR - 1) // _MINI_SECTOR
            mini_start[i] = first
            mini_fat += [first + k + 1 if k + 1 < count else _END for k in range(count)]
            mini += node[3]
            mini += b"\0" * ((first + count) * _MINI_SECTOR - len(mini))

        dir_sectors = (n + 3) // 4
        minifat_sectors = (len(mini_fat) + 127) // 128
        ministream_sectors = (len(mini) + _SECTOR - 1) // _SECTOR
        big_sectors = sum((len(node[3]) + _SECTOR - 1) // _SECTOR for node in nodes if is_big(node))
        fat_sectors = 1
        while True:
            total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors
            need = (total + 127) // 128
            if need <= fat_sectors:
                break
            fat_sectors = need
        if fat_sectors > 109:
            raise ValueError("this writer keeps the whole allocation table index in the header")
        total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors

        fat = [_FREE] * (fat_sectors * 128)
        next_sector = 0
        for _ in range(fat_sectors):
            fat[next_sector] = _FAT_SECT
            next_sector += 1

        def run(count):
            nonlocal next_sector
            first = next_sector
            for k in range(count):
                fat[next_sector] = next_sector + 1 if k + 1 < count else _END
                next_sector += 1
            return first if count else _END

        dir_first = run(dir_sectors)
        minifat_first = run(minifat_sectors)
        ministream_first = run(ministream_sectors)
        big_start = [_END] * n
        for i, node in enumerate(nodes):
            if is_big(node):
                big_start[i] = run((len(node[3]) + _SECTOR - 1) // _SECTOR)

        out = bytearray(_SECTOR + total * _SECTOR)

        def sector(s):
            return _SECTOR + s * _SECTOR

        header = bytearray(_SECTOR)
        header[0:8] = SIGNATURE
        struct.pack_into("<HHHHH", header, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
        struct.pack_into(
            "<IIIIIIII", header, 0x2C,
            fat_sectors, dir_first, 0, _MINI_CUTOFF,
            minifat_first if minifat_sectors else _END, minifat_sectors, _END, 0,
        )
        for i in range(109):
            struct.pack_into("<I", header, 0x4C + 4 * i, i if i < fat_sectors else _FREE)
        out[0:_SECTOR] = header

        struct.pack_into(f"<{len(fat)}I", out, sector(0), *fat)
        if minifat_sectors:
            table = mini_fat + [_FREE] * (minifat_sectors * 128 - len(mini_fat))
            struct.pack_into(f"<{len(table)}I", out, sector(minifat_first), *table)
            out[sector(ministream_first):sector(ministream_first) + len(mini)] = mini
        for i, node in enumerate(nodes):
            if big_start[i] != _END:
                out[sector(big_start[i]):sector(big_start[i]) + len(node[3])] = node[3]

        # Children of each storage, in the format's name order, chained through right siblings.
        def order(i):
            name = nodes[i][0]
            return (len(name), name.upper())

        child = [_NONE] * n
        right = [_NONE] * n
        by_parent = {}
        for i in range(1, n):
            by_parent.setdefault(nodes[i][2], []).append(i)
        for parent, kids in by_parent.items():
            kids = sorted(kids, key=order)
            if kids:
                child[parent] = kids[0]
                for a, b in zip(kids, kids[1:]):
                    right[a] = b

        for i in range(dir_sectors * 4):
            at = sector(dir_first) + 128 * i
            if i >= n:
                struct.pack_into("<III", out, at + 0x44, _NONE, _NONE, _NONE)
                continue
            name, kind, _, data = nodes[i]
            units = name[:31].encode("utf-16-le")
            out[at:at + len(units)] = units
            struct.pack_into("<HBB", out, at + 0x40, len(units) + 2, kind, 1)  # black node
            struct.pack_into("<III", out, at + 0x44, _NONE, right[i], child[i])
            if kind == ROOT:
                start, size = (ministream_first if mini else _END), len(mini)
            elif kind == STREAM:
                start = big_start[i] if is_big(nodes[i]) else (mini_start[i] if data else _END)
                size = len(data)
            else:
                start, size = 0, 0
            struct.pack_into("<II", out, at + 0x74, start, size)
        return bytes(out)
