"""Gmsh MSH 4 text and binary MSH 2.2/4.0/4.1 end to end: titles, views, the section rules
of the binary walk and the messages of the node, element and data readers."""

import itertools
import struct

import pytest

from simulation import sim_builder as sb
from simulation.test_sim_pages import body, error_of, labels, page
from simulation.sim_cells import cell_outlines, mesh_cells

_names = itertools.count()


def convert_msh(tmp_path, data):
    return page(tmp_path, f"m{next(_names)}.msh", data)


def fails(tmp_path, data):
    return error_of(tmp_path, f"e{next(_names)}.msh", data)


def square():
    return sb.square_mesh()


def binary_head(version="4.1", size=8, marker=b"\x01\x00\x00\x00"):
    return f"$MeshFormat\n{version} 1 {size}\n".encode() + marker + b"\n$EndMeshFormat\n"


def parts41(mesh=None):
    """The entity, node and element sections of the square mesh as binary 4.1 bytes."""
    whole = sb.gmsh_binary(mesh or square(), "4.1", views=[])
    return whole[len(binary_head()):]


@pytest.mark.parametrize("build, title", [
    (lambda m: sb.gmsh4_text(m, "4.0"), "Gmsh MSH 4.0 FEA Mesh: p"),
    (lambda m: sb.gmsh4_text(m, "4.1"), "Gmsh MSH 4.1 FEA Mesh: p"),
    (lambda m: sb.gmsh4_text(m, "4.1", views=[]), "Gmsh MSH 4.1 FEA Mesh"),
    (lambda m: sb.gmsh_binary(m, "2.2"), "Gmsh MSH 2.2 Binary FEA Mesh: p"),
    (lambda m: sb.gmsh_binary(m, "4.0", views=[]), "Gmsh MSH 4.0 Binary FEA Mesh"),
    (lambda m: sb.gmsh_binary(m, "4.1"), "Gmsh MSH 4.1 Binary FEA Mesh: p"),
])
def test_titles_name_the_version_and_the_view(tmp_path, build, title):
    assert f"<title>{title}</title>" in convert_msh(tmp_path, build(square()))[1]


@pytest.mark.parametrize("version", ["2.2", "4.0", "4.1"])
def test_signed_binary_field_keeps_its_sign(tmp_path, version):
    _, svg = convert_msh(tmp_path, sb.gmsh_binary(square(), version))
    assert labels(svg) == {"colorbar-max": "2.00e0", "colorbar-min": "-2.00e0"}


def test_binary_vector_view_and_views_of_both_kinds(tmp_path):
    mesh = square()
    views = [("NodeData", "u", 3, {i + 1: [3, -4, 0] if i == 0 else [0, 0, 1] for i in range(5)}),
             ("NodeData", "second", 1, {1: [9.0]}),
             ("ElementData", "q", 1, {1: [1.0], 2: [2.0], 3: [4.0]})]
    report, svg = convert_msh(tmp_path, sb.gmsh_binary(mesh, "4.1", views=views))
    assert "<title>Gmsh MSH 4.1 Binary FEA Mesh: u / q</title>" in svg
    # cell values win over node values
    assert labels(svg) == {"colorbar-max": "4.00e0", "colorbar-min": "1.00e0"}
    assert report["warnings"][:2] == [
        "Gmsh $NodeData view 'u' has 3 components; preview colors use Euclidean magnitude, not domain-specific "
        "equivalent stress",
        "additional Gmsh $NodeData view was ignored; only the first view is rendered"]


def test_binary_view_components(tmp_path):
    wide = ("NodeData", None, 12, {i + 1: [1.0] * 12 for i in range(5)})
    data = sb.gmsh_binary(square(), "4.1", views=[]) + b"$NodeData\n0\n0\n3\n0\n12\n5\n" + b"".join(
        struct.pack("<i12d", t, *v) for t, v in wide[3].items()) + b"\n$EndNodeData\n"
    report, svg = convert_msh(tmp_path, data)
    assert "Gmsh $NodeData view 'unnamed' with 12 components was skipped" in report["warnings"]
    assert "colorbar" not in svg
    too_wide = sb.gmsh_binary(square(), "4.1", views=[]) + b"$NodeData\n0\n0\n3\n0\n300\n1\n"
    assert fails(tmp_path, too_wide) == \
        "safety limit exceeded: Gmsh $NodeData component count must be between 1 and 256"


def test_element_node_data_is_validated_and_reported(tmp_path):
    record = struct.pack("<ii3d", 1, 3, 1, 2, 3)
    section = b"$ElementNodeData\n0\n0\n3\n0\n1\n1\n" + record + b"\n$EndElementNodeData\n"
    report, _ = convert_msh(tmp_path, sb.gmsh_binary(square(), "4.1", views=[]) + section)
    assert report["warnings"] == ["Gmsh ElementNodeData is not rendered; use NodeData or ElementData scalar views"]
    # a 4.0 file that fails at both widths reports the second (4-byte) attempt's error
    assert fails(tmp_path, sb.gmsh_binary(square(), "4.0", views=[], size_t=4) + section) == \
        "unsupported input: binary Gmsh MSH 4.0 ElementNodeData is not supported"


def test_data_before_the_mesh_sections(tmp_path):
    mesh = square()
    early = sb.gmsh_binary(mesh, "2.2", sections=["data", "nodes", "elements"])
    assert labels(convert_msh(tmp_path, early)[1])["colorbar-min"] == "-2.00e0"
    assert fails(tmp_path, sb.gmsh_binary(mesh, "4.1", sections=["entities", "nodes", "data", "elements"])) == \
        "invalid input: binary Gmsh data sections must follow the mesh sections"


def test_trailing_blank_line_after_the_last_section_is_accepted(tmp_path):
    data = sb.gmsh_binary(square(), "4.1")
    assert body(convert_msh(tmp_path, data + b"\n\r\n")[1]) == body(convert_msh(tmp_path, data)[1])


def test_skipped_sections(tmp_path):
    periodic = b"$Periodic\n1\n$EndPeriodic\n"
    comments = b"$Comments\nwritten by hand\n$EndComments\n"
    reference = body(convert_msh(tmp_path, sb.gmsh_binary(square(), "4.1"))[1])
    mixed = sb.gmsh_binary(square(), "4.1", sections=[comments, "entities", "nodes", "elements", "data"])
    assert body(convert_msh(tmp_path, mixed)[1]) == reference
    convert_msh(tmp_path, sb.gmsh_binary(square(), "2.2", sections=["nodes", periodic, b"$Other\n$EndOther\n",
                                                                  "elements"]))


N41 = parts41()


def _section(name, body):
    return f"${name}\n".encode() + body + f"\n$End{name}\n".encode()


# The sections of binary MSH 4.1 that Gmsh writes beside the mesh (periodic meshes,
# partitioned meshes, meshes kept for remeshing) are passed over by their recorded sizes;
# the bodies hold bytes that read as "$End..." text, which must not end them early.
AFFINE = [1.0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
PERIODIC = _section("Periodic", struct.pack("<Q3iQ16dQ4Q", 1, 1, 2, 4, 16, *AFFINE, 2, 2, 1, 4, 3))
GHOSTS = _section("GhostElements", struct.pack("<QQiQi", 1, 2, 1, 1, 2))
CURVE_NODES = [0, 0, 0, 0, 1, 0, 0, 1]
PARAMETRIZATIONS = _section("Parametrizations", struct.pack("<2QiQ8d", 1, 1, 3, 2, *CURVE_NODES) + struct.pack(
    "<iQQ11d11d11d3i", 1, 3, 1, *([0.5] * 33), 0, 1, 2))
PARTITIONED = _section("PartitionedEntities", struct.pack("<2Q4Q", 1, 0, 1, 0, 1, 0) + struct.pack(
    "<3iQi3dQ", 1, 0, 1, 1, 1, 0, 0, 0, 0) + struct.pack("<3iQi6dQiQ2i", 2, 2, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 5, 2, 1, 2))
END_BYTES = struct.unpack("<d", b"$EndNode")[0]


@pytest.mark.parametrize("sections", [
    ["entities", "nodes", "elements", PERIODIC, "data"],
    ["entities", "nodes", "elements", GHOSTS, "data"],
    ["entities", PARAMETRIZATIONS, "nodes", "elements", "data"],
    ["entities", PARTITIONED, "nodes", "elements", "data"],
    ["entities", _section("Parametrizations", struct.pack("<2QiQ4d", 1, 0, 3, 1, END_BYTES, END_BYTES, 0, 0)),
     "nodes", "elements", "data"],
], ids=["periodic", "ghost elements", "parametrizations", "partitioned entities", "end marker bytes in a body"])
def test_binary_41_sections_beside_the_mesh_are_passed_over(tmp_path, sections):
    reference = body(convert_msh(tmp_path, sb.gmsh_binary(square(), "4.1"))[1])
    report, svg = convert_msh(tmp_path, sb.gmsh_binary(square(), "4.1", sections=sections))
    assert body(svg) == reference and report["warnings"] == []


@pytest.mark.parametrize("data, message", [
    (binary_head() + N41 + b"$Periodic\n" + struct.pack("<Q", 1) + b"\n$EndPeriodic\n",
     "invalid input: Gmsh periodic affine value count is truncated"),
    (binary_head() + N41 + b"$Periodic\n" + struct.pack("<Q", 0) + b"\n$EndPeriodix\n",
     "invalid input: expected Gmsh $EndPeriodic, found '$EndPeriodix'"),
    (binary_head() + N41 + b"$GhostElements\n" + struct.pack("<Q", 2**62) + b"\n$EndGhostElements\n",
     "invalid input: Gmsh ghost partition count is truncated"),
    (binary_head() + b"$PartitionedEntities\n" + struct.pack("<2Q4Q", 1, 0, 1, 1, 10**6, 0),
     "safety limit exceeded: Gmsh entity count exceeds 1000000"),
    (binary_head() + N41 + b"$Foo\n$EndFoo\n", "unsupported input: unknown binary Gmsh section '$Foo' is not supported"),
    (binary_head() + b"$EndNodes\n", "invalid input: binary Gmsh file has an unmatched section terminator '$EndNodes'"),
    (binary_head() + b"text\n", "invalid input: unexpected text outside a binary Gmsh section: 'text'"),
    (binary_head(marker=b"\x01\x00\x00\x01"), "invalid input: binary Gmsh byte-order marker is invalid"),
    (binary_head(size=16), "unsupported input: binary Gmsh MSH 4.1 size_t width 16 is unsupported"),
    (binary_head("4.0", size=4), "unsupported input: binary Gmsh MSH 4.0 data size 4 is unsupported; "
                                 "8-byte doubles are required"),
    (binary_head("2.2", size=4), "unsupported input: binary Gmsh MSH data size 4 is unsupported; "
                                 "8-byte doubles are required"),
    (binary_head() + N41[:N41.index(b"$Elements")],
     "invalid input: binary Gmsh MSH 4.1 must contain $Nodes and $Elements sections"),
    (binary_head() + N41[:N41.index(b"$Elements")] + N41[N41.index(b"$Nodes"):],
     "invalid input: binary Gmsh file contains multiple $Nodes sections"),
    (binary_head() + N41[:N41.index(b"$Nodes")] + N41[N41.index(b"$Elements"):],
     "invalid input: binary Gmsh $Elements must follow exactly one $Nodes section"),
    (binary_head("4.0") + b"$Nodes\n", "invalid input: binary Gmsh MSH 4.0 requires one $Entities section before $Nodes"),
    (sb.gmsh_binary(square(), "4.0", size_t=4, sections=["entities", "entities"]),
     "invalid input: binary Gmsh MSH 4.0 $Entities must appear once before $Nodes"),
    (binary_head() + b"$Nodes\n" + struct.pack("<4Q", 1, 1, 1, 1) + struct.pack("<3iQ", -1, 1, 0, 1),
     "invalid input: invalid Gmsh node entity dimension"),
    (binary_head() + b"$Nodes\n" + struct.pack("<4Q", 1, 1, 0, 1), "invalid input: invalid Gmsh node tag range"),
    (binary_head() + b"$Nodes\n" + struct.pack("<4Q", 1, 1, 1, 1) + struct.pack("<3iQ", 2, 1, 0, 1) +
     struct.pack("<Q3d", 1, 1e13, 0, 0), "invalid input: Gmsh MSH 4.1 node coordinate is outside the supported range"),
    (binary_head() + b"$Nodes\n" + struct.pack("<4Q", 1, 1, 1, 1) + struct.pack("<3iQ", 2, 1, 0, 1) +
     struct.pack("<Q", 1) + struct.pack("<d", float("nan")), "invalid input: Gmsh node x coordinate is non-finite"),
    (binary_head() + N41[:N41.index(b"$Elements")] + b"$Elements\n" + struct.pack("<4Q3iQ", 1, 1, 1, 1, 2, 1, 1, 1)
     + struct.pack("<3Q", 1, 1, 0), "invalid input: Gmsh element 1 references invalid or unknown node 0"),
    (binary_head() + N41[:N41.index(b"$Elements")] + b"$Elements\n" + struct.pack("<4Q3iQ", 1, 1, 1, 1, 2, 1, 99, 0),
     "unsupported input: Gmsh element type 99 is not supported"),
    (binary_head() + N41[:N41.index(b"$Elements")] + b"$Elements\n" +
     struct.pack("<4Q3iQ", 1, 250001, 1, 250001, 3, 1, 92, 250001),
     "safety limit exceeded: Gmsh connectivity exceeds 16000000 node references"),
    (binary_head() + N41[:N41.index(b"$Elements")] + b"$Elements\n" +
     struct.pack("<4Q3iQ", 1, 250000, 1, 250000, 3, 1, 92, 250000), "invalid input: Gmsh element tag is truncated"),
    (binary_head() + N41.replace(b"$EndNodes", b"$EndNodez"), "invalid input: expected Gmsh $EndNodes, found '$EndNodez'"),
    (binary_head("2.2") + b"$Nodes\n1\n" + struct.pack("<i3d", 0, 0, 0, 0), "invalid input: Gmsh node tag must be positive"),
    (binary_head("2.2") + b"$Nodes\nx\n", "invalid input: invalid binary Gmsh node count 'x'"),
    (binary_head("2.2") + b"$Nodes\n1\n" + struct.pack("<i3d", 1, 0, 0, 0) + b"\n$EndNodes\n$Elements\n1\n" +
     struct.pack("<3i", 15, 1, 65), "invalid input: invalid binary Gmsh element block dimensions"),
    (binary_head("2.2") + b"$Nodes\n1\n" + struct.pack("<i3d", 1, 0, 0, 0) + b"\n$EndNodes\n$Elements\n1\n" +
     struct.pack("<3i", 15, 0, 2), "invalid input: invalid binary Gmsh element block dimensions"),
    (binary_head("2.2") + b"$Nodes\n1\n" + struct.pack("<i3d", 1, 0, 0, 0) + b"\n$EndNodes\n$Periodic\n$EndNodes\n",
     "invalid input: Gmsh section $Periodic was terminated by '$EndNodes'"),
])
def test_binary_messages(tmp_path, data, message):
    assert fails(tmp_path, data) == message


def triangle_block(version, records, cut=None):
    """The square's five nodes in binary MSH and one block of three triangles given as (tag,
    node tags) records; with `cut`, the file ends after that many records."""
    count = 3
    if version == "2.2":
        head = f"$Elements\n{count}\n".encode() + struct.pack("<3i", 2, count, 2)
        body = [struct.pack("<6i", tag, 0, 1, *ids) for tag, ids in records]
    elif version == "4.0":
        # 4-byte size_t: the reader's last try, whose message it gives.
        head = b"$Elements\n" + struct.pack("<2I3iI", 1, count, 1, 2, 2, count)
        body = [struct.pack("<4i", tag, *ids) for tag, ids in records]
    else:
        head = b"$Elements\n" + struct.pack("<4Q3iQ", 1, count, 1, count, 2, 1, 2, count)
        body = [struct.pack("<4Q", tag, *ids) for tag, ids in records]
    elements = head + b"".join(body[:cut]) + (b"" if cut else b"\n$EndElements\n")
    sections = ["nodes", elements] if version == "2.2" else ["entities", "nodes", elements]
    return sb.gmsh_binary(square(), version, views=[], size_t=4 if version == "4.0" else 8, sections=sections)


GOOD = [(1, [1, 2, 3]), (2, [2, 4, 3]), (3, [3, 4, 5])]


# A block the file holds whole is read record by record without bounds checks; a block cut
# short is read field by field. A fault in the second record gives the same message either
# way.
@pytest.mark.parametrize("version, second, message", [
    ("4.1", (1, [2, 4, 3]), "invalid or duplicate Gmsh element tag 1"),
    ("4.1", (7, [2, 4, 3]), "invalid or duplicate Gmsh element tag 7"),
    ("4.1", (2, [2, 0, 3]), "Gmsh element 2 references invalid or unknown node 0"),
    ("4.1", (2, [2, 9, 3]), "Gmsh element 2 references invalid or unknown node 9"),
    ("4.0", (0, [2, 4, 3]), "Gmsh element tag must be positive"),
    ("4.0", (1, [2, 4, 3]), "duplicate Gmsh element tag 1"),
    ("4.0", (2, [2, -1, 3]), "Gmsh element node tag must be positive"),
    ("4.0", (2, [2, 9, 3]), "Gmsh element 2 references unknown node 9"),
    ("2.2", (-3, [2, 4, 3]), "Gmsh element tag must be positive"),
    ("2.2", (1, [2, 4, 3]), "duplicate Gmsh element tag 1"),
    ("2.2", (2, [2, 4, -1]), "Gmsh element node tag must be positive"),
    ("2.2", (2, [2, 9, 3]), "Gmsh element 2 references unknown node 9"),
])
def test_binary_element_faults_read_whole_or_cut_short(tmp_path, version, second, message):
    records = [GOOD[0], second, GOOD[2]]
    assert fails(tmp_path, triangle_block(version, records)) == "invalid input: " + message
    assert fails(tmp_path, triangle_block(version, records, cut=2)) == "invalid input: " + message


# Tags out of order are valid; a tag met again is refused, also one met before the first
# tag out of order.
@pytest.mark.parametrize("version, tags, message", [
    ("4.1", [3, 1, 2], None),
    ("4.1", [3, 1, 1], "invalid or duplicate Gmsh element tag 1"),
    ("4.1", [3, 1, 3], "invalid or duplicate Gmsh element tag 3"),
    ("4.0", [3, 1, 2], None),
    ("4.0", [3, 1, 3], "duplicate Gmsh element tag 3"),
])
def test_binary_element_tags_out_of_order(tmp_path, version, tags, message):
    records = [(tag, ids) for tag, (_, ids) in zip(tags, GOOD)]
    if message is None:
        assert len(cell_outlines(convert_msh(tmp_path, triangle_block(version, records))[1])) == 3
        return
    assert fails(tmp_path, triangle_block(version, records)) == "invalid input: " + message


@pytest.mark.parametrize("version", ["2.2", "4.0", "4.1"])
def test_binary_element_blocks_read_whole_draw_their_cells(tmp_path, version):
    _, svg = convert_msh(tmp_path, triangle_block(version, GOOD))
    assert len(cell_outlines(svg)) == 3
    assert fails(tmp_path, triangle_block(version, GOOD, cut=2)).endswith("is truncated")


def test_binary_msh2_metadata_tags_and_empty_elements(tmp_path):
    node = b"$Nodes\n2\n" + struct.pack("<i3di3d", 1, 0, 0, 0, 2, 1, 1, 0) + b"\n$EndNodes\n"
    line = b"$Elements\n1\n" + struct.pack("<3i", 1, 1, 64) + struct.pack("<i", 7) + struct.pack("<64i", *range(64)) + \
        struct.pack("<2i", 1, 2) + b"$EndElements\n"
    _, svg = convert_msh(tmp_path, binary_head("2.2") + node + line)
    assert len(cell_outlines(svg)) >= 1
    # a declared count of 0 takes the end marker right after the count line
    convert_msh(tmp_path, binary_head("2.2") + node + b"$Elements\n0\n$EndElements\n")


def test_binary_40_reports_the_narrow_error_when_both_widths_fail(tmp_path):
    data = sb.gmsh_binary(square(), "4.0", size_t=4)
    broken = data.replace(b"$EndElements", b"$EndElementz")
    assert fails(tmp_path, broken) == "invalid input: expected Gmsh $EndElements, found '$EndElementz'"


@pytest.mark.parametrize("version, size_t", [("2.2", 4), ("4.0", 8), ("4.1", 8), ("4.1", 4)])
def test_big_endian_files_read_like_little_endian_ones(tmp_path, version, size_t):
    little = body(convert_msh(tmp_path, sb.gmsh_binary(square(), version, size_t=size_t))[1])
    assert body(convert_msh(tmp_path, sb.gmsh_binary(square(), version, big=True, size_t=size_t))[1]) == little


# ---------------------------------------------------------------- text MSH 4


def text41(nodes, elements="0 0 0 0"):
    return f"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n{nodes}\n$EndNodes\n$Elements\n{elements}\n" \
           "$EndElements\n".encode()


def text40(nodes, elements="0 0"):
    return f"$MeshFormat\n4.0 0 8\n$EndMeshFormat\n$Nodes\n{nodes}\n$EndNodes\n$Elements\n{elements}\n" \
           "$EndElements\n".encode()


def test_text_tokens_may_be_spread_over_lines(tmp_path):
    compact = sb.gmsh4_text(square(), "4.1")
    spread = compact.decode().replace("$Nodes\n", "$Nodes\n\n").replace(" ", "\n").replace(
        "$MeshFormat\n4.1\n0\n8", "$MeshFormat\n4.1 0 8").encode()
    assert body(convert_msh(tmp_path, spread)[1]) == body(convert_msh(tmp_path, compact)[1])


def test_text_parametric_nodes_and_second_order_elements(tmp_path):
    # a surface block with parametric values: two more reals per node; the ten-node
    # tetrahedron draws the four faces of its corners
    nodes = "1 10\n1 2 1 10\n" + "\n".join(f"{i + 1} {i % 3} {i // 3} {i * 0.1} 0.5 0.5" for i in range(10))
    elements = "2 2\n1 3 11 1\n1 1 2 3 4 5 6 7 8 9 10\n1 0 15 1\n2 5\n"
    _, svg = convert_msh(tmp_path, text40(nodes, elements))
    assert len(cell_outlines(svg)) == 4


@pytest.mark.parametrize("data, message", [
    (text41("1 1 0 1\n0 1 0 1\n1\n0 0 0"), "invalid input: invalid Gmsh node tag range"),
    (text41("1 1 1 1\n0 1 0 1\n2\n0 0 0"), "invalid input: invalid or duplicate Gmsh node tag 2"),
    (text41("1 1 1 1\n0 1 0 1\n1\n0 0 0 7"), "invalid input: Gmsh MSH 4.1 node blocks do not match the declared total"),
    (text41("1 2 1 2\n0 1 0 2\n1 1\n0 0 0\n1 1 1"),
     "invalid input: Gmsh MSH 4.1 node blocks do not match the declared total"),
    (text41("1 1 1 1\n0 1 0 2\n1\n0 0 0"), "invalid input: Gmsh node block sizes exceed the declared node count"),
    (text40("1 1\n1 0 0 1\n1 nan 0 0"), "invalid input: Gmsh MSH 4.0 node has a non-finite or out-of-range coordinate"),
    (text40("1 1\n1 0 0 1\n1 1.0000001e12 0 0"),
     "invalid input: Gmsh MSH 4.0 node has a non-finite or out-of-range coordinate"),
    (text40("1 1\n1 0 2 1\n1 0 0 0"), "invalid input: invalid Gmsh MSH 4.0 node block header"),
    (text40("1 1000001"), "safety limit exceeded: Gmsh MSH 4.0 node or block count exceeds 1000000"),
    (text40("1 1\n1 0 0 1\n0 0 0 0"), "invalid input: invalid or duplicate Gmsh node tag 0"),
    (text40("1 1\n1 0 0 1\n1 1e12 0 0", "1 1\n1 0 99 0"), "unsupported input: Gmsh element type 99 is not supported"),
    (text40("1 1\n1 0 0 1\n1 0 0 0", "1 1\n1 0 15 2\n1 1\n2 1"),
     "invalid input: invalid Gmsh MSH 4.0 element block header"),
    (text40("1 1\n1 0 0 1\n1 0 0 0", "1 2\n1 0 15 1\n1 1"),
     "invalid input: Gmsh MSH 4.0 element blocks do not match the declared total"),
    (text40("1 1\n1 0 0 1\n1 0 0 0", "1 1\n1 0 15 1\n1 1 1"),
     "invalid input: Gmsh MSH 4.0 element blocks do not match the declared total"),
    (text40("1 1\n1 0 0 1\n1 0 0 0", "1 1\n1 0 15 1\n1 2"), "invalid input: Gmsh element 1 references unknown node 2"),
    (text41("1 1 1 1\n0 1 0 1\n1\n0 0 0", "1 1 0 1\n0 1 15 1\n1 1"), "invalid input: invalid Gmsh element tag range"),
    (text41("1 1 1 1\n0 1 0 1\n1\n0 0 0", "1 1 1 1\n0 1 15 1\n2 1"),
     "invalid input: invalid or duplicate Gmsh element tag 2"),
    (b"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n0 0 1 0\n", "invalid input: Gmsh file is missing $EndNodes"),
    (text41("1 1 1 1\n0 1 0 1\n1\n0 0 0").replace(b"$Elements", b"$Elementz"),
     "invalid input: Gmsh file is missing $Elements"),
    (text41("1 x"), "invalid input: invalid Gmsh node count 'x': invalid digit found in string"),
])
def test_text_messages(tmp_path, data, message):
    assert fails(tmp_path, data) == message


def test_text_zero_elements_may_declare_any_tag_range(tmp_path):
    convert_msh(tmp_path, text41("1 1 1 1\n0 1 0 1\n1\n0 0 0", "0 0 9 3"))


TRIANGLE_NODES = "1 3 1 3\n2 1 0 3\n1\n2\n3\n0 0 0\n1 0 0\n0 1 0"
TRIANGLE_ELEMENTS = "1 1 1 1\n2 1 2 1\n1 1 2 3"


@pytest.mark.parametrize("nodes, elements", [
    # signs, points and exponents the plain-number path hands to the general readers
    ("1 3 1 3\n2 1 0 +3\n+1\n2\n3\n0.0 .0 0e0\n1.0E+00 0 -.0\n.0 1e0 0", TRIANGLE_ELEMENTS),
    # tabs, a no-break space and an em space between tokens
    ("1\t3 1 3\n2 1\u00a00 3\n1\n2\n3\n0 0\t0\n1\u00a00 0\n0 1 0", "1 1 1 1\n2 1 2 1\n1 1\u2003 2 3"),
    # tokens spread over lines and separated by blank lines
    (TRIANGLE_NODES.replace(" ", "\n"), "1 1 1 1\n\n2 1 2 1\n\n1\n1\n2\n3"),
])
def test_text_token_forms_give_the_plain_page(tmp_path, nodes, elements):
    reference = body(convert_msh(tmp_path, text41(TRIANGLE_NODES, TRIANGLE_ELEMENTS))[1])
    assert body(convert_msh(tmp_path, text41(nodes, elements))[1]) == reference


@pytest.mark.parametrize("nodes, elements, message", [
    (TRIANGLE_NODES.replace("1 0 0\n", "1e999 0 0\n"), TRIANGLE_ELEMENTS,
     "invalid input: Gmsh MSH 4.1 node has a non-finite or out-of-range coordinate"),
    (TRIANGLE_NODES.replace("1 0 0\n", "1.5x 0 0\n"), TRIANGLE_ELEMENTS,
     "invalid input: invalid Gmsh node x coordinate '1.5x': invalid float literal"),
    (TRIANGLE_NODES.replace("1 0 0\n", "1 --1 0\n"), TRIANGLE_ELEMENTS,
     "invalid input: invalid Gmsh node y coordinate '--1': invalid float literal"),
    (TRIANGLE_NODES, "1 1 1 1\n2 1 2 1\n1 1 2 18446744073709551616",
     "invalid input: invalid Gmsh element node tag '18446744073709551616': number too large to fit in target type"),
    (TRIANGLE_NODES, "1 1 1 1\n2 1 2 1\n1 1 2 3x",
     "invalid input: invalid Gmsh element node tag '3x': invalid digit found in string"),
    (TRIANGLE_NODES, "1 1 1 1\n2 1 2 1\n1 1 2 -3",
     "invalid input: invalid Gmsh element node tag '-3': invalid digit found in string"),
])
def test_text_token_faults_keep_their_messages(tmp_path, nodes, elements, message):
    assert fails(tmp_path, text41(nodes, elements)) == message


def solids_mesh():
    """A vertex (which draws nothing), hexahedra sharing a face, a wedge on top (with a
    triangle on its top face), a pyramid on a hexahedron's side, tetrahedra sharing a face and
    one of them thrice over, each cell with its own value."""
    points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1),
              (2, 0, 0), (2, 1, 0), (2, 0, 1), (2, 1, 1), (0, 0, 2), (1, 0, 2), (0, 1, 2), (0.5, -1, 0.5),
              (3, 0.5, 0.5), (3, 1, 1)]
    cells = [(1, [15]), (12, [0, 1, 2, 3, 4, 5, 6, 7]), (12, [1, 8, 9, 2, 5, 10, 11, 6]), (13, [4, 5, 7, 12, 13, 14]),
             (5, [12, 13, 14]), (14, [0, 1, 5, 4, 15]), (10, [8, 9, 10, 16]), (10, [9, 10, 16, 17]),
             (10, [9, 10, 16, 17]), (10, [17, 16, 10, 9])]
    return sb.Mesh(points, cells, cell_scalars=[float(k) for k in range(len(cells))])


# Binary Gmsh meshes and one-piece VTK XML files hold their 3-D cells whole and make only
# the boundary faces; the text readers make every face first. Both draw the same cells, in
# the same order, a cell repeated on the same corners counted once and faces that two
# different cells share left out.
@pytest.mark.parametrize("whole, expanded", [
    (("m.msh", lambda m: sb.gmsh_binary(m, "2.2")), ("t.msh", sb.gmsh22_of)),
    (("m.msh", lambda m: sb.gmsh_binary(m, "4.1")), ("t.msh", sb.gmsh22_of)),
    (("m.vtu", lambda m: sb.vtu(m, "appended", compress=True)), ("t.vtk", sb.legacy_text)),
    (("m.vtu", lambda m: sb.vtu(m, "ascii")), ("t.vtk", sb.legacy_text)),
])
@pytest.mark.parametrize("values", [True, False])
def test_solids_held_whole_draw_as_their_expanded_twin(tmp_path, whole, expanded, values):
    mesh = solids_mesh()
    if not values:
        # Cells without values join the table a run at a time.
        mesh.cell_scalars = None
    (a, build_a), (b, build_b) = whole, expanded
    (tmp_path / "a").mkdir(), (tmp_path / "b").mkdir()
    _, held = page(tmp_path / "a", a, build_a(mesh))
    _, made = page(tmp_path / "b", b, build_b(mesh))
    cells = mesh_cells(made)
    assert 0 < len(cells) < 6 * 2 + 5 + 3 * 5 + 4 * 4 + 1
    assert mesh_cells(held) == cells
    assert body(held) == body(made)


def test_medit_solids_held_whole_draw_as_their_expanded_twin(tmp_path):
    mesh = solids_mesh()
    tets = [ids for t, ids in mesh.cells if t == 10]
    medit = ["MeshVersionFormatted 2", "Dimension 3", "Vertices", str(len(mesh.points))]
    medit += [" ".join(map(str, p)) + " 0" for p in mesh.points]
    medit += ["Triangles", "1", "13 14 15 0", "Tetrahedra", str(len(tets))]
    medit += [" ".join(str(i + 1) for i in ids) + " 0" for ids in tets]
    (tmp_path / "a").mkdir(), (tmp_path / "b").mkdir()
    _, held = page(tmp_path / "a", "m.mesh", ("\n".join(medit) + "\nEnd\n").encode())
    twin = sb.Mesh(mesh.points, [(5, [12, 13, 14])] + [(10, ids) for ids in tets])
    _, made = page(tmp_path / "b", "t.msh", sb.gmsh22(twin))
    # The triangle and the three outer faces of each tetrahedron: the second, listed three
    # times, counts once, so only the face the two share is inside.
    assert len(cell_outlines(made)) == 1 + 3 + 3
    assert mesh_cells(held) == mesh_cells(made)
