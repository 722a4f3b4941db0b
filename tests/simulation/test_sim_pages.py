"""Simulation meshes end to end: the page the renderer draws (size, placement, colours, the
colour bar and its labels), the entry's routing and limits, one mesh in every encoding
giving the same page, and the readers' named cases."""

import re

import pytest

from cad.cad_helpers import convert
from simulation import sim_builder as sb
from simulation.sim_cells import mesh_cells


def page(tmp_path, name, data, **options):
    report, pages = convert(tmp_path, name, data, **options)
    return report, pages[0]


def body(svg):
    """The page without its title, which names the reader."""
    return re.sub(r"<title>.*?</title>", "", svg)


def cell_paths(svg):
    return mesh_cells(svg)


def bar_colors(svg):
    return re.findall(r'<path id="" d="M [\d.]+ [\d.]+ H [\d.]+ V [\d.]+ H [\d.]+ Z"[^>]*fill="([^"]*)"', svg)


def labels(svg):
    return dict(re.findall(r'<text id="(colorbar-m..)".*?<tspan[^>]*>([^<]*)</tspan>', svg, re.S))


def error_of(tmp_path, name, data, **options):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, data, **options)
    return str(info.value)


def legacy(points, cells="", data=""):
    lines = ["# vtk DataFile Version 3.0", "t", "ASCII", "DATASET POLYDATA", f"POINTS {len(points)} float"]
    lines += [" ".join(map(str, p)) for p in points]
    return ("\n".join(lines) + "\n" + cells + data).encode()


# ---------------------------------------------------------------- the renderer


def test_single_point_is_a_square_page_with_only_the_background(tmp_path):
    report, svg = page(tmp_path, "one.vtk", legacy([(3, 4, 0)]))
    p = report["pages"][0]
    assert (p["width_points"], p["height_points"]) == (400, 400)
    assert 'id="sim-background" d="M 0 0 L 400 0 L 400 400 L 0 400 Z"' in svg
    assert "mesh-cells" not in svg and "colorbar" not in svg
    assert 'data-source-format="simulation"' in svg and "<title>t</title>" in svg


@pytest.mark.parametrize("scalars, size", [("0 1 2 3", (1200, 584)), (None, (1200, 624))])
def test_landscape_page_sizes_with_and_without_the_bar(tmp_path, scalars, size):
    data = "" if scalars is None else f"POINT_DATA 4\nSCALARS s float\nLOOKUP_TABLE default\n{scalars}\n"
    cells = "POLYGONS 1 5\n4 0 1 2 3\n"
    report, svg = page(tmp_path, "l.vtk", legacy([(0, 0, 0), (10, 0, 0), (10, 5, 0), (0, 5, 0)], cells, data))
    p = report["pages"][0]
    assert (p["width_points"], p["height_points"]) == size
    (d, fill, stroke, width), = cell_paths(svg)
    if scalars is None:
        assert d == "M 24 600 L 1176 600 L 1176 24 L 24 24 Z" and fill == "#1e293b"
    else:
        assert d == "M 24 560 L 1096 560 L 1096 24 L 24 24 Z"
        # (584 - 160) / 24 = 17.667 per segment, each drawn half a point taller
        assert 'd="M 1135 80 H 1151 V 98.167 H 1135 Z"' in svg
        assert stroke == "#94a3b8" and width == "0.75"


def test_colour_bar_segments_and_labels(tmp_path):
    data = "POINT_DATA 3\nSCALARS s float\nLOOKUP_TABLE default\n-0.001 0 1234.5678\n"
    _, svg = page(tmp_path, "b.vtk", legacy([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "POLYGONS 1 4\n3 0 1 2\n", data))
    order = [15, 14, 14, 13, 13, 12, 11, 11, 10, 9, 9, 8, 8, 7, 6, 6, 5, 4, 4, 3, 2, 2, 1, 1]
    palette = ["#000080", "#0000d0", "#0020ff", "#0070ff", "#00b0ff", "#00e0e0", "#00ff90", "#40ff40",
               "#90ff00", "#e0e000", "#ffb000", "#ff7000", "#ff2000", "#d00000", "#900000", "#600000"]
    assert bar_colors(svg) == [palette[i] for i in order]
    assert labels(svg) == {"colorbar-max": "1.23e3", "colorbar-min": "-1.00e-3"}
    assert 'font-family="monospace, monospace"' in svg


def test_uniform_field_has_no_bar_and_colours_index_zero(tmp_path):
    data = "POINT_DATA 3\nSCALARS s float\nLOOKUP_TABLE default\n7 7 7\n"
    _, svg = page(tmp_path, "u.vtk", legacy([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "POLYGONS 1 4\n3 0 1 2\n", data))
    assert "colorbar" not in svg
    assert [c[1] for c in cell_paths(svg)] == ["#000080"]


def test_cell_and_point_values_together_colour_by_cells_and_warn_once(tmp_path):
    data = ("CELL_DATA 2\nSCALARS c float\nLOOKUP_TABLE default\n1 2\n"
            "POINT_DATA 4\nSCALARS p float\nLOOKUP_TABLE default\n0 1 2 3\n")
    cells = "POLYGONS 1 4\n3 0 1 2\nLINES 1 3\n2 2 3\n"
    report, svg = page(tmp_path, "cp.vtk", legacy([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)], cells, data))
    assert report["warnings"] == ["both point and cell scalar arrays are present; the color map uses cell values"]
    # POLYGONS come after LINES in drawing order; the line has value 1 (index 0), the triangle 2
    paths = cell_paths(svg)
    assert [p[1] for p in paths] == ["none", "#600000"]
    assert paths[0][2] == "#000080" and paths[0][3] == "1.25"


def test_coordinates_spanning_the_double_range_fail(tmp_path):
    msg = error_of(tmp_path, "big.vtk", legacy([(-1e308, 0, 0), (1e308, 0, 0)]).replace(b"float", b"double"))
    assert "outside the supported range" in msg  # the legacy reader stops beyond 1e12 first


def test_voxel_draws_its_six_faces(tmp_path):
    pts = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
    text = ("# vtk DataFile Version 3.0\nv\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 8 float\n" +
            "\n".join(" ".join(map(str, p)) for p in pts) + "\nCELLS 1 9\n8 0 1 2 3 4 5 6 7\nCELL_TYPES 1\n11\n")
    _, svg = page(tmp_path, "vox.vtk", text.encode())
    # Its corners run in lexicographic order: each face is a quadrilateral, none crossed.
    paths = cell_paths(svg)
    assert len(paths) == 6 and all(p[0].count(" L ") == 3 for p in paths)


# ---------------------------------------------------------------- one mesh, every encoding


ENCODINGS = {
    "legacy-text.vtk": lambda m: sb.legacy_text(m),
    "legacy-offsets.vtk": lambda m: sb.legacy_text(m, layout="offsets"),
    "legacy-binary.vtk": lambda m: sb.legacy_binary(m),
    "legacy-binary-offsets.vtk": lambda m: sb.legacy_binary(m, layout="offsets"),
    "ascii.vtu": lambda m: sb.vtu(m, "ascii"),
    "base64.vtu": lambda m: sb.vtu(m, "binary"),
    "base64-zlib.vtu": lambda m: sb.vtu(m, "binary", compress=True),
    "appended.vtu": lambda m: sb.vtu(m, "appended"),
    "appended-zlib-wide.vtu": lambda m: sb.vtu(m, "appended", compress=True, wide=True),
    "raw.vtu": lambda m: sb.vtu(m, "raw"),
    "raw-zlib.vtu": lambda m: sb.vtu(m, "raw", compress=True),
    "gmsh22.msh": lambda m: sb.gmsh22_of(m),
    "gmsh40.msh": lambda m: sb.gmsh4_text(m, "4.0"),
    "gmsh41.msh": lambda m: sb.gmsh4_text(m, "4.1"),
    "gmsh22-binary.msh": lambda m: sb.gmsh_binary(m, "2.2"),
    "gmsh40-binary.msh": lambda m: sb.gmsh_binary(m, "4.0"),
    "gmsh40-binary-narrow.msh": lambda m: sb.gmsh_binary(m, "4.0", size_t=4),
    "gmsh41-binary.msh": lambda m: sb.gmsh_binary(m, "4.1"),
    "gmsh41-binary-big-narrow.msh": lambda m: sb.gmsh_binary(m, "4.1", big=True, size_t=4),
}


@pytest.mark.parametrize("with_cells", [False, True])
def test_one_mesh_gives_one_page_in_every_encoding(tmp_path, with_cells):
    mesh = sb.square_mesh()
    if with_cells:
        mesh.point_scalars = None
        mesh.cell_scalars = [3.0, -1.0, 0.25]
    pages = {}
    for name, build in ENCODINGS.items():
        _, svg = page(tmp_path, name, build(mesh))
        pages[name] = body(svg)
    reference = pages["legacy-text.vtk"]
    assert "colorbar-max" in reference
    assert {name for name, svg in pages.items() if svg != reference} == set()


def test_titles_name_the_reader(tmp_path):
    mesh = sb.square_mesh()
    assert "<title>mesh</title>" in page(tmp_path, "a.vtk", sb.legacy_text(mesh))[1]
    assert "<title>VTK XML UnstructuredGrid</title>" in page(tmp_path, "a.vtu", sb.vtu(mesh))[1]
    assert "<title>Gmsh FEA Mesh: p</title>" in page(tmp_path, "a.msh", sb.gmsh22_of(mesh))[1]


# ---------------------------------------------------------------- named cases


def test_signed_gmsh_field_keeps_its_sign(tmp_path):
    mesh = sb.square_mesh()
    _, svg = page(tmp_path, "s.msh", sb.gmsh22_of(mesh))
    assert labels(svg) == {"colorbar-max": "2.00e0", "colorbar-min": "-2.00e0"}


def test_gmsh_vector_view_uses_its_magnitude(tmp_path):
    mesh = sb.square_mesh()
    mesh.point_scalars = None
    view = ("NodeData", "u", 3, {i + 1: [3, -4, 0] if i == 0 else [0, 0, 1] for i in range(5)})
    report, svg = page(tmp_path, "v.msh", sb.gmsh22(mesh, [view]))
    assert labels(svg) == {"colorbar-max": "5.00e0", "colorbar-min": "1.00e0"}
    assert report["warnings"] == ["Gmsh $NodeData view 'u' has 3 components; preview colors use Euclidean "
                                  "magnitude, not domain-specific equivalent stress"]


def test_vtu_poly_line_draws_like_the_legacy_lines_cell(tmp_path):
    mesh = sb.Mesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (2, 2, 0)], [(4, [0, 1, 2, 3])], point_scalars=[0, 1, 2, 3])
    _, from_vtu = page(tmp_path, "pl.vtu", sb.vtu(mesh))
    lines = legacy(mesh.points, "LINES 1 5\n4 0 1 2 3\n", "POINT_DATA 4\nSCALARS p double\nLOOKUP_TABLE default\n0 1 2 3\n")
    _, from_legacy = page(tmp_path, "pl.vtk", lines)
    assert body(from_vtu) == body(from_legacy)
    paths = cell_paths(from_vtu)
    assert len(paths) == 3 and all(p[1] == "none" for p in paths)


def test_vtu_triangle_strip_becomes_triangles(tmp_path):
    mesh = sb.Mesh([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (0, 2, 0)], [(6, [0, 1, 2, 3, 4])])
    _, svg = page(tmp_path, "st.vtu", sb.vtu(mesh))
    assert len(cell_paths(svg)) == 3


def vtu_cells(conn, offsets, types):
    """An ASCII VTU of six points and the given cell arrays."""
    points = " ".join(f"{i % 2} {i // 2 % 2} {i // 4}" for i in range(6))

    def array(name, type_name, values, comps=1):
        return (f'<DataArray type="{type_name}" Name="{name}" NumberOfComponents="{comps}" format="ascii">'
                + " ".join(map(str, values)) + "</DataArray>")
    return ('<?xml version="1.0"?><VTKFile type="UnstructuredGrid" version="1.0"><UnstructuredGrid>'
            f'<Piece NumberOfPoints="6" NumberOfCells="{len(offsets)}"><Points>{array("Points", "Float64", [points], 3)}'
            f'</Points><Cells>{array("connectivity", "Int64", conn)}{array("offsets", "Int64", offsets)}'
            f'{array("types", "UInt8", types)}</Cells></Piece></UnstructuredGrid></VTKFile>').encode()


TETS = [0, 1, 2, 4, 1, 2, 4, 5, 2, 3, 4, 5]
REFERS = "invalid input: VTK XML cell refers to point 9, but its Piece has 6 points"
OFFSETS = "invalid input: VTK XML cell offsets are not monotonic or exceed connectivity"


# Cells of one type and size in a row are checked together: the first fault in file order
# gives its message, as when each cell is checked alone.
@pytest.mark.parametrize("conn, offsets, types, message", [
    (TETS[:5] + [9] + TETS[6:], [4, 8, 12], [10] * 3, REFERS),
    (TETS[:5] + [9] + TETS[6:], [4, 8, 7], [10] * 3, REFERS),
    (TETS[:9] + [9] + TETS[10:], [4, 3, 12], [10] * 3, OFFSETS),
    (TETS, [4, 8, 13], [10] * 3, OFFSETS),
    ([0, 1, 2, 1, 2, 3] + TETS[:3] + [9], [3, 6, 10], [5, 5, 10], REFERS),
    ([0, 1, 9, 4] + TETS[4:], [4, 8, 12], [9, 10, 10], REFERS),
])
def test_vtu_cell_faults_in_a_run_of_cells(tmp_path, conn, offsets, types, message):
    assert error_of(tmp_path, "f.vtu", vtu_cells(conn, offsets, types)) == message


# A piece that is one run of cells of one type and size (the whole table) hands its
# connectivity over to the table: its page is its legacy twin's.
@pytest.mark.parametrize("cells", [
    [(10, TETS[k:k + 4]) for k in range(0, 12, 4)],
    [(5, [0, 1, 2]), (5, [1, 3, 2]), (5, [2, 3, 5])],
])
@pytest.mark.parametrize("mode", ["ascii", "binary"])
def test_vtu_of_one_run_of_cells_draws_as_its_legacy_twin(tmp_path, cells, mode):
    mesh = sb.Mesh([(i % 2, i // 2 % 2, i // 4) for i in range(6)], cells)
    _, held = page(tmp_path, "r.vtu", sb.vtu(mesh, mode, compress=mode == "binary"))
    _, made = page(tmp_path, "r.vtk", sb.legacy_text(mesh))
    assert len(cell_paths(held)) > 0 and body(held) == body(made)


@pytest.mark.parametrize("mode", ["ascii", "binary", "appended", "raw"])
def test_field_data_time_value_changes_nothing(tmp_path, mode):
    mesh = sb.square_mesh()
    report, with_time = page(tmp_path, "tv.vtu", sb.vtu(mesh, mode, compress=True, time_value=True))
    _, without = page(tmp_path, "nt.vtu", sb.vtu(mesh, mode, compress=True))
    assert with_time == without and report["warnings"] == []


def test_array_text_excludes_nested_information_keys(tmp_path):
    text = sb.vtu(sb.square_mesh()).decode().replace(
        'Name="Points" NumberOfComponents="3" format="ascii">',
        'Name="Points" NumberOfComponents="3" format="ascii"><InformationKey name="L2_NORM_RANGE">'
        '<Value index="0">0</Value><Value index="1">2</Value></InformationKey>')
    _, svg = page(tmp_path, "ik.vtu", text.encode())
    assert body(svg) == body(page(tmp_path, "plain.vtu", sb.vtu(sb.square_mesh()))[1])


def test_legacy_offsets_layout_and_metadata_are_read(tmp_path):
    report, svg = page(tmp_path, "m.vtk", sb.legacy_binary(sb.square_mesh(), layout="offsets"))
    assert report["warnings"] == [] and len(cell_paths(svg)) == 3


# ---------------------------------------------------------------- entry routing and limits


def test_byte_limit_is_inclusive(tmp_path):
    data = sb.legacy_text(sb.square_mesh())
    page(tmp_path, "ok.vtk", data, max_input_bytes=len(data))
    msg = error_of(tmp_path, "big.vtk", data, max_input_bytes=len(data) - 1)
    # the driver applies the same limit before the entry reads
    assert msg.startswith("safety limit exceeded: ") and str(len(data) - 1) in msg


@pytest.mark.parametrize("header, message", [
    ("4.2 1 8", "unsupported input: binary Gmsh MSH version 4.2 is unsupported; use binary MSH 2.2, 4.0, or 4.1"),
    ("3 1 8", "unsupported input: binary Gmsh MSH version 3 is unsupported; use binary MSH 2.2, 4.0, or 4.1"),
])
def test_binary_gmsh_versions(tmp_path, header, message):
    assert error_of(tmp_path, "b.msh", f"$MeshFormat\n{header}\n".encode() + b"\x01\x00\x00\x00") == message


@pytest.mark.parametrize("header, message", [
    ("5.0 0 8", "unsupported input: Gmsh MSH version 5 is not supported; use ASCII MSH 2.x, 4.0, or 4.1"),
    ("x 0 8", "invalid input: invalid Gmsh MSH version"),
    ("2.2 a 8", "invalid input: invalid Gmsh file type"),
    ("2.2 1", "unsupported input: binary Gmsh MSH files are not supported; export ASCII MSH"),
])
def test_text_gmsh_headers(tmp_path, header, message):
    assert error_of(tmp_path, "t.msh", f"$MeshFormat\n{header}\n$EndMeshFormat\n".encode()) == message


def test_incomplete_mesh_format(tmp_path):
    assert error_of(tmp_path, "t.msh", b"$Nodes\n$MeshFormat") == \
        "invalid input: Gmsh file has an incomplete $MeshFormat section"


def test_non_utf8_content(tmp_path):
    assert error_of(tmp_path, "x.vtk", b"abc\xff\xfe") == \
        "unsupported input: binary simulation data is not supported by this renderer: " \
        "1 byte at offset 3 forms no character"


def test_raw_appended_routing(tmp_path):
    raw = sb.vtu(sb.square_mesh(), "raw")
    reference = body(page(tmp_path, "r.vtu", raw)[1])
    assert body(page(tmp_path, "caps.vtu", raw.replace(b'encoding="raw"', b'encoding="RAW"'))[1]) == reference
    spaced = raw.replace(b"\n_", b"  \n_", 1)
    assert body(page(tmp_path, "sp.vtu", spaced)[1]) == reference
    assert error_of(tmp_path, "np.vtu", raw.replace(b"\n_", b"\nx", 1)) == \
        "invalid input: raw VTK XML AppendedData is missing its required '_' prefix"
    assert error_of(tmp_path, "nc.vtu", raw.replace(b"</VTKFile>", b"")) == \
        "invalid input: VTK XML is missing its closing VTKFile tag"
    assert error_of(tmp_path, "ev.vtu", raw, max_xml_events=0) == \
        "safety limit exceeded: VTK XML exceeds 0 parser events"


def test_raw_payload_may_hold_the_closing_tag_bytes(tmp_path):
    mesh = sb.Mesh([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(5, [0, 1, 2])])
    raw = sb.vtu(mesh, "raw")
    # put the bytes of the closing tag into an unused appended region at the end
    raw = raw.replace(b"\n</AppendedData>", b"</AppendedData>\n</AppendedData>")
    page(tmp_path, "tag.vtu", raw)


@pytest.mark.parametrize("data, message", [
    (b"# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\n",
     "unsupported input: VTK legacy dataset 'STRUCTURED_POINTS' is unsupported; use UNSTRUCTURED_GRID or POLYDATA"),
    (b"# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2, float\n",
     "invalid input: invalid VTK legacy point count '2,'"),
    (b"# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0\n",
     "invalid input: VTK legacy point coordinates is truncated"),
    (b"# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 0 0\nPOLYGONS 1 4\n3 0 1 2\n",
     "invalid input: VTK legacy cell 0 references a point outside POINTS"),
    (b"# vtk DataFile Version 3.0\nt\nBINARY\nDATASET POLYDATA\nMETA\n",
     "unsupported input: binary VTK legacy section 'META' is unsupported"),
    (b'<VTKFile type="UnstructuredGrid"><UnstructuredGrid><Piece NumberOfPoints="-1"></Piece></UnstructuredGrid></VTKFile>',
     "invalid input: invalid VTK XML NumberOfPoints count"),
    (b'<VTKFile type="PolyData"><PolyData><Piece></Piece></PolyData></VTKFile>',
     "invalid input: VTK XML Piece is missing Points"),
    (b'<VTKFile type="ImageData"><ImageData WholeExtent="0 999 0 999 0 1"></ImageData></VTKFile>',
     "safety limit exceeded: VTK XML ImageData exceeds 1000000 points"),
    (b"$Nodes\n2\n1 0 0 0\n$EndNodes\n",
     "invalid input: Gmsh $Nodes section ends before its declared count"),
    (b"$Nodes\n1\n1 0 0 0\n$EndNodes\n$Elements\n1\n1 32 0 1\n$EndElements\n",
     "unsupported input: Gmsh element type 32 is not supported"),
    (b"$Nodes\n1\n1 0 0 0\n$EndNodes\n$NodeData\n1\n\"p\"\n0\n2\n0\n1\n$EndNodeData\n",
     "invalid input: Gmsh $NodeData must provide time step, component count, and entry count"),
])
def test_reader_messages(tmp_path, data, message):
    assert error_of(tmp_path, "e.vtk" if not data.startswith(b"<") else "e.vtu", data) == message


def test_image_data_grid(tmp_path):
    doc = (b'<VTKFile type="ImageData"><ImageData WholeExtent="0 2 0 2 0 0" Spacing="1 2 1">'
           b'<Piece Extent="0 2 0 2 0 0"><CellData Scalars="c"><DataArray Name="c" type="Float32" format="ascii">'
           b'1 2 3 4</DataArray></CellData></Piece></ImageData></VTKFile>')
    report, svg = page(tmp_path, "g.vti", doc)
    assert len(cell_paths(svg)) == 4 and report["pages"][0]["height_points"] == 1120


def test_ply_text_triangle(tmp_path):
    ply = b"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n" \
          b"element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"
    _, svg = page(tmp_path, "t.vtk", ply)
    assert "<title>Stanford PLY Dataset</title>" in svg and len(cell_paths(svg)) == 1
