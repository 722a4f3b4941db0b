"""Universal files end to end: the dataset scan, nodes of datasets 2411 and 15 in column and
free form, elements of dataset 2412 through the descriptor table, the page stamp, the CAD
front door's road, notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

SQUARE = [(1, 0.0, 0.0, 0.0), (2, 1.0, 0.0, 0.0), (3, 1.0, 1.0, 0.0), (4, 0.0, 1.0, 0.0)]


def dataset(number, lines):
    return "    -1\n" + f"{number:>6}\n" + "".join(line + "\n" for line in lines) + "    -1\n"


def nodes_2411(points=SQUARE, system=0):
    lines = []
    for i, x, y, z in points:
        lines.append(f"{i:10d}{system:10d}{1:10d}{11:10d}")
        lines.append(f"{x:25.16E}{y:25.16E}{z:25.16E}")
    return dataset(2411, lines)


def element(eid, descriptor, ids, per_line=8):
    lines = [f"{eid:10d}{descriptor:10d}{2:10d}{1:10d}{7:10d}{len(ids):10d}"]
    if descriptor < 25:
        lines.append(f"{0:10d}{0:10d}{0:10d}")
    for at in range(0, len(ids), per_line):
        lines.append("".join(f"{i:10d}" for i in ids[at:at + per_line]))
    return lines


def elements_2412(*records):
    return dataset(2412, [line for r in records for line in r])


QUAD = nodes_2411() + elements_2412(element(1, 44, [1, 4, 3, 2]))
QUAD_PAGE = ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def page(tmp_path, text, name="m.unv"):
    report, pages = convert(tmp_path, name, text.encode() if isinstance(text, str) else text)
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.unv"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_quad_page_is_stamped(tmp_path):
    text = "header line outside datasets\n" + dataset(151, ["model", "x"]) + QUAD + dataset(164, ["units"])
    report, svg = page(tmp_path, text)
    assert report["source_format"] == "unv" and 'data-source-format="unv"' in svg
    assert "<title>UNV Universal FEA mesh</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == ["2 non-mesh UNV dataset(s) were ignored (examples: 151, 164)"]


@pytest.mark.parametrize("variant", [
    "\ufeff\ufeff" + QUAD,
    QUAD.replace("\n", "\r\n"),
    "    -1\n    58b\n" + QUAD,
    # free-form coordinates with Fortran exponents, and a line of other length
    QUAD.replace(f"{0.0:25.16E}{1.0:25.16E}{0.0:25.16E}", "0.0D+00  1.0d+00  0.0"),
    # the header and connectivity white-space separated
    QUAD.replace(f"{1:10d}{44:10d}{2:10d}{1:10d}{7:10d}{4:10d}", "1 44 2 1 7 4"),
    # element dataset before its nodes, connectivity over two lines
    elements_2412(element(1, 44, [1, 4, 3, 2], per_line=3)) + nodes_2411(),
])
def test_variants_give_the_quad_page(tmp_path, variant):
    _, svg = page(tmp_path, variant)
    assert cells(svg) == QUAD_PAGE


def test_global_system_one_as_writers_label_it(tmp_path):
    # Mesh writers give the global Cartesian system the label 1 in every node header.
    _, svg = page(tmp_path, nodes_2411(system=1) + elements_2412(element(1, 44, [1, 4, 3, 2])))
    assert cells(svg) == QUAD_PAGE


def test_legacy_dataset_15_forms(tmp_path):
    columns = dataset(15, [f"{i:10d}{0:10d}{0:10d}{11:10d}{x:13.5E}{y:13.5E}{z:13.5E}" for i, x, y, z in SQUARE])
    assert len(columns.splitlines()[2]) == 79
    free = dataset(15, [f"{i} 0 0 11 {x} {y} {z}" for i, x, y, z in SQUARE])
    for nodes in (columns, free):
        _, svg = page(tmp_path, nodes + elements_2412(element(1, 44, [1, 4, 3, 2])), name=f"n{len(nodes)}.unv")
        assert cells(svg) == QUAD_PAGE


CUBE = [(i + 1, float(i % 2), float((i // 2) % 2), float(i // 4)) for i in range(20)]


def test_volumes_and_notices(tmp_path):
    points = CUBE[:8] + [(9, 0.0, 0.0, 1e-13)]
    text = nodes_2411(points) + elements_2412(
        element(1, 115, list(range(1, 9))),
        element(2, 111, [1, 2, 3, 5]),
        element(3, 11, [1, 2]),
        element(4, 42, [1, 2, 3, 4, 5, 6]),
        *[element(10 + k, 170 + k, [1, 2]) for k in range(9)], element(30, 170, [1, 2]))
    report, svg = page(tmp_path, text)
    # The brick and the tetrahedron are drawn as their faces (6 and 4).
    assert len(cells(svg)) == 6 + 4 + 1 + 1
    assert report["warnings"] == [
        "1 higher-order UNV element(s) are shown using corner nodes only",
        "10 unsupported UNV element(s) were skipped (descriptor IDs: 170, 171, 172, 173, 174, 175, 176, 177)"]


def test_parabolic_brick(tmp_path):
    # 116 takes positions 0 6 18 12 2 4 16 14 of its 20 ids as corners.
    order = [1, 9, 2, 10, 3, 11, 4, 12, 13, 14, 15, 16, 5, 17, 6, 18, 7, 19, 8, 20]
    report, svg = page(tmp_path, nodes_2411(CUBE) + elements_2412(element(1, 116, order)))
    assert len(cells(svg)) == 6
    assert report["warnings"][0] == "1 higher-order UNV element(s) are shown using corner nodes only"


E = [f"{1:10d}{44:10d}{2:10d}{1:10d}{7:10d}{4:10d}"]


@pytest.mark.parametrize("text, message", [
    (nodes_2411() + "    -1\n  2412\n" + "\n".join(element(1, 44, [1, 2, 3, 4])) + "\n",
     INVALID + "UNV dataset 2412 is not terminated"),
    (nodes_2411(system=2) + elements_2412(element(1, 44, [1, 2, 3, 4])),
     UNSUPPORTED + "UNV node 1 uses coordinate system 2; only global coordinates are supported"),
    (nodes_2411() + dataset(15, ["1 0 0 11 0 0 0"]), UNSUPPORTED + "UNV contains both legacy node dataset 15 and dataset 2411"),
    (dataset(2411, ["1 0 1"]), INVALID + "UNV 2411 node header requires four integer fields"),
    (dataset(2411, ["1 0 1 x"]), INVALID + "UNV 2411 node header contains an invalid integer"),
    (dataset(2411, ["0 0 1 11", "0 0 0"]), INVALID + "UNV node ID must be positive"),
    (dataset(2411, ["1 0 1 11"]), INVALID + "UNV 2411 node 1 has no coordinate record"),
    (dataset(2411, ["1 0 1 11", "0 0"]), INVALID + "UNV 2411 node 1 requires three coordinates"),
    (dataset(2411, ["1 0 1 11", "0 zz 0"]), INVALID + "UNV 2411 node coordinates contains an invalid coordinate"),
    (dataset(2411, ["1 0 1 11", "0 1e13 0"]), INVALID + "UNV node 1 coordinate is non-finite or outside ±1e12"),
    (dataset(2411, ["1 0 1 11", "0 1 0", "1 0 1 11", "0 1 0"]), INVALID + "duplicate UNV node ID 1"),
    (dataset(15, ["1 0 0 11 0.5 1.5"]), INVALID + "UNV 15 node 1 requires four metadata and three coordinate fields"),
    (dataset(15, ["1 0 0"]), INVALID + "UNV 15 node record requires four integer fields"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7"]), INVALID + "UNV 2412 element header requires six integer fields"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7 -4"]), INVALID + "UNV element 1 has a negative node count"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7 129"]), LIMIT + "UNV element 1 has unsupported node count 129"),
    (nodes_2411() + dataset(2412, ["0 44 2 1 7 4", "1 2 3 4"]), INVALID + "UNV element ID must be positive"),
    (nodes_2411() + elements_2412(element(1, 44, [1, 2, 3, 4]), element(1, 44, [1, 2, 3, 4])),
     INVALID + "duplicate UNV element ID 1"),
    (nodes_2411() + dataset(2412, ["1 11 2 1 7 2"]), INVALID + "UNV beam element 1 has no orientation record"),
    (nodes_2411() + dataset(2412, ["1 11 2 1 7 2", "0 0", "1 2"]),
     INVALID + "UNV beam element 1 requires an orientation record"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7 4", "1 2"]), INVALID + "UNV element 1 has truncated connectivity"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7 4", "1 2 3 4 5"]), INVALID + "UNV element 1 has an invalid connectivity record"),
    (nodes_2411() + dataset(2412, ["1 44 2 1 7 4", "1 2 0 4"]), INVALID + "UNV element node ID must be positive"),
    (nodes_2411() + elements_2412(element(1, 45, [1, 2, 3, 4])),
     INVALID + "UNV element 1 descriptor 45 has 4 connectivity IDs; expected at least 7"),
    (nodes_2411() + elements_2412(element(1, 44, [1, 2, 3, 9])), INVALID + "UNV element 1 references unknown node 9"),
    (elements_2412(element(1, 44, [1, 2, 3, 4])), UNSUPPORTED + "UNV input has no supported node dataset (15 or 2411)"),
    (nodes_2411(), UNSUPPORTED + "UNV input has no supported element dataset 2412"),
    (nodes_2411() + elements_2412(element(1, 170, [1, 2])),
     UNSUPPORTED + "UNV input contains no supported linear or corner-projected element types"),
])
def test_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_text_check_is_unsupported(tmp_path):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.unv", QUAD.encode() + b"\xfe")
    assert str(info.value) == (UNSUPPORTED + "binary or non-UTF-8 UNV data is unsupported: 1 byte at offset "
                               f"{len(QUAD)} forms no character")
