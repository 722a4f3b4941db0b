"""Single-file NIfTI-1 images built from their 348-byte header for the NIfTI tests and fuzz seeds."""

import struct

_TYPES = {2: "B", 256: "b", 4: "h", 512: "H", 8: "i", 768: "I", 16: "f", 64: "d"}


def nifti(values, dims, datatype=16, bitpix=None, big_endian=False, vox_offset=352.0, slope=1.0, inter=0.0,
          magic=b"n+1\0"):
    order = ">" if big_endian else "<"
    header = bytearray(352)
    struct.pack_into(order + "i", header, 0, 348)
    padded = (list(dims) + [1] * 5)[:5]
    struct.pack_into(order + "8h", header, 40, len(dims), *padded, 1, 1)
    size = struct.calcsize(_TYPES.get(datatype, "B"))
    struct.pack_into(order + "HH", header, 70, datatype, bitpix if bitpix is not None else 8 * size)
    struct.pack_into(order + "fff", header, 108, vox_offset, slope, inter)
    header[344:348] = magic
    data = b"".join(struct.pack(order + _TYPES.get(datatype, "B"), v) for v in values)
    pad = int(vox_offset) - 352 if 352 < vox_offset < 1 << 20 else 0
    return bytes(header) + b"\0" * pad + data


def nifti2(values, dims, datatype=4, big_endian=False, vox_offset=544, slope=1.0, inter=0.0, magic=b"n+2\0\r\n\x1a\n"):
    """A single-file NIfTI-2 image: the 540-byte header (64-bit dims and offset, double
    scaling), its 4-byte extension flag, then the voxels."""
    order = ">" if big_endian else "<"
    header = bytearray(544)
    struct.pack_into(order + "i", header, 0, 540)
    header[4:12] = magic
    size = struct.calcsize(_TYPES[datatype])
    struct.pack_into(order + "hh", header, 12, datatype, 8 * size)
    padded = (list(dims) + [1] * 7)[:7]
    struct.pack_into(order + "8q", header, 16, len(dims), *padded)
    struct.pack_into(order + "8d", header, 104, *([1.0] * 8))
    struct.pack_into(order + "qdd", header, 168, vox_offset, slope, inter)
    data = b"".join(struct.pack(order + _TYPES[datatype], v) for v in values)
    return bytes(header) + b"\0" * max(0, vox_offset - 544) + data
