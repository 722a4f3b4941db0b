"""Outlines and strokes of the SVG input. All of a path's subpaths make one node, filled with
the path's fill rule, so the inner subpath of a ring or of a letter o is its hole; and every
stroke keeps the caps, joins and miter limit the document gives it."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def page_of(tmp_path, body):
    source = tmp_path / "p.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def outlines(page):
    """(id, d, fill-rule) of each drawn path node."""
    return [(n.getAttribute("id"), n.getAttribute("d"), n.getAttribute("fill-rule"))
            for n in minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
            if n.getAttribute("id").startswith("svg-")]


RING = 'd="M0 0 H9 V9 H0 Z M3 3 V6 H6 V3 Z"'
RING_D = "M 0 0 L 9 0 L 9 9 L 0 9 L 0 0 Z M 3 3 L 3 6 L 6 6 L 6 3 L 3 3 Z"
SHEET = "<style>.eo{fill-rule:evenodd}</style>"


@pytest.mark.parametrize("body, nodes", [
    pytest.param(f"<path {RING}/>", [("svg-poly-1", RING_D, "nonzero")], id="one-node-nonzero-by-default"),
    pytest.param(f'<path {RING} fill-rule="evenodd"/>', [("svg-poly-1", RING_D, "evenodd")], id="attribute"),
    pytest.param(f'<path {RING} style="fill-rule: EvenOdd"/>', [("svg-poly-1", RING_D, "evenodd")], id="style"),
    pytest.param(f'{SHEET}<path class="eo" {RING}/>', [("svg-poly-1", RING_D, "evenodd")], id="style-sheet"),
    pytest.param(f'<g fill-rule="evenodd"><g><path {RING}/></g></g><path {RING}/>',
                 [("svg-poly-1", RING_D, "evenodd"), ("svg-poly-3", RING_D, "nonzero")],
                 id="inherited-and-ends-with-its-group"),
    pytest.param(f'<g style="fill-rule:evenodd"><path {RING} fill-rule="nonzero"/><path {RING} fill-rule="odd"/></g>',
                 [("svg-poly-1", RING_D, "nonzero"), ("svg-poly-3", RING_D, "evenodd")],
                 id="own-rule-wins-unreadable-inherits"),
    pytest.param(f'<defs><path id="r" {RING}/></defs><use href="#r" fill-rule="evenodd"/>',
                 [("svg-poly-1", RING_D, "evenodd")], id="use-copy-inherits"),
    # Numbering follows the subpaths read, so a shape after the path keeps its number.
    pytest.param(f'<path {RING}/><rect width="2" height="2"/>',
                 [("svg-poly-1", RING_D, "nonzero"), ("svg-rect-3", "M 0 0 h 2 v 2 h -2 Z", "nonzero")],
                 id="numbering"),
    pytest.param('<path d="M0 0 L5 5 M10 10 L20 20" fill="none" stroke="red"/>',
                 [("svg-poly-1", "M 0 0 L 5 5 M 10 10 L 20 20", "nonzero")], id="open-subpaths"),
    pytest.param('<polygon points="0,0 9,0 0,9 9,9" fill-rule="evenodd"/>',
                 [("svg-poly-1", "M 0 0 L 9 0 L 0 9 L 9 9 Z", "evenodd")], id="polygon"),
    pytest.param('<path d="M0 0 H9 V9 Z"/><path d="M0 0 H9 V9 Z"/>',
                 [("svg-poly-1", "M 0 0 L 9 0 L 9 9 L 0 0 Z", "nonzero"),
                  ("svg-poly-2", "M 0 0 L 9 0 L 9 9 L 0 0 Z", "nonzero")], id="two-paths-two-nodes"),
])
def test_path_is_one_outline_with_its_fill_rule(tmp_path, body, nodes):
    assert outlines(page_of(tmp_path, body)) == nodes


def test_subpath_out_of_range_is_left_out_of_the_outline(tmp_path):
    page = page_of(tmp_path, '<path d="M0 0 H9 V9 Z M0 0 H1e300 V9 Z M3 3 H6 V6 Z"/>')
    assert outlines(page) == [("svg-poly-1", "M 0 0 L 9 0 L 9 9 L 0 0 Z M 3 3 L 6 3 L 6 6 L 3 3 Z", "nonzero")]
    assert "SVG shapes with non-finite or out-of-range coordinates were omitted" in page


def strokes(page):
    """(id, stroke-linecap, stroke-linejoin, stroke-miterlimit) of each stroked path node."""
    return [(n.getAttribute("id"), n.getAttribute("stroke-linecap"), n.getAttribute("stroke-linejoin"),
             n.getAttribute("stroke-miterlimit"))
            for n in minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
            if n.getAttribute("id").startswith("svg-") and n.getAttribute("stroke") != "none"]


LINE = '<line x2="9" y2="9" stroke="red"'
CAPS = "<style>.j{stroke-linejoin:bevel;stroke-linecap:square}</style>"


@pytest.mark.parametrize("body, nodes", [
    # Not given: butt caps, miter joins and no limit written, so the viewer's default of 4 holds.
    pytest.param(f"{LINE}/>", [("svg-line-1", "butt", "miter", "")], id="defaults"),
    pytest.param(f'{LINE} stroke-linecap="round" stroke-linejoin="bevel" stroke-miterlimit="10"/>',
                 [("svg-line-1", "round", "bevel", "10")], id="attributes"),
    pytest.param(f'{LINE} style="stroke-linecap: Square; stroke-linejoin:round; stroke-miterlimit:2.5"/>',
                 [("svg-line-1", "square", "round", "2.5")], id="style"),
    pytest.param(f'{CAPS}<polyline class="j" points="0,0 5,5 9,0" fill="none" stroke="blue"/>',
                 [("svg-poly-1", "square", "bevel", "")], id="style-sheet"),
    pytest.param('<g stroke-linecap="round" style="stroke-linejoin:round"><g stroke-miterlimit="7">'
                 '<rect width="5" height="5" stroke="red"/><circle r="3" stroke="red"/>'
                 '<path d="M0 0 L9 9 M1 0 L9 8" stroke="red"/></g></g><rect width="5" height="5" stroke="red"/>',
                 [("svg-rect-1", "round", "round", "7"), ("svg-circle-2", "round", "round", "7"),
                  ("svg-poly-3", "round", "round", "7"), ("svg-rect-5", "butt", "miter", "")],
                 id="inherited-and-ends-with-its-group"),
    pytest.param(f'<g stroke-linecap="round" stroke-miterlimit="8">{LINE} stroke-linecap="cap" '
                 'stroke-linejoin="miter-clip" stroke-miterlimit="0.5"/></g>',
                 [("svg-line-1", "round", "miter", "8")], id="unreadable-and-below-one-inherit"),
    pytest.param(f'<defs>{LINE} id="l"/></defs><use href="#l" stroke-linecap="round"/>',
                 [("svg-line-1", "round", "miter", "")], id="use-copy-inherits"),
    # A rotated or rounded rect and an ellipse are drawn as paths, with the same stroke.
    pytest.param('<rect width="5" height="5" rx="1" stroke="red" stroke-linejoin="round" transform="rotate(30)"/>'
                 '<ellipse rx="4" ry="2" stroke="red" stroke-linecap="square"/>',
                 [("svg-poly-1", "butt", "round", ""), ("svg-poly-2", "square", "miter", "")], id="as-paths"),
])
def test_stroke_keeps_caps_joins_and_miter_limit(tmp_path, body, nodes):
    assert strokes(page_of(tmp_path, body)) == nodes


def dashes(page):
    """(id, stroke-dasharray, stroke-dashoffset, d) of each drawn path node that is dashed."""
    return [(n.getAttribute("id"), n.getAttribute("stroke-dasharray"), n.getAttribute("stroke-dashoffset"),
             n.getAttribute("d"))
            for n in minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
            if n.getAttribute("id").startswith("svg-") and n.hasAttribute("stroke-dasharray")]


DASHED = "<style>.d{stroke-dasharray:4, 1;stroke-dashoffset:2px}</style>"
LINE_D = "M 0 0 L 9 9"


@pytest.mark.parametrize("body, nodes", [
    pytest.param(f'{LINE} stroke-dasharray="5,2"/>', [("svg-line-1", "5 2", "0", LINE_D)], id="attribute"),
    pytest.param(f'{LINE} style="stroke-dasharray: 3 1.5; stroke-dashoffset: -1"/>',
                 [("svg-line-1", "3 1.5", "-1", LINE_D)], id="style"),
    pytest.param(f'{DASHED}{LINE} class="d"/>', [("svg-line-1", "4 1", "2", LINE_D)], id="style-sheet"),
    # An odd list is repeated to an even one.
    pytest.param(f'{LINE} stroke-dasharray="5 1 2"/>', [("svg-line-1", "5 1 2 5 1 2", "0", LINE_D)], id="odd-list"),
    # Inherited, scaled with the stroke under a transform; "none" and a list summing to 0 are
    # solid; a list with a negative or unreadable length leaves the inherited dashes.
    pytest.param('<g stroke-dasharray="2 1" stroke-dashoffset="1"><g transform="scale(3)">'
                 f'{LINE}/></g>{LINE} stroke-dasharray="none"/>{LINE} stroke-dasharray="0 0"/>'
                 f'{LINE} stroke-dasharray="2 -1"/>{LINE} stroke-dasharray="2 5%"/></g>{LINE}/>',
                 [("svg-line-1", "6 3", "3", "M 0 0 L 27 27"), ("svg-line-4", "2 1", "1", LINE_D),
                  ("svg-line-5", "2 1", "1", LINE_D)], id="inherited-scaled-none-and-unreadable"),
    pytest.param(f'<defs>{LINE} id="l"/></defs><use href="#l" stroke-dasharray="1 1"/>',
                 [("svg-line-1", "1 1", "0", LINE_D)], id="use-copy-inherits"),
    # A dashed circle and ellipse start at their right end and run clockwise, as SVG dashes
    # them; undashed ones keep their outline.
    pytest.param('<circle cx="10" cy="10" r="5" stroke="red" stroke-dasharray="2"/>',
                 [("svg-circle-1", "2 2", "0", "M 10 10 m 5, 0 a 5,5 0 1,1 -10,0 a 5,5 0 1,1 10,0")],
                 id="circle-start"),
    pytest.param('<ellipse cx="10" cy="10" rx="8" ry="4" stroke="red" stroke-dasharray="2" fill="none"/>',
                 [("svg-poly-1", "2 2", "0", None)], id="ellipse-start"),
    # Every shape and every subpath of a path keeps the dashes.
    pytest.param('<g stroke="red" stroke-dasharray="1 2"><rect width="4" height="4"/><rect width="4" height="4" '
                 'rx="1"/><polygon points="0,0 4,0 4,4"/><path d="M0 0 H4 M0 2 H4"/></g>',
                 [("svg-rect-1", "1 2", "0", "M 0 0 h 4 v 4 h -4 Z"),
                  ("svg-rect-2", "1 2", "0", "M 1 0 h 2 a 1,1 0 0 1 1,1 v 2 a 1,1 0 0 1 -1,1 h -2 a 1,1 0 0 1 -1,-1 "
                   "v -2 a 1,1 0 0 1 1,-1 Z"),
                  ("svg-poly-3", "1 2", "0", "M 0 0 L 4 0 L 4 4 Z"),
                  ("svg-poly-4", "1 2", "0", "M 0 0 L 4 0 M 0 2 L 4 2")], id="every-shape"),
])
def test_stroke_keeps_its_dashes(tmp_path, body, nodes):
    got = dashes(page_of(tmp_path, body))
    if any(d is None for *_, d in nodes):
        # Only the start and the turn of the outline are checked: its first point and the
        # second one's side of the axis.
        (name, array, offset, d), = got
        first, second = (tuple(map(float, p.split())) for p in d[2:].split(" L ")[:2])
        assert (name, array, offset, first, second[1] > first[1]) == nodes[0][:3] + ((18.0, 10.0), True)
        return
    assert got == nodes


def test_undashed_strokes_write_no_dashes(tmp_path):
    page = page_of(tmp_path, '<g style="stroke-dasharray:none;stroke-dashoffset:3"><circle r="3" stroke="red"/>'
                             '<ellipse rx="4" ry="2" stroke="red"/></g>')
    assert "stroke-dash" not in page.split("</metadata>")[1]
    assert 'd="M 0 0 m -3, 0 a 3,3 0 1,0 6,0 a 3,3 0 1,0 -6,0"' in page


@pytest.mark.parametrize("paint, colour", [
    ("midnightblue", "#191970"), ("LightGray", "#d3d3d3"), ("darkslateblue", "#483d8b"), ("grey", "#808080"),
    ("rebeccapurple", "#663399"),
])
def test_every_colour_keyword_paints(tmp_path, paint, colour):
    """A graph's edges in a colour named by any SVG keyword are drawn in it, as its arrow heads."""
    page = page_of(tmp_path, f'<path fill="none" stroke="{paint}" d="M0 0 L9 9"/>'
                             f'<polygon fill="{paint}" stroke="{paint}" points="9,9 5,9 9,5"/>')
    nodes = minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
    assert [(n.getAttribute("fill"), n.getAttribute("stroke")) for n in nodes] == [("none", colour), (colour, colour)]


def test_a_long_inherited_dash_list_is_held_once(tmp_path):
    """Every element inherits the dashes of the root: were the list copied for each of them,
    this 2.7 MB document would keep the reader busy for over a minute (each of its 100,000 groups
    would copy 8 MB)."""
    source = tmp_path / "long.svg"
    source.write_text('<svg xmlns="http://www.w3.org/2000/svg" stroke-dasharray="' + "1 " * 1000000 + '">'
                      + "<g></g>" * 100000 + '<line x2="9" stroke="red"/></svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8").split("</metadata>")[1]
    (line,) = [n for n in minidom.parseString(page.join(["<svg>", ""]).encode()).documentElement.childNodes
               if n.nodeType == n.ELEMENT_NODE and n.getAttribute("id") == "svg-line-1"]
    assert line.getAttribute("stroke-dasharray").split() == ["1"] * 1000000


def test_a_style_sheet_gradient_is_looked_up_once(tmp_path):
    """A rule paints 20,000 shapes with a gradient of a 1 MB id: each is painted with it,
    without the id being copied and looked up again for each (which took 2 s)."""
    name = "g" * 1000000
    source = tmp_path / "g.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg"><style>rect{{fill:url(#{name})}}</style>'
                      f'<linearGradient id="{name}"><stop offset="0" stop-color="red"/>'
                      '<stop offset="1" stop-color="blue"/></linearGradient>'
                      + '<rect width="9" height="9"/>' * 20000 + "</svg>", encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    assert page.count('<path id="svg-rect-') == 20000
    assert page.count('fill="url(#') == 20000
