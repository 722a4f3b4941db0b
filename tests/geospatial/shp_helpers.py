"""Shapefile and dBASE fixtures built in the tests: SHP records, the SHX index that matches
them, and dBASE tables."""

import struct


def point_content(x, y, shape_type=1, extra=b""):
    return struct.pack("<i2d", shape_type, x, y) + extra


def poly_content(parts, shape_type=5, zm=b""):
    """Content of a poly record from a list of parts, each a list of (x, y)."""
    points = [p for part in parts for p in part]
    indexes, at = [], 0
    for part in parts:
        indexes.append(at)
        at += len(part)
    body = struct.pack("<i4d2i", shape_type, 0, 0, 0, 0, len(parts), len(points))
    body += struct.pack("<%di" % len(indexes), *indexes)
    body += b"".join(struct.pack("<2d", x, y) for x, y in points)
    return body + zm


def multipoint_content(points, shape_type=8, zm=b""):
    body = struct.pack("<i4di", shape_type, 0, 0, 0, 0, len(points))
    return body + b"".join(struct.pack("<2d", x, y) for x, y in points) + zm


def shp(shape_type, contents, numbers=None):
    """(SHP bytes, SHX bytes) holding the record contents in order."""
    records, index, offset = b"", b"", 100
    for i, content in enumerate(contents):
        number = numbers[i] if numbers else i + 1
        records += struct.pack(">2i", number, len(content) // 2) + content
        index += struct.pack(">2i", offset // 2, len(content) // 2)
        offset += 8 + len(content)

    def header(length):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length // 2) + struct.pack("<2i8d", 1000, shape_type, *([0.0] * 8))

    return header(100 + len(records)) + records, header(100 + len(index)) + index


def square(x0, y0, size, clockwise=True):
    ring = [(x0, y0), (x0, y0 + size), (x0 + size, y0 + size), (x0 + size, y0), (x0, y0)]
    return ring if clockwise else ring[::-1]


def dbf(fields, records, version=0x03, ldid=0x57, deleted=(), eof=True):
    """A dBASE table: fields are (name, type, width), records lists of byte values."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(width for _, _, width in fields)
    head = struct.pack("<B3BIHH2xBB13xB2x", version, 124, 1, 1, len(records), header_len, record_len, 0, 0, ldid)
    for name, kind, width in fields:
        head += name.encode("ascii").ljust(11, b"\0") + kind.encode("latin-1") + b"\0" * 4 + bytes([width, 0]) + b"\0" * 14
    head += b"\r"
    body = b""
    for i, values in enumerate(records):
        body += b"*" if i in deleted else b" "
        for (name, kind, width), value in zip(fields, values):
            body += value.ljust(width, b" ")[:width]
    return head + body + (b"\x1a" if eof else b"")
