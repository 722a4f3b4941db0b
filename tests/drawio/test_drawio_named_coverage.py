"""Every built-in draw.io shape kind in one generated diagram: each converts through its own
family, none falls back to the placeholder rectangle except the kind that no family paints,
and a kind's own name in the wrong form is the rectangle with its warning."""

import json
import re

import pytest

from drawio_named_helpers import FAMILIES, SELF_NAMED, SHAPE_NAME, _native, read_shape

ALL_KINDS = [kind for kinds in FAMILIES.values() for kind in kinds]
# Kinds that draw nothing for the cell itself.
DRAW_NOTHING = {"group", "waypoint"}
# Kinds the resolution table knows but that no family paints: drawn as the cell rectangle.
RECTANGLE_FALLBACK = {"shadedCube": "mxgraph.infographic.shadedcube"}
# Style a kind needs to draw anything at all.
EXTRA_STYLE = {"polyShape": ";polyCoords=0,0,1,0,1,1"}


def grid_diagram(entries):
    cells = []
    for i, (cid, style) in enumerate(entries):
        x, y = (i % 12) * 220, (i // 12) * 120
        cells.append(f'<mxCell id="{cid}" value="{cid}" style="{style}" vertex="1" parent="1">'
                     f'<mxGeometry x="{x}" y="{y}" width="200" height="100" as="geometry"/></mxCell>')
    return ('<mxfile host="test"><diagram id="d1" name="All"><mxGraphModel><root><mxCell id="0"/>'
            f'<mxCell id="1" parent="0"/>{"".join(cells)}</root></mxGraphModel></diagram></mxfile>')


def convert_grid(tmp_path, entries):
    source = tmp_path / "all.drawio"
    source.write_text(grid_diagram(entries), encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def test_the_families_cover_150_distinct_kinds():
    assert len(ALL_KINDS) == len(set(ALL_KINDS)) == 150
    assert set(SHAPE_NAME) == set(ALL_KINDS)


def test_every_kind_converts_through_its_family(tmp_path):
    entries = [(f"k{i}", f"shape={SHAPE_NAME[kind]}{EXTRA_STYLE.get(kind, '')}") for i, kind in enumerate(ALL_KINDS)]
    entries += [(f"f{i}", f"shape={name}") for i, name in enumerate(RECTANGLE_FALLBACK.values())]
    report, svg = convert_grid(tmp_path, entries)
    assert report["warnings"] == []
    for i, kind in enumerate(ALL_KINDS):
        got = read_shape(svg, f"k{i}")
        if kind in DRAW_NOTHING:
            assert got.outline is None and got.details == [], kind
            continue
        assert got.role == kind, kind
        assert got.outline is not None or got.details, kind
    for i, kind in enumerate(RECTANGLE_FALLBACK):
        x, y = ((len(ALL_KINDS) + i) % 12) * 220, ((len(ALL_KINDS) + i) // 12) * 120
        got = read_shape(svg, f"f{i}")
        assert got.role == kind
        assert got.outline == f"M {x} {y} H {x + 200} V {y + 100} H {x} Z" and got.details == []


NOT_SHAPE_NAMES = sorted(set(ALL_KINDS) - SELF_NAMED)


def test_kind_names_that_are_not_shape_names_fall_back_with_a_warning(tmp_path):
    entries = [(f"k{i}", f"shape={kind}") for i, kind in enumerate(NOT_SHAPE_NAMES)]
    report, svg = convert_grid(tmp_path, entries)
    expected = [f"drawio shape '{kind}' is not drawn; a placeholder rectangle with its label is used instead"
                for kind in NOT_SHAPE_NAMES]
    assert report["warnings"] == expected
    for i, kind in enumerate(NOT_SHAPE_NAMES):
        got = read_shape(svg, f"k{i}")
        assert got.role == kind and got.details == []
        assert re.fullmatch(r"M \S+ \S+ H \S+ V \S+ H \S+ Z", got.outline)


@pytest.mark.parametrize("written", ["DoorLeft", "DOORLEFT", "doorleft"])
def test_shape_names_are_matched_after_lower_casing(tmp_path, written):
    report, svg = convert_grid(tmp_path, [("d", f"shape={written}")])
    assert report["warnings"] == []
    assert read_shape(svg, "d").role == "doorLeft"
