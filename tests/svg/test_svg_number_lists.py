"""Number lists of SVG input read by the number grammar of path data: transform arguments,
polygon and polyline points, viewBox and gradient transforms whose numbers are separated
only by a sign or a second decimal point are drawn where a viewer draws them, in the SVG
page and in the reverse writers that read the same geometry."""

from xml.dom import minidom

import pytest

from lanternquill import _native
from svg_input_helpers import SVG_NS, svg_input_page


def page_of(tmp_path, svg):
    return minidom.parseString(svg_input_page(tmp_path, svg).encode()).documentElement


def paths_of(page):
    return [p.getAttribute("d") for p in page.getElementsByTagName("path") if p.getAttribute("id").startswith("svg-")]


SQUARE = '<rect x="12" y="12" width="10" height="10"/>'


@pytest.mark.parametrize("transform, d", [
    ("translate(-10-10)", "M 2 2 h 10 v 10 h -10 Z"),
    ("translate(1e1-10)", "M 22 2 h 10 v 10 h -10 Z"),
    ("matrix(1 0 0 1-10-10)", "M 2 2 h 10 v 10 h -10 Z"),
    ("matrix(1,0,0,1,-10,-10)", "M 2 2 h 10 v 10 h -10 Z"),
    # A mirrored square is drawn as its outline.
    ("scale(1-1)", "M 12 -12 L 22 -12 L 22 -22 L 12 -22 L 12 -12 Z"),
    ("translate(.5.5)", "M 12.5 12.5 h 10 v 10 h -10 Z"),
    ("translate(-1e1-1E1)", "M 2 2 h 10 v 10 h -10 Z"),
    ("translate(+2+3)scale(2)", "M 26 27 h 20 v 20 h -20 Z"),
    ("translate(2\t\n3)", "M 14 15 h 10 v 10 h -10 Z"),
    # Arguments that are not numbers make the function identity, as before.
    ("rotate(45deg)", "M 12 12 h 10 v 10 h -10 Z"),
    ("translate(10px,5)", "M 12 12 h 10 v 10 h -10 Z"),
])
def test_transform_numbers_separated_by_signs(tmp_path, transform, d):
    page = page_of(tmp_path, f'<svg {SVG_NS} width="32" height="32"><g transform="{transform}">{SQUARE}</g></svg>')
    assert paths_of(page) == [d]


@pytest.mark.parametrize("element, points, d", [
    ("polygon", "1-1 5-1 5 5", "M 1 -1 L 5 -1 L 5 5 Z"),
    ("polygon", "1,-1,5,-1,5,5", "M 1 -1 L 5 -1 L 5 5 Z"),
    ("polyline", "0.5.5.5.25", "M 0.5 0.5 L 0.5 0.25"),
    ("polyline", "1e1-1e1-2-3", "M 10 -10 L -2 -3"),
    # A last unpaired number is dropped; what is not a number is passed over.
    ("polyline", "1 2 x 3 4 5", "M 1 2 L 3 4"),
])
def test_points_separated_by_signs(tmp_path, element, points, d):
    page = page_of(tmp_path, f'<svg {SVG_NS} width="32" height="32"><{element} points="{points}"/></svg>')
    assert paths_of(page) == [d]


def test_view_box_separated_by_signs(tmp_path):
    page = page_of(tmp_path, f'<svg {SVG_NS} viewBox="-16-16 32 32"><rect x="-16" y="-16" width="4" height="4"/>'
                             '</svg>')
    assert (page.getAttribute("width"), page.getAttribute("height")) == ("32pt", "32pt")
    assert paths_of(page) == ["M 0 0 h 4 v 4 h -4 Z"]


def test_gradient_transform_separated_by_signs(tmp_path):
    # Turned a quarter by matrix(0 1-1 0 0 0), the gradient runs down instead of across.
    page = page_of(tmp_path, f'<svg {SVG_NS} width="10" height="10"><linearGradient id="g" '
                             'gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="10" y2="0" '
                             'gradientTransform="matrix(0 1-1 0 0 0)"><stop offset="0" stop-color="#f00"/>'
                             '<stop offset="1" stop-color="#00f"/></linearGradient>'
                             '<rect width="10" height="10" fill="url(#g)"/></svg>')
    gradient = page.getElementsByTagName("linearGradient")[0]
    ends = [float(gradient.getAttribute(a)) for a in ("x1", "y1", "x2", "y2")]
    assert ends == pytest.approx([0, 0, 0, 10])


def test_reverse_writers_read_the_same_numbers(tmp_path):
    source = tmp_path / "in.svg"
    source.write_text(f'<svg {SVG_NS} width="32" height="32"><g transform="translate(-10-10)">'
                      '<line x1="12" y1="12" x2="22" y2="12" stroke="#000"/></g></svg>', encoding="utf-8")
    _native._reverse_json(str(source), str(tmp_path / "out.dxf"))
    dxf = (tmp_path / "out.dxf").read_text().split("\n")
    line = dxf.index("LINE")
    codes = {dxf[i].strip(): dxf[i + 1].strip() for i in range(line + 1, line + 11, 2)}
    # DXF turns y up from the page's bottom: the line at y 2 stands at 32 - 2 = 30.
    assert [float(codes[c]) for c in ("10", "11")] == [2.0, 12.0]
    assert float(codes["20"]) == float(codes["21"]) == 30.0
