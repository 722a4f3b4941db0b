"""VTK XML arrays of a mebibyte and more, as meshio and VTK write them (zlib blocks of 32 KiB):
their blocks are inflated on several threads. The page is the page of the same file written
uncompressed, and a fault gives the message of the first faulty block in the file, in an
array the page draws and in one it leaves out, however many blocks are faulty and wherever
they lie."""

import base64
import struct
import zlib

import pytest

from cad.cad_helpers import convert
from simulation import sim_builder as sb

# A row of N cubes of 5 tetrahedra each: 4 (N + 1) points, 5 N cells. Its connectivity is
# 140,000 Int64 values (1.1 MB, 35 blocks); the 9-component point array "t", which the page
# does not draw, is 2 MB (62 blocks). Points and offsets stay below a mebibyte.
N = 7000
BLOCK = 32768


def pid(i, j, k):
    return i + (N + 1) * (j + 2 * k)


def arrays():
    points = [c for k in range(2) for j in range(2) for i in range(N + 1) for c in (i, j, k * 1.5)]
    conn = []
    for i in range(N):
        a, b, c, d = pid(i, 0, 0), pid(i + 1, 0, 0), pid(i, 1, 0), pid(i + 1, 1, 0)
        e, f, g, h = pid(i, 0, 1), pid(i + 1, 0, 1), pid(i, 1, 1), pid(i + 1, 1, 1)
        conn += [a, b, d, f, a, d, c, g, a, f, e, g, d, f, g, h, a, d, f, g]
    cells = 5 * N
    count = 4 * (N + 1)
    return [("PointData", "t", ' NumberOfComponents="9"', "d", [(n * 7 + c) % 11 * 0.5 for n in range(count)
                                                                 for c in range(9)]),
            ("Points", "Points", ' NumberOfComponents="3"', "d", points),
            ("Cells", "connectivity", "", "q", conn),
            ("Cells", "offsets", "", "q", [4 * (c + 1) for c in range(cells)]),
            ("Cells", "types", "", "B", [10] * cells)]


TYPES = {"d": "Float64", "q": "Int64", "B": "UInt8"}


def vtu(layout, compress=True, edit=None):
    """The mesh as a VTU file; `edit(name, raw_blocks, packed_blocks)` may change the zlib
    blocks of an array (the header then lists their sizes)."""
    head = ('<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" header_type="UInt32"'
            + (' compressor="vtkZLibDataCompressor"' if compress else "") + ">\n<UnstructuredGrid>\n")
    body = f'<Piece NumberOfPoints="{4 * (N + 1)}" NumberOfCells="{5 * N}">\n'
    appended = bytearray()
    groups = {}
    for container, name, attrs, code, values in arrays():
        data = struct.pack(f"<{len(values)}{code}", *values)
        if compress:
            raw = [data[i:i + BLOCK] for i in range(0, len(data), BLOCK)]
            packed = [zlib.compress(r, 6) for r in raw]
            if edit is not None:
                packed = edit(name, raw, packed)
            last = len(raw[-1]) if len(raw[-1]) != BLOCK else 0
            header = struct.pack(f"<{3 + len(packed)}I", len(raw), BLOCK, last, *map(len, packed))
            data = b"".join(packed)
        else:
            header = struct.pack("<I", len(data))
        tag = f'<DataArray type="{TYPES[code]}" Name="{name}"{attrs}'
        if layout == "raw":
            groups.setdefault(container, []).append(f'{tag} format="appended" offset="{len(appended)}"/>')
            appended += header + data
        elif layout == "appended":
            groups.setdefault(container, []).append(f'{tag} format="appended" offset="{len(appended)}"/>')
            appended += base64.b64encode(header) + base64.b64encode(data)
        else:
            text = (base64.b64encode(header) + base64.b64encode(data)).decode()
            groups.setdefault(container, []).append(f'{tag} format="binary">\n{text}\n</DataArray>')
    for container in ("PointData", "Points", "Cells"):
        body += f"<{container}>\n" + "\n".join(groups[container]) + f"\n</{container}>\n"
    return sb.close_vtu(head + body, layout, appended)


LAYOUTS = ["two-runs", "appended", "raw"]


@pytest.mark.parametrize("layout", LAYOUTS)
def test_large_arrays_draw_the_uncompressed_page(tmp_path, layout):
    _, plain = convert(tmp_path, "plain.vtu", vtu(layout, compress=False))
    _, packed = convert(tmp_path, "packed.vtu", vtu(layout))
    assert packed == plain


def flip(at):
    return lambda raw, packed: packed[:at] + bytes([packed[at] ^ 0x5A]) + packed[at + 1:]


# Faults of one block: (what, change of (raw, packed) of the block, message of the block).
HEADER = ("zlib header", flip(0), "I/O error: incorrect header check")
CHECK = ("check", lambda raw, packed: flip(len(packed) - 1)(raw, packed), "I/O error: incorrect data check")
CUT = ("cut", lambda raw, packed: packed[:-5], "I/O error: unexpected end of zlib stream")
SHORTER = ("shorter", lambda raw, packed: zlib.compress(raw[:-1]),
           "invalid input: VTK XML zlib block {i} decoded to 32767 bytes; expected 32768")
LONGER = ("longer", lambda raw, packed: zlib.compress(raw + b"\0"),
          "invalid input: VTK XML zlib block {i} decoded to 32769 bytes; expected 32768")


def faults(spots):
    """An edit that changes block i of array `name` as `change` for each (name, i, change)."""
    def edit(name, raw, packed):
        packed = list(packed)
        for target, i, (_, change, _) in spots:
            if target == name:
                packed[i] = change(raw[i], packed[i])
        return packed
    return edit


CASES = [
    # One faulty block, early, in the middle and last but one, drawn and left out.
    *[([(name, i, fault)], name, i, fault) for name in ("connectivity", "t")
      for i, fault in ((0, HEADER), (9, CHECK), (17, CUT), (33, SHORTER), (20, LONGER))],
    # Several: the first in the file is reported, whichever kind each is.
    ([("connectivity", 30, HEADER), ("connectivity", 3, CHECK)], "connectivity", 3, CHECK),
    ([("connectivity", 3, LONGER), ("connectivity", 4, HEADER), ("connectivity", 34, CUT)], "connectivity", 3,
     LONGER),
    ([("t", 60, CHECK)] + [("t", i, SHORTER) for i in range(40, 50)], "t", 40, SHORTER),
    # An array earlier in the file comes first.
    ([("connectivity", 1, HEADER), ("t", 55, CHECK)], "t", 55, CHECK),
]


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("spots, name, i, fault", CASES,
                         ids=["+".join(f"{s[0]}{s[1]}{s[2][0]}" for s in c[0]) for c in CASES])
def test_the_first_faulty_block_gives_the_message(tmp_path, layout, spots, name, i, fault):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "m.vtu", vtu(layout, edit=faults(spots)))
    assert str(info.value) == fault[2].format(i=i)
