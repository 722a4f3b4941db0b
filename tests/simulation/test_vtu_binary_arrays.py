"""VTK XML binary arrays in every layout a writer makes: inline Base64 as one run, as header
and data runs, or wrapped in lines; appended Base64 and raw appended bytes; UInt32 and
UInt64 headers; uncompressed, or zlib blocks of which the last is partial, full or the only
one; 32- and 64-bit numbers in either byte order. Each page is the page of the same mesh
written as ASCII. The faults (a corrupt stream, a wrong check, blocks that decode longer or
shorter than their header says, cut data, bad Base64), in an array the page draws and in one
it leaves out, keep the messages the reader gave when it decoded every array into a byte
buffer first."""

import base64
import re
import struct
import zlib

import pytest

from cad.cad_helpers import convert
from simulation import sim_builder as sb

# A row of 8 cubes of 5 tetrahedra each and 8 boundary triangles: 36 points, 48 cells.
N = 8
POINTS = [(i, j, k * 1.5) for k in range(2) for j in range(2) for i in range(N + 1)]


def pid(i, j, k):
    return i + (N + 1) * (j + 2 * k)


CELLS = []
for i in range(N):
    a, b, c, d = pid(i, 0, 0), pid(i + 1, 0, 0), pid(i, 1, 0), pid(i + 1, 1, 0)
    e, f, g, h = pid(i, 0, 1), pid(i + 1, 0, 1), pid(i, 1, 1), pid(i + 1, 1, 1)
    CELLS += [(10, t) for t in ([a, b, d, f], [a, d, c, g], [a, f, e, g], [d, f, g, h], [a, d, f, g])]
CELLS += [(5, [pid(i, 0, 0), pid(i + 1, 0, 0), pid(i, 1, 0)]) for i in range(N)]
POINT_SCALARS = [((3 * n) % 7) * 0.5 - 1 for n in range(len(POINTS))]
VECTORS = [c for n in range(len(POINTS)) for c in (n, -n, 2.0)]
CELL_SCALARS = [n * 0.25 for n in range(len(CELLS))]
STRUCT = {"Float64": "d", "Float32": "f", "Int64": "q", "Int32": "i", "UInt64": "Q", "UInt8": "B"}


def arrays(real, index):
    conn = [i for _, ids in CELLS for i in ids]
    offsets, end = [], 0
    for _, ids in CELLS:
        end += len(ids)
        offsets.append(end)
    return [("PointData", ' Name="p"', real, POINT_SCALARS), ("PointData", ' Name="vec" NumberOfComponents="3"',
                                                            real, VECTORS),
            ("CellData", ' Name="c"', real, CELL_SCALARS),
            ("Points", ' NumberOfComponents="3"', real, [c for p in POINTS for c in p]),
            ("Cells", ' Name="connectivity"', index, conn), ("Cells", ' Name="offsets"', index, offsets),
            ("Cells", ' Name="types"', "UInt8", [t for t, _ in CELLS])]


def blocks(data, block, order, wide):
    """The header and data of one binary array: uncompressed for block 0, else zlib blocks of
    `block` bytes (-1: one block of the whole array; 'exact': a quarter of the array)."""
    word = order + ("Q" if wide else "I")
    if block == 0:
        return struct.pack(word, len(data)), data
    size = {-1: max(len(data), 1), "exact": len(data) // 4}.get(block, block)
    parts = [data[i:i + size] for i in range(0, len(data), size)] or [b""]
    packed = [zlib.compress(p, 6) for p in parts]
    last = len(parts[-1]) if len(parts[-1]) != size else 0
    return struct.pack(order + str(3 + len(packed)) + word[1], len(parts), size, last, *map(len, packed)), \
        b"".join(packed)


def vtu(layout="ascii", wide=False, block=0, real="Float64", index="Int64", order="<", edit=None):
    """The mesh as a VTU file. `edit(name, header, data)` may change the header and data of
    the array named `name` (connectivity, vec, ...) and returns them."""
    head = (f'<VTKFile type="UnstructuredGrid" version="1.0" byte_order="{"BigEndian" if order == ">" else "LittleEndian"}"'
            f' header_type="{"UInt64" if wide else "UInt32"}"'
            + (' compressor="vtkZLibDataCompressor"' if block else "") + ">\n<UnstructuredGrid>\n")
    body = f'<Piece NumberOfPoints="{len(POINTS)}" NumberOfCells="{len(CELLS)}">\n'
    appended = bytearray()
    groups = {}
    for container, attrs, type_name, values in arrays(real, index):
        tag = f'<DataArray type="{type_name}"{attrs}'
        if layout == "ascii":
            text = " ".join(repr(float(v)) if type_name.startswith("Float") else str(v) for v in values)
            groups.setdefault(container, []).append(f'{tag} format="ascii">{text}</DataArray>')
            continue
        header, data = blocks(struct.pack(order + STRUCT[type_name] * len(values), *values), block, order, wide)
        if edit is not None:
            header, data = edit(re.search(r'Name="(\w+)"', attrs).group(1) if "Name" in attrs else "Points",
                                header, data)
        if layout == "raw":
            groups.setdefault(container, []).append(f'{tag} format="appended" offset="{len(appended)}"/>')
            appended += header + data
            continue
        text = base64.b64encode(header + data) if layout == "one-run" else \
            base64.b64encode(header) + base64.b64encode(data)
        if layout == "appended":
            groups.setdefault(container, []).append(f'{tag} format="appended" offset="{len(appended)}"/>')
            appended += text
            continue
        if layout == "wrapped":
            text = b"\n      ".join(text[i:i + 60] for i in range(0, len(text), 60))
        groups.setdefault(container, []).append(f'{tag} format="binary">\n      {text.decode()}\n</DataArray>')
    for container in ("PointData", "CellData", "Points", "Cells"):
        scalars = {"PointData": ' Scalars="p"', "CellData": ' Scalars="c"'}.get(container, "")
        body += f"<{container}{scalars}>\n" + "\n".join(groups[container]) + f"\n</{container}>\n"
    return sb.close_vtu(head + body, layout, appended)


def page(tmp_path, data, name="m.vtu"):
    report, pages = convert(tmp_path, name, data)
    return report["warnings"], pages[0]


def error_of(tmp_path, data, name="m.vtu"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, data)
    return str(info.value)


@pytest.mark.parametrize("layout", ["one-run", "two-runs", "wrapped", "appended", "raw"])
@pytest.mark.parametrize("wide", [False, True])
@pytest.mark.parametrize("block", [0, 100, "exact", -1])
@pytest.mark.parametrize("real, index, order", [("Float64", "Int64", "<"), ("Float32", "Int32", "<"),
                                                ("Float64", "UInt64", "<"), ("Float64", "Int64", ">"),
                                                ("Float32", "Int32", ">")])
def test_every_layout_draws_the_ascii_page(tmp_path, layout, wide, block, real, index, order):
    expected = page(tmp_path, vtu(real=real, index=index), "a.vtu")
    assert page(tmp_path, vtu(layout, wide, block, real, index, order)) == expected


def corrupt_at(where, target="connectivity", block_index=0):
    """An edit of one array's zlib data: a byte flipped at `where` in its first block (negative:
    from the end of that block)."""
    def edit(name, header, data):
        if name != target:
            return header, data
        data = bytearray(data)
        data[where % struct.unpack_from("<I", header, 12 + 4 * block_index)[0]] ^= 0x5A
        return header, bytes(data)
    return edit


def header_word(word, delta, target="connectivity"):
    """An edit of one word of an array's compression header (UInt32, little-endian)."""
    def edit(name, header, data):
        if name != target:
            return header, data
        values = list(struct.unpack(f"<{len(header) // 4}I", header))
        values[word] += delta
        return struct.pack(f"<{len(values)}I", *values), data
    return edit


def cut(keep, target="connectivity"):
    def edit(name, header, data):
        return (header, data[:keep]) if name == target else (header, data)
    return edit


FAULTS = [
    ("a data byte", dict(edit=corrupt_at(40)), "I/O error: invalid distance too far back"),
    ("the zlib header", dict(edit=corrupt_at(0)), "I/O error: incorrect header check"),
    ("the check of the first block", dict(edit=corrupt_at(-1)), "I/O error: incorrect data check"),
    ("the check of the last block", dict(edit=corrupt_at(-2, block_index=2)), "I/O error: incorrect data check"),
    ("the check of an array left out", dict(edit=corrupt_at(-3, "vec")), "I/O error: incorrect data check"),
    ("a data byte of an array left out", dict(edit=corrupt_at(6, "vec")),
     "invalid input: VTK XML zlib block 0 decoded to 101 bytes; expected 100"),
    ("a block decoding longer", dict(edit=header_word(1, -1)),
     "invalid input: VTK XML zlib block 0 decoded to 100 bytes; expected 99"),
    ("a block decoding shorter", dict(edit=header_word(1, 1)),
     "invalid input: VTK XML zlib block 0 decoded to 100 bytes; expected 101"),
    ("the last block decoding shorter", dict(edit=header_word(2, 1)),
     "invalid input: VTK XML zlib block 14 decoded to 72 bytes; expected 73"),
    ("a compressed size short by one", dict(edit=header_word(3, -1)), "I/O error: unexpected end of zlib stream"),
    ("a compressed size past the data", dict(edit=header_word(6, 1)),
     {"raw": "I/O error: incorrect header check", None: "invalid input: VTK XML compressed payload is truncated"}),
    ("cut data", dict(edit=cut(50)),
     {"appended": "invalid input: invalid base64 in VTK XML AppendedData: invalid Base64 byte 0x3D at offset 67",
      None: "invalid input: VTK XML compressed payload is truncated"}),
    ("a block size of 0", dict(edit=header_word(1, -100)), "invalid input: invalid VTK XML compression block dimensions"),
    ("blocks larger than their data can make", dict(edit=header_word(1, (1 << 23) - 100)),
     "invalid input: VTK XML zlib block 0 decoded to 100 bytes; expected 8388608"),
    ("blocks larger than their data can make, left out", dict(edit=header_word(1, (1 << 23) - 100, "vec")),
     "invalid input: VTK XML zlib block 0 decoded to 100 bytes; expected 8388608"),
]


@pytest.mark.parametrize("layout", ["two-runs", "appended", "raw"])
@pytest.mark.parametrize("what, options, message", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults_keep_their_messages(tmp_path, layout, what, options, message):
    if isinstance(message, dict):
        message = message.get(layout, message[None])
    assert error_of(tmp_path, vtu(layout, block=100, **options)) == message


def first_text(layout, change):
    """The file with the Base64 text of its first inline array changed by `change`."""
    data = vtu(layout, block=200)
    start = data.index(b'format="binary">') + len(b'format="binary">')
    end = data.index(b"</DataArray>", start)
    return data[:start] + change(data[start:end].strip()) + data[end:]


# The first array (p, 36 Float64 values) is two blocks: its header of 20 bytes is a run of
# 28 characters of its own, or the start of one run with the data.
@pytest.mark.parametrize("layout, change, message", [
    ("two-runs", lambda t: t[:5] + b"!" + t[6:], "invalid base64 in VTK XML DataArray: invalid Base64 byte 0x21 at offset 5"),
    ("two-runs", lambda t: t[:40] + b"!" + t[41:],
     "invalid base64 in VTK XML DataArray: invalid Base64 byte 0x21 at offset 12"),
    ("one-run", lambda t: t[:40] + b"!" + t[41:],
     "invalid base64 in VTK XML DataArray: invalid Base64 byte 0x21 at offset 40"),
    ("two-runs", lambda t: t + b"AAAA", "VTK XML inline binary DataArray contains trailing bytes"),
    ("one-run", lambda t: t + b"AAAA", "VTK XML inline binary DataArray contains trailing bytes"),
    ("two-runs", lambda t: t[:-6], "invalid base64 in VTK XML DataArray: Base64 length 90 is not a multiple of 4"),
    ("one-run", lambda t: t[:-6], "invalid base64 in VTK XML DataArray: Base64 length 118 is not a multiple of 4"),
    ("one-run", lambda t: t[:-8], "VTK XML compressed payload is truncated"),
    ("two-runs", lambda t: t[:20], "VTK XML binary array has a truncated header"),
])
def test_base64_faults_keep_their_messages(tmp_path, layout, change, message):
    assert error_of(tmp_path, first_text(layout, change)) == "invalid input: " + message


def value_edit(target, type_name, at, value):
    """An edit of one uncompressed array: value `at` replaced."""
    def edit(name, header, data):
        if name != target:
            return header, data
        data = bytearray(data)
        struct.pack_into("<" + STRUCT[type_name], data, at * struct.calcsize(STRUCT[type_name]), value)
        return header, bytes(data)
    return edit


# Values the reader refuses, in arrays read in place (64-bit) and converted (32-bit).
@pytest.mark.parametrize("real, index", [("Float64", "Int64"), ("Float32", "Int32")])
@pytest.mark.parametrize("target, kind, at, value, message", [
    ("connectivity", "index", 183, -1, "invalid binary VTK XML connectivity index"),
    ("offsets", "index", 0, -4, "invalid binary VTK XML offsets index"),
    ("Points", "real", 107, float("nan"), "binary VTK XML point coordinates contains a non-finite value"),
    ("Points", "real", 0, float("-inf"), "binary VTK XML point coordinates contains a non-finite value"),
    ("connectivity", "index", 183, 36, "VTK XML cell refers to point 36, but its Piece has 36 points"),
    ("p", "real", 35, float("nan"), "binary VTK XML point scalars contains a non-finite value"),
    ("c", "real", 0, float("inf"), "binary VTK XML cell scalars contains a non-finite value"),
])
def test_refused_values_keep_their_messages(tmp_path, real, index, target, kind, at, value, message):
    edit = value_edit(target, real if kind == "real" else index, at, value)
    assert error_of(tmp_path, vtu("two-runs", real=real, index=index, edit=edit)) == "invalid input: " + message
