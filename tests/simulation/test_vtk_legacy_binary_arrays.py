"""Binary legacy VTK arrays handed to the dataset builder without a text round trip: values
that end lines of the text form or the file itself, values whose text is unusual, sections
whose counts the two forms read differently, counts that overflow and files cut inside an
array. The expected pages are those of the same mesh as text; the expected errors are those
the reader gave when it rewrote the arrays as text."""

import re
import struct

import pytest

from cad.cad_helpers import convert

HEADER = "# vtk DataFile Version 4.2\nm\n{}\nDATASET UNSTRUCTURED_GRID\n"
TRIANGLE = [0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0]


def be(fmt, values):
    return struct.pack(">" + fmt * len(values), *values)


def binary(*parts):
    """A binary file from header lines (str) and big-endian payloads (bytes), each payload
    followed by a line feed unless it ends the file."""
    out = bytearray(HEADER.format("BINARY").encode())
    for k, part in enumerate(parts):
        if isinstance(part, str):
            out += part.encode() + b"\n"
        else:
            out += part + (b"\n" if k + 1 < len(parts) else b"")
    return bytes(out)


def text(*parts):
    """The same file in ASCII: each payload as (values, 'real' or 'int')."""
    out = HEADER.format("ASCII")
    for part in parts:
        if isinstance(part, str):
            out += part + "\n"
        else:
            values, kind = part
            shown = [repr(float(v)) if kind == "real" else str(int(v)) for v in values]
            out += "\n".join(" ".join(shown[i:i + 16]) for i in range(0, len(shown), 16)) + "\n"
    return out.encode()


def body(svg):
    return re.sub(r"<title>.*?</title>", "", svg)


def outcome(tmp_path, name, data):
    try:
        report, pages = convert(tmp_path, name, data)
    except Exception as error:  # the message is the outcome
        return str(error)
    return report["warnings"], [body(p) for p in pages]


def points_of(n):
    return [c for i in range(n) for c in (i * 0.5, (i % 3) * 0.25, 0.0)]


def cells_part(n_points):
    ids = [v for k in range(n_points - 2) for v in (3, k, k + 1, k + 2)]
    return [f"CELLS {n_points - 2} {len(ids)}", ids, f"CELL_TYPES {n_points - 2}", [5] * (n_points - 2)]


def both(parts):
    """(binary, text) of a list whose payloads are (values, format char)."""
    bin_parts, text_parts = [], []
    for p in parts:
        if isinstance(p, str):
            bin_parts.append(p)
            text_parts.append(p)
        else:
            values, f = p
            bin_parts.append(be(f, values))
            text_parts.append((values, "real" if f in "fd" else "int"))
    return binary(*bin_parts), text(*text_parts)


def scalar_mesh(n, values, fmt="d"):
    cells = cells_part(n)
    return [f"POINTS {n} double", (points_of(n), "d"), cells[0], (cells[1], "i"), cells[2], (cells[3], "i"),
            f"POINT_DATA {n}", "SCALARS s double", "LOOKUP_TABLE default", (values, fmt)]


@pytest.mark.parametrize("n", [15, 16, 17, 32, 33])
def test_arrays_ending_at_or_inside_a_line_of_sixteen(tmp_path, n):
    data, ascii = both(scalar_mesh(n, [k * -0.1 for k in range(n)]))
    assert outcome(tmp_path, "b.vtk", data) == outcome(tmp_path, "t.vtk", ascii)


def test_unusual_real_texts_read_back_as_the_same_values(tmp_path):
    # negative zero, the smallest subnormal, the smallest normal, a huge value, a float32
    values = [-0.0, 5e-324, 2.2250738585072014e-308, 1e300, struct.unpack(">f", struct.pack(">f", 0.1))[0]]
    data, ascii = both(scalar_mesh(5, values))
    result = outcome(tmp_path, "b.vtk", data)
    assert result == outcome(tmp_path, "t.vtk", ascii) and isinstance(result, tuple)


def test_last_array_ends_the_file_without_a_line_feed(tmp_path):
    cells = cells_part(4)
    data = binary("POINTS 4 float", be("f", points_of(4)), cells[0], be("i", cells[1]), cells[2], be("i", cells[3]))
    assert data.endswith(be("i", [5]))
    _, ascii = both(["POINTS 4 float", (points_of(4), "f"), cells[0], (cells[1], "i"), cells[2], (cells[3], "i")])
    assert outcome(tmp_path, "b.vtk", data) == outcome(tmp_path, "t.vtk", ascii)


def test_top_unsigned_index_is_outside_points(tmp_path):
    data = binary("POINTS 3 float", be("f", TRIANGLE), "CELLS 2 3", "OFFSETS vtktypeuint64", be("Q", [0, 3]),
                  "CONNECTIVITY vtktypeuint64", be("Q", [0, 1, 2**64 - 1]), "CELL_TYPES 1", be("i", [5]))
    assert outcome(tmp_path, "b.vtk", data) == \
        "invalid input: VTK legacy cell 0 references a point outside POINTS"


def tri_parts():
    return ["POINTS 3 float", be("f", TRIANGLE), "CELLS 1 4", be("i", [3, 0, 1, 2]), "CELL_TYPES 1", be("i", [5])]


@pytest.mark.parametrize("data, message", [
    # cut inside the point coordinates, the connectivity and the cell types
    (binary("POINTS 3 float", be("f", TRIANGLE)[:17]), "invalid input: VTK legacy point coordinates data is truncated"),
    (binary("POINTS 3 float", be("f", TRIANGLE), "CELLS 1 4", be("i", [3, 0, 1, 2])[:15]),
     "invalid input: VTK legacy CELLS data is truncated"),
    (binary(*tri_parts()[:5], b"\x00\x00\x00"), "invalid input: VTK legacy CELL_TYPES data is truncated"),
    # a negative index as the very last word of the file
    (binary(*tri_parts()[:5], be("i", [-5])), "invalid input: invalid VTK legacy CELL_TYPES index"),
    (binary("POINTS 3 float", be("f", TRIANGLE), "CELLS 1 4", be("i", [3, 0, 1, -1])),
     "invalid input: invalid VTK legacy CELLS index"),
    # a non-finite coordinate in the last value
    (binary("POINTS 3 float", be("f", TRIANGLE[:-1] + [float("inf")])),
     "invalid input: VTK legacy point coordinates contains a non-finite value"),
    # counts that overflow or pass the caps
    (binary("POINTS 18446744073709551616 float"), "invalid input: invalid VTK legacy point count '18446744073709551616'"),
    (binary("POINTS 1000001 float"), "safety limit exceeded: VTK legacy point count exceeds 1000000"),
    (binary("POINTS 3 float", be("f", TRIANGLE), "CELLS 1 18446744073709551615"),
     "safety limit exceeded: VTK legacy cell/connectivity count exceeds the mesh limit"),
    (binary(*tri_parts(), "POINT_DATA 1000000", "SCALARS s float 64", "LOOKUP_TABLE default"),
     "safety limit exceeded: VTK legacy scalar array exceeds the per-array value limit"),
    (binary(*tri_parts(), "LOOKUP_TABLE t 18446744073709551615"),
     "safety limit exceeded: VTK lookup table value count overflowed"),
    (binary(*tri_parts(), "CELL_DATA 1", "FIELD f 1", "a 64 288230376151711744 float"),
     "safety limit exceeded: VTK FIELD value count overflowed"),
    # a lower-case keyword: the binary walk takes the section, the dataset rules do not
    (binary("points 3 float", be("f", TRIANGLE), *tri_parts()[2:]), "invalid input: VTK legacy dataset is missing POINTS"),
    # POINT_DATA and a lower-case cell_data: the scalars are one value short, or one line long
    (binary(*tri_parts(), "POINT_DATA 3", "cell_data 1", "SCALARS s float", "LOOKUP_TABLE default", be("f", [7.5])),
     "invalid input: VTK legacy SCALARS values is truncated"),
    (binary("POINTS 20 float", be("f", [v * 0.1 for v in range(60)]), *tri_parts()[2:], "CELL_DATA 1", "point_data 20",
            "SCALARS s float", "LOOKUP_TABLE default", be("f", [v * 0.5 for v in range(20)])),
     "invalid input: VTK legacy SCALARS values contains too many values"),
    # a point type the dataset rules refuse after the binary walk decoded it
    (binary("POINTS 3 int", be("i", [0, 0, 0, 1, 0, 0, 0, 1, 0]), *tri_parts()[2:]),
     "unsupported input: VTK legacy point type 'int' is unsupported"),
])
def test_binary_array_faults(tmp_path, data, message):
    assert outcome(tmp_path, "b.vtk", data) == message
