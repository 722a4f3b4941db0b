"""Meshes of more than a million elements or cells are read and drawn (the drawn cells of
one colour joined into paths, above two million drawn cells an even sample, and past the
five million a reader keeps, an even sample kept while reading), in every Gmsh layout and
in VTK XML; the element and cell caps that bound memory still hold above that."""

import base64
import re
import struct
import zlib

import numpy as np
import pytest

from cad.cad_helpers import convert
from sim_builder import VTK_TO_GMSH

GRID = 807  # 807 x 807 squares, each cut in two: 1,302,498 triangles over 652,864 points


def triangle_grid(n=GRID):
    j, i = np.mgrid[0:n, 0:n]
    a = (j * (n + 1) + i).ravel()
    tri = np.empty((2 * n * n, 3), dtype=np.int64)
    tri[0::2] = np.stack([a, a + 1, a + n + 2], 1)
    tri[1::2] = np.stack([a, a + n + 2, a + n + 1], 1)
    y, x = np.mgrid[0:n + 1, 0:n + 1]
    points = np.column_stack([x.ravel(), y.ravel(), np.zeros(x.size)]).astype(np.float64)
    return points, tri


def cube_row_tetrahedra(cubes=58000):
    """Unit cubes in a row, each cut into six tetrahedra: 24 faces per cube."""
    x, y, z = np.meshgrid(np.arange(cubes + 1), (0, 1), (0, 1), indexing="ij")
    points = np.column_stack([x.ravel(), y.ravel(), z.ravel()]).astype(np.float64)
    c = np.arange(cubes)[:, None]
    v = [4 * (c + dx) + 2 * dy + dz for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
    a, b, c2, d, e, f, g, h = v
    tets = np.concatenate([np.hstack(t) for t in ((a, b, d, h), (a, d, c2, h), (a, c2, g, h), (a, g, e, h),
                                                  (a, e, f, h), (a, f, b, h))], 1)
    return points, tets.reshape(-1, 4)


def lines_of(rows):
    return "\n".join(" ".join(map(str, r)) for r in rows.tolist())


def gmsh_text(points, cells, vtk_type, version):
    gt, n, count = VTK_TO_GMSH[vtk_type], len(points), len(cells)
    elements = np.column_stack([np.arange(1, count + 1), cells + 1])
    if version == "2.2":
        nodes = np.column_stack([np.arange(1, n + 1), points.astype(np.int64)])
        head = np.column_stack([np.arange(1, count + 1), np.full(count, gt), np.full(count, 2), np.zeros(count, int),
                                np.ones(count, int)])
        text = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", str(n), lines_of(nodes), "$EndNodes",
                "$Elements", str(count), lines_of(np.column_stack([head, cells + 1])), "$EndElements"]
    else:
        text = ["$MeshFormat", "4.1 0 8", "$EndMeshFormat", "$Nodes", f"1 {n} 1 {n}", f"2 1 0 {n}",
                "\n".join(map(str, range(1, n + 1))), lines_of(points.astype(np.int64)), "$EndNodes",
                "$Elements", f"1 {count} 1 {count}", f"2 1 {gt} {count}", lines_of(elements), "$EndElements"]
    return ("\n".join(text) + "\n").encode()


def gmsh_binary(points, cells, vtk_type, version):
    gt, n, count = VTK_TO_GMSH[vtk_type], len(points), len(cells)
    head = f"$MeshFormat\n{version} 1 8\n".encode() + struct.pack("<i", 1) + b"\n$EndMeshFormat\n"
    if version == "2.2":
        nodes = np.zeros(n, dtype=[("tag", "<i4"), ("xyz", "<f8", 3)])
        nodes["tag"], nodes["xyz"] = np.arange(1, n + 1), points
        records = np.column_stack([np.arange(1, count + 1), np.zeros(count, int), np.ones(count, int), cells + 1])
        body = (f"$Nodes\n{n}\n".encode() + nodes.tobytes() + b"\n$EndNodes\n" + f"$Elements\n{count}\n".encode() +
                struct.pack("<3i", gt, count, 2) + records.astype("<i4").tobytes() + b"\n$EndElements\n")
    else:
        nodes = (struct.pack("<4Q", 1, n, 1, n) + struct.pack("<3iQ", 2, 1, 0, n) +
                 np.arange(1, n + 1, dtype="<u8").tobytes() + points.astype("<f8").tobytes())
        records = np.column_stack([np.arange(1, count + 1), cells + 1]).astype("<u8")
        elements = struct.pack("<4Q", 1, count, 1, count) + struct.pack("<3iQ", 2, 1, gt, count) + records.tobytes()
        body = b"$Nodes\n" + nodes + b"\n$EndNodes\n$Elements\n" + elements + b"\n$EndElements\n"
    return head + body


def zlib_array(type_name, values):
    """An inline Base64 DataArray as VTK writes it with its zlib compressor."""
    data = np.ascontiguousarray(values).tobytes()
    blocks = [data[k:k + 32768] for k in range(0, len(data), 32768)] or [b""]
    packed = [zlib.compress(b, 1) for b in blocks]
    last = len(blocks[-1]) if len(blocks[-1]) != 32768 else 0
    header = struct.pack(f"<{3 + len(packed)}I", len(blocks), 32768, last, *map(len, packed))
    comps = ' NumberOfComponents="3"' if type_name == "Float64" else ""
    text = base64.b64encode(header).decode() + base64.b64encode(b"".join(packed)).decode()
    return f'<DataArray type="{type_name}"{comps} format="binary">{text}</DataArray>'


def vtk_xml(points, cells, vtk_type, dataset, offsets=None, types=None):
    corners = cells.shape[1]
    offsets = np.arange(1, len(cells) + 1, dtype="<i8") * corners if offsets is None else offsets
    cell_arrays = [zlib_array("Int64", cells.astype("<i8")).replace(">", ' Name="connectivity">', 1),
                   zlib_array("Int64", offsets).replace(">", ' Name="offsets">', 1)]
    if dataset == "UnstructuredGrid":
        types = np.full(len(offsets), vtk_type, dtype="u1") if types is None else types
        cell_arrays.append(zlib_array("UInt8", types).replace(">", ' Name="types">', 1))
        section, count = "Cells", f'NumberOfCells="{len(offsets)}"'
    else:
        section, count = "Polys", f'NumberOfPolys="{len(offsets)}"'
    text = ['<?xml version="1.0"?>',
            f'<VTKFile type="{dataset}" version="1.0" byte_order="LittleEndian" header_type="UInt32" '
            'compressor="vtkZLibDataCompressor">', f"<{dataset}>",
            f'<Piece NumberOfPoints="{len(points)}" {count}>', "<Points>", zlib_array("Float64", points.astype("<f8")),
            "</Points>", f"<{section}>", *cell_arrays, f"</{section}>", "</Piece>", f"</{dataset}>", "</VTKFile>"]
    return ("\n".join(text) + "\n").encode()


def subpaths(svg):
    """Drawn cells: the subpaths of the cell group (cells of one colour share a path)."""
    group = svg[svg.index('id="mesh-cells"'):]
    return sum(d.count("M") for d in re.findall(r' d="([^"]*)"', group))


def elements(svg):
    return len(re.findall(r"<[a-zA-Z]", svg))


WRITERS = {
    "text MSH 2.2": ("grid.msh", lambda p, c, t: gmsh_text(p, c, t, "2.2")),
    "text MSH 4.1": ("grid.msh", lambda p, c, t: gmsh_text(p, c, t, "4.1")),
    "binary MSH 2.2": ("grid.msh", lambda p, c, t: gmsh_binary(p, c, t, "2.2")),
    "binary MSH 4.1": ("grid.msh", lambda p, c, t: gmsh_binary(p, c, t, "4.1")),
    "zlib VTU": ("grid.vtu", lambda p, c, t: vtk_xml(p, c, t, "UnstructuredGrid")),
    "zlib VTP": ("grid.vtp", lambda p, c, t: vtk_xml(p, c, t, "PolyData")),
}


@pytest.mark.parametrize("layout", list(WRITERS))
def test_mesh_of_1_3_million_triangles_is_drawn_whole(tmp_path, layout):
    name, write = WRITERS[layout]
    points, tri = triangle_grid()
    report, pages = convert(tmp_path, name, write(points, tri, 5))
    svg = pages[0]
    # Every triangle is drawn (below the two million drawn cells nothing is sampled), joined
    # by colour so that viewers open the page.
    assert not any("sampled" in w for w in report["warnings"])
    assert any(w.startswith("mesh page joined its 1302498 drawn cells") for w in report["warnings"])
    assert subpaths(svg) == 1302498 and elements(svg) <= 1000000


@pytest.mark.parametrize("layout,cubes", [
    # 348,000 tetrahedra, 1,392,000 faces: the VTK XML reader refused this at 2,000,000.
    ("zlib VTU", 58000), ("binary MSH 4.1", 58000),
    # 840,000 tetrahedra, 3,360,000 faces: past the two million cells the page draws, which
    # the readers refused until they kept and drew an even sample instead.
    ("zlib VTU", 140000), ("binary MSH 4.1", 140000), ("text MSH 4.1", 140000)])
def test_tetrahedra_are_drawn_as_the_faces_of_the_boundary(tmp_path, layout, cubes):
    name, write = WRITERS[layout]
    points, tets = cube_row_tetrahedra(cubes)
    report, pages = convert(tmp_path, name, write(points, tets, 10))
    # Four sides of two triangles per cube and the two ends: the faces two tetrahedra share
    # lie inside the row and are not drawn, so nothing needs sampling.
    assert not any("sampled" in w for w in report["warnings"])
    assert subpaths(pages[0]) == 8 * cubes + 4 and elements(pages[0]) <= 1000000


def error_of(tmp_path, name, data):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, name, data)
    return str(caught.value)


def declared_elements_msh(count, version):
    """A binary MSH file with one node whose $Elements declares `count` elements and holds none."""
    head = f"$MeshFormat\n{version} 1 8\n".encode() + struct.pack("<i", 1) + b"\n$EndMeshFormat\n"
    if version == "2.2":
        nodes = b"$Nodes\n1\n" + struct.pack("<i3d", 1, 0, 0, 0) + b"\n$EndNodes\n"
        return head + nodes + f"$Elements\n{count}\n".encode()
    nodes = struct.pack("<4Q", 1, 1, 1, 1) + struct.pack("<3iQ", 2, 1, 0, 1) + struct.pack("<Q3d", 1, 0, 0, 0)
    return head + b"$Nodes\n" + nodes + b"\n$EndNodes\n$Elements\n" + struct.pack("<4Q", 1, count, 1, count)


@pytest.mark.parametrize("name,data,message", [
    ("over.msh", declared_elements_msh(4000001, "4.1"), "Gmsh MSH 4.1 element count exceeds 4000000"),
    ("over.msh", declared_elements_msh(4000001, "2.2"), "Gmsh element count exceeds 4000000"),
    ("over.msh", b"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 1 1 1\n2 1 0 1\n1\n0 0 0\n$EndNodes\n"
     b"$Elements\n1 4000001 1 4000001\n$EndElements\n", "Gmsh MSH 4.1 element count exceeds 4000000"),
    ("over.msh", b"$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n"
     b"$Elements\n4000001\n$EndElements\n", "Gmsh element count exceeds 4000000"),
    ("over.vtu", vtk_xml(np.zeros((1, 3)), np.zeros((1, 1), dtype=np.int64), 1, "UnstructuredGrid",
                         offsets=np.zeros(4000001, dtype="<i8"), types=np.ones(4000001, dtype="u1")),
     "VTK XML cell count exceeds 4000000"),
])
def test_element_and_cell_caps_still_hold_above_the_raised_limits(tmp_path, name, data, message):
    assert message in error_of(tmp_path, name, data)
