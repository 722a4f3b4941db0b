"""Mesh pages stay within the million elements that SVG viewers open: above that the cells
of one colour are joined into one path, with a notice naming both counts."""

import re
import shutil
import subprocess

import pytest

from cad.cad_helpers import convert


def tetra_row(count):
    """MEDIT text: a row of `count` tetrahedra over count + 3 points, each sharing a face with
    the next: 2 * count + 2 faces on the boundary."""
    points = [(i * 0.5, (i % 2) * 1.0, (i % 3) * 0.5) for i in range(count + 3)]
    lines = ["MeshVersionFormatted 2", "Dimension 3", "Vertices", str(len(points))]
    lines += [f"{x} {y} {z} 0" for x, y, z in points]
    lines += ["Tetrahedra", str(count)]
    lines += [f"{i + 1} {i + 2} {i + 3} {i + 4} {i % 7}" for i in range(count)]
    lines.append("End")
    return ("\n".join(lines) + "\n").encode()


def elements(svg):
    return len(re.findall(r"<[a-zA-Z]", svg))


def test_small_mesh_keeps_one_element_per_cell(tmp_path):
    report, pages = convert(tmp_path, "small.mesh", tetra_row(10))
    assert pages[0].count("<path") == 1 + 22 and not any("joined" in w for w in report["warnings"])


def test_mesh_of_499990_tetrahedra_gives_a_page_viewers_open(tmp_path):
    # 1,999,960 faces, 999,982 of them on the boundary: more cells than elements a page holds.
    report, pages = convert(tmp_path, "big.mesh", tetra_row(499990))
    svg = pages[0]
    assert elements(svg) <= 1000000
    notice = [w for w in report["warnings"] if "joined" in w]
    assert len(notice) == 1 and re.fullmatch(
        r"mesh page joined its 999982 drawn cells by colour into (\d+) paths to stay within 1000000 SVG elements",
        notice[0])
    assert max(len(d) for d in re.findall(r' d="([^"]*)"', svg)) < 10**7
    if shutil.which("rsvg-convert"):
        page = tmp_path / "page.svg"
        page.write_text(svg, encoding="utf-8")
        subprocess.run(["rsvg-convert", "-w", "200", "-o", str(tmp_path / "page.png"), str(page)], check=True)


def cube_row_msh(cubes):
    """MSH 2.2: a row of unit cubes, each cut into six tetrahedra (24 faces per cube)."""
    nodes = [(x, y, z) for x in range(cubes + 1) for y in (0, 1) for z in (0, 1)]
    lines = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", str(len(nodes))]
    lines += [f"{i + 1} {x} {y} {z}" for i, (x, y, z) in enumerate(nodes)]
    tets = []
    for c in range(cubes):
        v = [4 * (c + dx) + 2 * dy + dz + 1 for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
        a, b, c2, d, e, f, g, h = v
        tets += [(a, b, d, h), (a, d, c2, h), (a, c2, g, h), (a, g, e, h), (a, e, f, h), (a, f, b, h)]
    lines += ["$EndNodes", "$Elements", str(len(tets))]
    lines += [f"{k + 1} 4 2 0 1 {p} {q} {r} {s}" for k, (p, q, r, s) in enumerate(tets)]
    lines.append("$EndElements")
    return ("\n".join(lines) + "\n").encode()


def test_gmsh_mesh_of_more_than_two_million_edges_draws_its_boundary(tmp_path):
    # 58,000 cubes: 348,000 tetrahedra, once 2,088,000 drawn edges and a sample of them; now
    # the 1,392,000 faces less the ones two tetrahedra share: the row's boundary, whole.
    report, pages = convert(tmp_path, "row.msh", cube_row_msh(58000))
    assert not any("sampled" in w for w in report["warnings"])
    assert pages[0].count("<path") == 1 + 8 * 58000 + 4 or any("joined" in w for w in report["warnings"])
    assert elements(pages[0]) <= 1000000
