"""MRC maps built from their 1024-byte header for the MRC tests and fuzz seeds."""

import struct

_TYPES = {0: "b", 1: "h", 2: "f", 6: "H"}


def mrc(values, nx, ny, nz, mode=2, big_endian=False, nsymbt=0, map_tag=b"MAP "):
    order = ">" if big_endian else "<"
    header = bytearray(1024)
    struct.pack_into(order + "4i", header, 0, nx, ny, nz, mode)
    struct.pack_into(order + "i", header, 92, nsymbt)
    header[208:212] = map_tag
    data = b"".join(struct.pack(order + _TYPES.get(mode, "f"), v) for v in values)
    return bytes(header) + b"\0" * max(nsymbt, 0) + data
