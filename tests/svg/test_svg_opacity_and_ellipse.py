"""Fill, stroke and group opacity of the SVG input, and the ellipse: each drawn on the page
as a renderer draws it."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def page_of(tmp_path, body):
    source = tmp_path / "p.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def painted(page):
    """(id, fill, fill-opacity, stroke, stroke-opacity) of each drawn node; for texts those of
    the first span's fill. An absent attribute is None."""
    nodes = []
    for node in minidom.parseString(page.encode()).documentElement.childNodes:
        if node.nodeType != node.ELEMENT_NODE or not node.getAttribute("id").startswith("svg-"):
            continue
        target = node if node.tagName == "path" else node.getElementsByTagName("tspan")[0]
        get = lambda name: target.getAttribute(name) if target.hasAttribute(name) else None  # noqa: E731
        nodes.append((node.getAttribute("id"), get("fill"), get("fill-opacity"), get("stroke"),
                      get("stroke-opacity")))
    return nodes


RED = 'width="5" height="5" fill="red"'
SHEET = '<style>.half{fill-opacity:.5} .faint{opacity:0.2}</style>'


@pytest.mark.parametrize("body, nodes", [
    # A full-page rect whose fill opacity is 0 paints nothing: what lies under it shows.
    pytest.param('<rect width="100" height="50" style="fill:#000;fill-opacity:0"/>',
                 [("svg-rect-1", "none", None, "none", None)], id="style-fill-opacity-0"),
    pytest.param(f'<rect {RED} fill-opacity="0.25"/>', [("svg-rect-1", "#ff0000", "0.25", "none", None)],
                 id="attribute"),
    pytest.param(f'<rect {RED} fill-opacity="40%"/>', [("svg-rect-1", "#ff0000", "0.4", "none", None)],
                 id="percentage"),
    pytest.param(f'<rect {RED} fill-opacity="7"/><rect {RED} fill-opacity="-1"/>',
                 [("svg-rect-1", "#ff0000", "1", "none", None), ("svg-rect-2", "none", None, "none", None)],
                 id="clamped"),
    pytest.param(f'<rect {RED} fill-opacity="dim"/>', [("svg-rect-1", "#ff0000", "1", "none", None)],
                 id="unreadable-is-ignored"),
    pytest.param(f'{SHEET}<rect class="half" {RED}/>', [("svg-rect-1", "#ff0000", "0.5", "none", None)],
                 id="style-sheet"),
    pytest.param(f'<g fill-opacity="0.5"><g fill="blue"><rect {RED}/></g></g>',
                 [("svg-rect-1", "#ff0000", "0.5", "none", None)], id="fill-opacity-inherited"),
    pytest.param(f'<g fill-opacity="0.5"><rect {RED} style="fill-opacity:1"/></g>',
                 [("svg-rect-1", "#ff0000", "1", "none", None)], id="own-fill-opacity-wins"),
    pytest.param(f'<rect {RED} stroke="blue" stroke-opacity="0.5"/>',
                 [("svg-rect-1", "#ff0000", "1", "#0000ff", "0.5")], id="stroke-opacity"),
    pytest.param('<g style="stroke-opacity:0"><line x2="9" y2="9" stroke="blue"/></g>'
                 '<line x2="9" y2="9" stroke="blue" stroke-opacity=".5"/>',
                 [("svg-line-1", "none", None, "#0000ff", "0.5")], id="line-stroke-opacity-0-not-drawn"),
    # `opacity` is not inherited as a value but multiplies down the group tree.
    pytest.param(f'<g opacity="0.5"><g style="opacity:50%"><rect {RED} opacity="0.8" stroke="#000"/></g></g>',
                 [("svg-rect-1", "#ff0000", "0.2", "#000000", "0.2")], id="opacity-multiplied-down-groups"),
    pytest.param(f'<g opacity="0.5"><rect {RED} fill-opacity="0.5"/></g><rect {RED}/>',
                 [("svg-rect-1", "#ff0000", "0.25", "none", None), ("svg-rect-2", "#ff0000", "1", "none", None)],
                 id="opacity-times-fill-opacity-and-ends-with-its-group"),
    pytest.param(f'{SHEET}<g class="faint"><circle r="3" fill="red"></circle></g>',
                 [("svg-circle-1", "#ff0000", "0.2", "none", None)], id="opacity-from-style-sheet"),
    pytest.param(f'<g opacity="0"><rect {RED} stroke="blue"/></g>',
                 [("svg-rect-1", "none", None, "none", None)], id="group-opacity-0-nothing-drawn"),
    pytest.param('<defs><rect id="r" width="5" height="5" fill="red"/></defs><use href="#r" opacity="0.5"/>',
                 [("svg-rect-1", "#ff0000", "0.5", "none", None)], id="use-opacity"),
    # A text keeps its words when it is not painted.
    pytest.param('<g opacity="0.5"><text y="9" fill-opacity="0.5">Hi</text></g><text y="9" opacity="0">Lo</text>',
                 [("svg-text-1", "#000000", "0.25", None, None), ("svg-text-2", "none", None, None, None)],
                 id="text-opacity"),
])
def test_opacities_as_renderers_paint_them(tmp_path, body, nodes):
    assert painted(page_of(tmp_path, body)) == nodes


def path_data(page):
    return [(node.getAttribute("id"), node.getAttribute("d"))
            for node in minidom.parseString(page.encode()).getElementsByTagName("path")]


def extent(d):
    numbers = [float(v) for v in d.replace(",", " ").split() if v not in "MLZ"]
    xs, ys = numbers[0::2], numbers[1::2]
    return min(xs), min(ys), max(xs), max(ys)


@pytest.mark.parametrize("ellipse, box", [
    ('cx="50" cy="25" rx="20" ry="10"', (30, 15, 70, 35)),
    ('cx="50" cy="25" rx="20" ry="auto"', None),  # a circle of radius 20
    ('cx="50" cy="25" rx="20"', None),
    ('cx="10mm" cy="25" rx="5" ry="2"', (10 * 96 / 25.4 - 5, 23, 10 * 96 / 25.4 + 5, 27)),
    ('cx="50" cy="25" rx="20" ry="10" transform="rotate(90 50 25)"', (40, 5, 60, 45)),
])
def test_ellipses_are_drawn(tmp_path, ellipse, box):
    [(node_id, d)] = path_data(page_of(tmp_path, f'<ellipse {ellipse}/>'))
    if box is None:
        assert (node_id, d) == ("svg-circle-1", "M 50 25 m -20, 0 a 20,20 0 1,0 40,0 a 20,20 0 1,0 -40,0")
        return
    assert node_id == "svg-poly-1"
    assert extent(d) == pytest.approx(box, abs=1e-9)


@pytest.mark.parametrize("ellipse", ['rx="0" ry="5"', 'rx="-3" ry="5"', 'rx="auto" ry="auto"', '', 'rx="5" ry="0"'])
def test_ellipses_without_extent_are_not_drawn(tmp_path, ellipse):
    assert path_data(page_of(tmp_path, f'<ellipse cx="5" cy="5" {ellipse}/>')) == []


def test_every_basic_shape_is_drawn(tmp_path):
    page = page_of(tmp_path, '<line x2="5" y2="5"/><rect width="5" height="5" rx="1" ry="1"/><circle r="2px"/>'
                   '<ellipse rx="3" ry="2"/><polyline points="0,0 5,5 9,0"/><polygon points="0,0 5,5 9,0"/>'
                   '<path d="M 0 0 L 3 3"/>')
    assert [node_id for node_id, _ in path_data(page)] == [
        "svg-line-1", "svg-rect-2", "svg-circle-3", "svg-poly-4", "svg-poly-5", "svg-poly-6", "svg-poly-7"]


def test_a_gradient_is_painted_at_its_fill_opacity(tmp_path):
    page = page_of(tmp_path, '<defs><linearGradient id="g"><stop offset="0" stop-color="red" stop-opacity=".5"/>'
                   '<stop offset="1" stop-color="blue"/></linearGradient></defs>'
                   '<g opacity="0.5"><rect width="5" height="5" fill="url(#g)"/></g>')
    stops = minidom.parseString(page.encode()).getElementsByTagName("stop")
    assert [(s.getAttribute("stop-color"), s.getAttribute("stop-opacity")) for s in stops] == [
        ("#ff0000", "0.25"), ("#0000ff", "0.5")]
