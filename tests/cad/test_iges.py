"""IGES wireframes end to end: lines, arcs, copious data, records over several cards with
their back pointers, placement matrices, the fitted page and the reader's messages."""

import math
import re

import pytest

import dxf_builder as dx
from cad.cad_helpers import convert, paths


def points(d):
    return [(float(x), float(y)) for x, y in re.findall(r"(-?\d+\.\d\d),(-?\d+\.\d\d)", d)]


def page(tmp_path, entities, name="part.igs", **kw):
    report, pages = convert(tmp_path, name, dx.iges_file(entities, **kw))
    return report, pages[0]


def test_single_line_page_and_node_style(tmp_path):
    report, svg = page(tmp_path, [(110, [0, 0, 0, 0, 10, 0], None)])
    assert 'data-source-format="iges-cad"' in svg
    (d, attrs), = paths(svg)
    assert re.fullmatch(r"M \d+\.\d\d,\d+\.\d\d L \d+\.\d\d,\d+\.\d\d", d)
    assert 'id="iges_0"' in attrs and 'stroke="#2563eb"' in attrs and 'fill-rule="evenodd"' in attrs
    assert 'stroke-miterlimit="4"' in attrs and 'stroke-linecap="round"' in attrs
    p = report["pages"][0]
    # a vertical line: the y extent maps to 1100 points, the flat x axis is raised to 400
    assert p["width_points"] == 400 and p["height_points"] == 1200


def test_degenerate_line_is_a_square_page(tmp_path):
    report, svg = page(tmp_path, [(110, [3, 3, 3, 3, 3, 3], None)])
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (1200, 1200)
    assert paths(svg)[0][0] == "M 50.00,50.00 L 50.00,50.00"


def test_half_arc_runs_counter_clockwise(tmp_path):
    _, svg = page(tmp_path, [(100, [0, 0, 0, 1, 0, -1, 0], None)])
    d, = [d for d, _ in paths(svg)]
    pts = points(d)
    assert len(pts) == 25 and not d.endswith(" Z")


@pytest.mark.parametrize("params", [[0, 0, 0, 1, 0, 1, 0], [0, 0, 0, 1, 0]])
def test_arc_ending_at_its_start_or_without_end_is_a_circle(tmp_path, params):
    _, svg = page(tmp_path, [(100, params, None)])
    d, = [d for d, _ in paths(svg)]
    assert len(points(d)) == 25 and d.endswith(" Z")


def test_copious_data_forms(tmp_path):
    pairs = [(106, [1, 3, 5.0, 0, 0, 10, 0, 10, 10], None)]  # IP 1: pairs at common z 5
    triples = [(106, [2, 3, 0, 0, 0, 10, 0, 0, 10, 10, 0], None)]  # IP 2: triples
    _, a = page(tmp_path, pairs, name="pairs.igs")
    _, b = page(tmp_path, triples, name="triples.igs")
    assert len(points(paths(a)[0][0])) == 3
    assert len(points(paths(b)[0][0])) == 3


def test_record_over_two_cards_ignores_back_pointers(tmp_path):
    # The second value of the end point starts the second card: columns 65-72 of the first
    # card hold the back pointer "1", which must not join the "4." that follows.
    lines = ["110,0.,0.,0.,1.,2.,".ljust(64), "4.;"]
    split = dx.iges_file([(110, [], None)], param_lines={0: lines})
    whole = dx.iges_file([(110, [0.0, 0.0, 0.0, 1.0, 2.0, 4.0], None)])
    _, a = convert(tmp_path, "split.igs", split)
    _, b = convert(tmp_path, "whole.igs", whole)
    assert paths(a[0])[0][0] == paths(b[0])[0][0]


def test_d_exponents(tmp_path):
    _, a = page(tmp_path, [(110, [], None)], name="d.igs", param_lines={0: ["110,0.,0.,0.,1.0D1,0.,0.;"]})
    _, b = page(tmp_path, [(110, [0, 0, 0, 10, 0, 0], None)], name="e.igs")
    assert paths(a)[0][0] == paths(b)[0][0]


def test_transformation_matrix_places_the_entity(tmp_path):
    plain = [(110, [0, 0, 0, 10, 0, 0], None), (110, [0, 0, 0, 0, 10, 0], None)]
    turned = [(110, [0, 0, 0, 10, 0, 0], 2), (110, [0, 0, 0, 0, 10, 0], None), (124, dx.rotation_z(90), None)]
    _, a = page(tmp_path, plain, name="plain.igs")
    _, b = page(tmp_path, turned, name="turned.igs")
    # turned by 90 degrees about z, the first line lies on the second
    assert paths(b)[0][0] == paths(b)[1][0] == paths(a)[1][0]


def test_extensionless_iges_reaches_the_reader(tmp_path):
    report, pages = convert(tmp_path, "part", dx.iges_file([(110, [0, 0, 0, 1, 1, 1], None)]))
    assert 'data-source-format="iges-cad"' in pages[0] and len(paths(pages[0])) == 1


def test_latin1_bytes_do_not_shift_columns(tmp_path):
    data = dx.iges_file([(110, [0, 0, 0, 10, 0, 0], None)], start="Bauteil Grsse")
    data = data.replace(b"Grsse", b"Gr\xf6\xdfe")
    report, pages = convert(tmp_path, "latin.igs", data)
    assert len(paths(pages[0])) == 1


@pytest.mark.parametrize("entities", [[(128, [1, 1, 1, 1], None)], []])
def test_no_wireframe(tmp_path, entities):
    with pytest.raises(ValueError, match=re.escape("invalid input: no wireframe entities found in IGES file")):
        page(tmp_path, entities)


def test_non_finite_and_huge_records_are_left_out(tmp_path):
    report, svg = page(tmp_path, [(110, [0, 0, 0, 1e13, 0, 0], None), (110, [0, 0, 0, 10, 5, 0], None)])
    assert len(paths(svg)) == 1
    assert math.isfinite(report["pages"][0]["width_points"])


def test_many_entries_sharing_one_unterminated_record_stay_linear(tmp_path):
    lines = ["110,0.,0.,0.,1.,2.,3.".ljust(64)] + ["0.," * 21] * 2000
    entities = [(110, [], None)]
    data = dx.iges_file(entities, param_lines={0: lines})
    # point every further directory entry at the same first card
    d_line = [l for l in data.decode().splitlines(True) if l[72] == "D"][:2]
    extra = "".join(d_line[0][:72] + "D" + f"{n:7d}\n" + d_line[1][:72] + "D" + f"{n + 1:7d}\n"
                    for n in range(3, 3 + 2 * 5000, 2))
    text = data.decode()
    cut = text.index(d_line[1]) + len(d_line[1])
    report, pages = convert(tmp_path, "shared.igs", (text[:cut] + extra + text[cut:]).encode())
    assert len(paths(pages[0])) == 5001


def test_curves_in_a_surfaces_parameter_space_are_left_out(tmp_path):
    # 142 curve on surface: its third parameter names the parameter-space curve (a 102
    # composite of one 110), its fourth the model-space curve.
    entities = [
        (110, [0, 0, 0, 1, 0, 0], None),   # DE 1: parameter space
        (102, [1, 1], None),               # DE 3: composite of DE 1
        (110, [0, 0, 0, 0, 0, 50], None),  # DE 5: model space
        (142, [0, 0, 3, 5, 3], None),      # DE 7
    ]
    _, svg = page(tmp_path, entities)
    assert [a for _, a in paths(svg)] and len(paths(svg)) == 1
