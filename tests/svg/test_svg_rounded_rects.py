"""Rounded rectangles of the SVG input: the corner radii resolved as SVG resolves them (a
missing radius takes the other, each at most half its side) and drawn as quarter arcs."""

import json
import re
from xml.dom import minidom

import pytest

from lanternquill import _native


def page_paths(tmp_path, body, root='width="100" height="50"'):
    source = tmp_path / "r.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" {root}>{body}</svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return [(p.getAttribute("id"), p.getAttribute("d"))
            for p in minidom.parseString(page.encode()).getElementsByTagName("path")]


def rounded(x, y, w, h, rx, ry):
    """The page's data of a rounded rect from its box and its used radii."""
    f = lambda v: f"{v:g}"  # noqa: E731
    a, b = f(rx), f(ry)
    return (f"M {f(x + rx)} {f(y)} h {f(w - 2 * rx)} a {a},{b} 0 0 1 {a},{b} v {f(h - 2 * ry)} "
            f"a {a},{b} 0 0 1 -{a},{b} h -{f(w - 2 * rx)} a {a},{b} 0 0 1 -{a},-{b} v -{f(h - 2 * ry)} "
            f"a {a},{b} 0 0 1 {a},-{b} Z")


def square(x, y, w, h):
    return f"M {x} {y} h {w} v {h} h -{w} Z"


BOX = 'x="10" y="5" width="40" height="20"'


@pytest.mark.parametrize("attributes, d", [
    pytest.param('rx="4"', rounded(10, 5, 40, 20, 4, 4), id="ry-takes-rx"),
    pytest.param('ry="3"', rounded(10, 5, 40, 20, 3, 3), id="rx-takes-ry"),
    pytest.param('rx="6" ry="2"', rounded(10, 5, 40, 20, 6, 2), id="both"),
    # Each radius is clamped to half its own side after the missing one was taken.
    pytest.param('rx="100"', rounded(10, 5, 40, 20, 20, 10), id="clamped-each-to-half-its-side"),
    pytest.param('rx="30" ry="4"', rounded(10, 5, 40, 20, 20, 4), id="rx-clamped-ry-kept"),
    pytest.param('rx="auto" ry="5"', rounded(10, 5, 40, 20, 5, 5), id="auto-keyword"),
    pytest.param('rx="-4" ry="2"', rounded(10, 5, 40, 20, 2, 2), id="negative-is-auto"),
    pytest.param('rx="-4"', square(10, 5, 40, 20), id="negative-alone-square"),
    pytest.param('rx="0" ry="5"', square(10, 5, 40, 20), id="zero-radius-square"),
    pytest.param('rx="wide"', square(10, 5, 40, 20), id="unreadable-square"),
    pytest.param('rx="10%" ry="10%"', rounded(10, 5, 40, 20, 10, 5), id="percentages-of-the-viewport"),
    pytest.param('rx="3pt"', rounded(10, 5, 40, 20, 4, 4), id="absolute-unit"),
])
def test_corner_radii(tmp_path, attributes, d):
    assert page_paths(tmp_path, f'<rect {BOX} {attributes}/>') == [("svg-rect-1", d)]


def test_radii_scale_with_the_rect_under_an_axis_aligned_transform(tmp_path):
    paths = page_paths(tmp_path, f'<g transform="translate(1 2) scale(2 1)"><rect {BOX} rx="4"/></g>',
                       root='width="200" height="50"')
    assert paths == [("svg-rect-1", rounded(21, 7, 80, 20, 8, 4))]


def test_a_rotated_rounded_rect_is_its_outline_with_arcs(tmp_path):
    """Under rotation the corners are flattened arcs: the outline stays inside the rotated box
    and cuts each corner of the square one."""
    [(node, d)] = page_paths(tmp_path, '<rect width="40" height="20" rx="8" transform="rotate(90)"/>')
    assert node == "svg-poly-1"
    points = [tuple(map(float, p.split())) for p in re.findall(r"[ML] ([-\d.e]+ [-\d.e]+)", d)]
    assert len(points) > 8
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    assert min(xs) == pytest.approx(-20) and max(xs) == pytest.approx(0, abs=1e-9)
    assert min(ys) == pytest.approx(0, abs=1e-9) and max(ys) == pytest.approx(40)
    # No point lies at the square corner (-20, 0) or near it.
    assert min(abs(x + 20) + abs(y) for x, y in points) > 2
