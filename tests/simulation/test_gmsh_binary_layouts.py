"""Binary MSH 4.1 tetrahedra in the layouts Gmsh and other writers use (node blocks in and out
of order, tags with gaps, several element blocks, repeated corners, other cells beside them,
4-byte size_t, big-endian) draw the page of the same mesh written as binary MSH 2.2; node
blocks with faults keep their messages."""

import itertools
import struct

import pytest

from simulation import sim_builder as sb
from simulation.test_sim_pages import body, error_of, page

_names = itertools.count()


def cube_tetrahedra(n):
    """The points of an n x n x n grid of unit cubes and its cubes cut into 6 tetrahedra each
    (corner indices from 0)."""
    points = [(float(i), float(j), float(k)) for i in range(n + 1) for j in range(n + 1) for k in range(n + 1)]
    tets = []
    for i, j, k in itertools.product(range(n), repeat=3):
        v = [((i + dx) * (n + 1) + j + dy) * (n + 1) + k + dz for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
        a, b, c, d, e, f, g, h = v
        tets += [[a, b, d, h], [a, d, c, h], [a, c, g, h], [a, g, e, h], [a, e, f, h], [a, f, b, h]]
    return points, tets


def msh41(points, node_blocks, element_blocks, size_t=8, big=False):
    """Binary MSH 4.1: node_blocks lists the point indices of each block (tag = index + 1
    unless `points` is a dict of tag -> point); element_blocks is a list of (Gmsh type,
    [(element tag, [node tags])])."""
    e, st = (">" if big else "<"), ("Q" if size_t == 8 else "I")

    def pk(f, *v):
        return struct.pack(e + f, *v)

    coords = points if isinstance(points, dict) else {i + 1: p for i, p in enumerate(points)}
    tags = [t for block in node_blocks for t in block]
    nodes = pk(f"4{st}", len(node_blocks), len(tags), min(tags), max(tags))
    for block in node_blocks:
        nodes += pk(f"3i{st}", 3, 1, 0, len(block)) + pk(f"{len(block)}{st}", *block)
        nodes += b"".join(pk("3d", *coords[t]) for t in block)
    count = sum(len(b) for _, b in element_blocks)
    el_tags = [t for _, b in element_blocks for t, _ in b]
    el = pk(f"4{st}", len(element_blocks), count, min(el_tags), max(el_tags))
    for gt, records in element_blocks:
        el += pk(f"3i{st}", 3, 1, gt, len(records))
        for tag, ids in records:
            el += pk(f"{1 + len(ids)}{st}", tag, *ids)
    head = f"$MeshFormat\n4.1 1 {size_t}\n".encode() + pk("i", 1) + b"\n$EndMeshFormat\n"
    return head + b"$Nodes\n" + nodes + b"\n$EndNodes\n$Elements\n" + el + b"\n$EndElements\n"


def reference(points, cells):
    """The same mesh as binary MSH 2.2, read by the field-by-field readers."""
    return sb.gmsh_binary(sb.Mesh(points, cells), "2.2", views=[])


def tet_records(tets, first_tag=1):
    return [(first_tag + k, [i + 1 for i in t]) for k, t in enumerate(tets)]


POINTS, TETS = cube_tetrahedra(3)
N = len(POINTS)
IN_ORDER = [list(range(1, N + 1))]


def layout(name):
    """(points, cells as VTK (type, corner indices), binary 4.1 bytes) of one layout."""
    cells = [(10, t) for t in TETS]
    if name == "one block each":
        return POINTS, cells, msh41(POINTS, IN_ORDER, [(4, tet_records(TETS))])
    if name == "nodes in three blocks in order":
        blocks = [list(range(1, 20)), list(range(20, 41)), list(range(41, N + 1))]
        return POINTS, cells, msh41(POINTS, blocks, [(4, tet_records(TETS))])
    if name == "nodes in reverse order":
        return POINTS, cells, msh41(POINTS, [list(range(N, 0, -1))], [(4, tet_records(TETS))])
    if name == "second node block out of order":
        blocks = [list(range(1, 30)), list(range(N, 29, -1))]
        return POINTS, cells, msh41(POINTS, blocks, [(4, tet_records(TETS))])
    if name == "tetrahedra in two blocks":
        half = len(TETS) // 2
        blocks = [(4, tet_records(TETS[:half])), (4, tet_records(TETS[half:], half + 1))]
        return POINTS, cells, msh41(POINTS, IN_ORDER, blocks)
    if name == "element tags out of order":
        records = tet_records(TETS)
        records[40], records[41] = records[41], records[40]
        return POINTS, cells, msh41(POINTS, IN_ORDER, [(4, records)])
    if name == "a tetrahedron with a repeated corner":
        tets = [list(t) for t in TETS]
        tets[7][3] = tets[7][0]
        return POINTS, [(10, t) for t in tets], msh41(POINTS, IN_ORDER, [(4, tet_records(tets))])
    if name == "surface triangles after the tetrahedra":
        tris = [t[:3] for t in TETS[:10]]
        blocks = [(4, tet_records(TETS)), (2, tet_records(tris, len(TETS) + 1))]
        return POINTS, cells + [(5, t) for t in tris], msh41(POINTS, IN_ORDER, blocks)
    if name == "a hexahedron beside the tetrahedra":
        hexa = [0, 16, 20, 4, 1, 17, 21, 5]  # the first cube, corners in Gmsh order
        blocks = [(4, tet_records(TETS[6:])), (5, [(len(TETS), [i + 1 for i in hexa])])]
        return POINTS, [(10, t) for t in TETS[6:]] + [(12, hexa)], msh41(POINTS, IN_ORDER, blocks)
    if name == "node tags with gaps":
        coords = {3 * i + 5: p for i, p in enumerate(POINTS)}
        ids = lambda t: [3 * i + 5 for i in t]
        data = msh41(coords, [sorted(coords)], [(4, [(k + 1, ids(t)) for k, t in enumerate(TETS)])])
        return POINTS, cells, data
    if name == "4-byte size_t":
        return POINTS, cells, msh41(POINTS, IN_ORDER, [(4, tet_records(TETS))], size_t=4)
    if name == "big-endian":
        return POINTS, cells, msh41(POINTS, IN_ORDER, [(4, tet_records(TETS))], big=True)
    raise KeyError(name)


LAYOUTS = ["one block each", "nodes in three blocks in order", "nodes in reverse order",
           "second node block out of order", "tetrahedra in two blocks", "element tags out of order",
           "a tetrahedron with a repeated corner", "surface triangles after the tetrahedra",
           "a hexahedron beside the tetrahedra", "node tags with gaps", "4-byte size_t", "big-endian"]


@pytest.mark.parametrize("name", LAYOUTS)
def test_tetrahedra_layouts_draw_the_page_of_their_msh22_twin(tmp_path, name):
    points, cells, data = layout(name)
    _, svg = page(tmp_path, f"l{next(_names)}.msh", data)
    _, twin = page(tmp_path, f"r{next(_names)}.msh", reference(points, cells))
    assert body(svg) == body(twin)
    assert "<path" in svg


def one_block_nodes(tags, coords):
    return msh41(dict(zip(tags, coords)), [tags], [(4, [(1, tags[:4])])])


@pytest.mark.parametrize("tags, coords, message", [
    ([1, 2, 3, 4], [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, float("nan"))],
     "Gmsh node z coordinate is non-finite"),
    ([1, 2, 3, 4], [(0, 0, 0), (1, 0, 0), (2e12, 1, 0), (0, 0, 1)],
     "Gmsh MSH 4.1 node coordinate is outside the supported range"),
    # a tag repeated within one block replaces its point, and the count falls short
    ([1, 2, 2, 4], [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], "Gmsh MSH 4.1 node blocks do not match the declared total"),
    ([1, 2, 3, 5], [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], None),
])
def test_node_block_faults_keep_their_messages(tmp_path, tags, coords, message):
    data = one_block_nodes(tags, coords)
    if message is None:
        assert "<path" in page(tmp_path, f"f{next(_names)}.msh", data)[1]
        return
    assert error_of(tmp_path, f"f{next(_names)}.msh", data) == "invalid input: " + message


TOP = 2**64 - 1


@pytest.mark.parametrize("tags", [[TOP - 1, TOP, 50, 51], [50, 51, TOP - 1, TOP], [TOP - 3, TOP - 2, TOP - 1, TOP]])
def test_node_tags_up_to_the_largest_draw_their_tetrahedron(tmp_path, tags):
    # The point index once wrapped past the largest id and wrote outside its slot array.
    coords = dict(zip(tags, [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]))
    _, svg = page(tmp_path, f"t{next(_names)}.msh", msh41(coords, [tags], [(4, [(1, tags)])]))
    _, twin = page(tmp_path, f"r{next(_names)}.msh", reference(list(coords.values()), [(10, [0, 1, 2, 3])]))
    assert body(svg) == body(twin)
