"""XPS LinearGradientBrush and RadialGradientBrush fills and strokes, converted end to end: the
gradient lands in the drawn node's own space (under geometry and brush transforms), its stops
sorted and faded by the brush's opacity, and the degenerate and hostile brushes."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from xps_builder import build_xps, fixed_page

SVG = "{http://www.w3.org/2000/svg}"
STOPS = '<GradientStop Color="#FF0000FF" Offset="1"/><GradientStop Color="#80FF0000" Offset="0"/>'


def convert(tmp_path, body):
    source = tmp_path / "doc.xps"
    source.write_bytes(build_xps([fixed_page(body)]))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, ET.fromstring((out / report["pages"][0]["svg"]).read_bytes())


def by_id(page, node_id):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def gradient_of(page, paint):
    assert paint.startswith("url(#"), paint
    return by_id(page, paint[5:-1])


def linear(attrs="", stops=STOPS, inner=""):
    return (f'<LinearGradientBrush MappingMode="Absolute" {attrs}>{inner}'
            f'<LinearGradientBrush.GradientStops>{stops}</LinearGradientBrush.GradientStops></LinearGradientBrush>')


def filled(brush, path_attrs='Data="M0,0 L100,0 100,50 0,50 Z"', geometry=""):
    return f'<Path {path_attrs}><Path.Fill>{brush}</Path.Fill>{geometry}</Path>'


def offset_at(gradient, x, y):
    """The offset a linear gradient of the page gives the point (x, y) of its node's space."""
    x1, y1, x2, y2 = (float(gradient.get(k)) for k in ("x1", "y1", "x2", "y2"))
    dx, dy = x2 - x1, y2 - y1
    return ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)


def test_linear_fill_sorts_stops_and_fades_them_by_the_brush_opacity(tmp_path):
    report, page = convert(tmp_path, filled(linear('StartPoint="0,0" EndPoint="100,0" Opacity="0.5"')))
    gradient = gradient_of(page, by_id(page, "xps-path-1").get("fill"))
    assert gradient.tag == SVG + "linearGradient" and gradient.get("gradientUnits") == "userSpaceOnUse"
    assert [gradient.get(k) for k in ("x1", "y1", "x2", "y2")] == ["0", "0", "100", "0"]
    stops = [(s.get("offset"), s.get("stop-color"), float(s.get("stop-opacity"))) for s in gradient]
    assert [s[:2] for s in stops] == [("0", "#FF0000"), ("1", "#0000FF")]
    assert stops[0][2] == pytest.approx(0.5 * 128 / 255, abs=1e-4) and stops[1][2] == pytest.approx(0.5)
    assert not any("gradient" in w for w in report["warnings"])


@pytest.mark.parametrize("brush_attrs, inner, geometry, points", [
    # A geometry transform scales the node's space: the gradient is given before it.
    ('StartPoint="0,0" EndPoint="100,0"', "", '<Path.Data><PathGeometry Transform="2,0,0,2,0,0" Figures="M0,0 L50,25"/>'
     '</Path.Data>', {(0, 0): 0, (50, 0): 1, (25, 40): 0.5}),
    # The brush's own transform, as an attribute and as a MatrixTransform element.
    ('StartPoint="0,0" EndPoint="100,0" Transform="1,0,0,1,10,0"', "", "", {(10, 0): 0, (110, 0): 1}),
    ('StartPoint="0,0" EndPoint="100,0"', '<LinearGradientBrush.Transform><MatrixTransform Matrix="1,0,0,1,10,0"/>'
     '</LinearGradientBrush.Transform>', "", {(10, 5): 0, (60, 9): 0.5}),
    # A skew keeps a vertical gradient vertical: mapping its end points alone would tilt it.
    ('StartPoint="0,0" EndPoint="0,100" Transform="1,0,0.5,1,0,0"', "", "", {(0, 0): 0, (50, 100): 1, (0, 100): 1,
                                                                             (80, 50): 0.5}),
    # A non-uniform scale of a diagonal gradient: its isolines stay the images of the brush's own.
    ('StartPoint="0,0" EndPoint="10,10" Transform="4,0,0,1,0,0"', "", "", {(0, 0): 0, (40, 10): 1, (20, 5): 0.5,
                                                                           (0, 20): 1, (80, 0): 1}),
])
def test_linear_gradient_lies_in_the_node_space(tmp_path, brush_attrs, inner, geometry, points):
    path_attrs = 'Data="M0,0 L100,0 100,50 0,50 Z"' if not geometry else ""
    _, page = convert(tmp_path, filled(linear(brush_attrs, inner=inner), path_attrs, geometry))
    gradient = gradient_of(page, by_id(page, "xps-path-1").get("fill"))
    for (x, y), expected in points.items():
        assert offset_at(gradient, x, y) == pytest.approx(expected, abs=1e-6), (x, y)


def test_radial_ellipse_and_focus(tmp_path):
    brush = ('<RadialGradientBrush MappingMode="Absolute" Center="50,50" GradientOrigin="50,60" RadiusX="10" '
             f'RadiusY="20"><RadialGradientBrush.GradientStops>{STOPS}</RadialGradientBrush.GradientStops>'
             '</RadialGradientBrush>')
    _, page = convert(tmp_path, filled(brush))
    gradient = gradient_of(page, by_id(page, "xps-path-1").get("fill"))
    assert gradient.tag == SVG + "radialGradient"
    assert [gradient.get(k) for k in ("cx", "cy", "r", "fx", "fy")] == ["50", "50", "10", "50", "55"]
    # y stretched by 2 about the centre: the focus lands on GradientOrigin again
    assert gradient.get("gradientTransform") == "matrix(1 0 0 2 0 -50)"


def test_stroke_and_glyphs_fill(tmp_path):
    stroke = linear('StartPoint="0,0" EndPoint="100,0"')
    text_fill = linear('StartPoint="0,20" EndPoint="0,40"')
    body = (f'<Path Data="M0,0 L100,0" StrokeThickness="3"><Path.Stroke>{stroke}</Path.Stroke></Path>'
            '<Glyphs UnicodeString="Hello" FontRenderingEmSize="16" OriginX="10" OriginY="40">'
            f'<Glyphs.Fill>{text_fill}</Glyphs.Fill></Glyphs>')
    _, page = convert(tmp_path, body)
    assert gradient_of(page, by_id(page, "xps-path-1").get("stroke")) is not None
    run = next(by_id(page, "xps-glyphs-2").iter(SVG + "tspan"))
    gradient = gradient_of(page, run.get("fill"))
    assert offset_at(gradient, 10, 40) == pytest.approx(1) and "".join(run.itertext()) == "Hello"


@pytest.mark.parametrize("brush, fill, warning", [
    # One stop is a solid colour; a point-like gradient fills with its last stop.
    (linear('StartPoint="0,0" EndPoint="9,9"', '<GradientStop Color="#FF123456" Offset="0.3"/>'), "#123456", None),
    (linear('StartPoint="5,5" EndPoint="5,5"'), "#0000FF", None),
    ('<RadialGradientBrush Center="5,5" RadiusX="0" RadiusY="4"><RadialGradientBrush.GradientStops>'
     f'{STOPS}</RadialGradientBrush.GradientStops></RadialGradientBrush>', "#0000FF", None),
    ('<RadialGradientBrush Center="5,5" RadiusX="1e-320" RadiusY="4"><RadialGradientBrush.GradientStops>'
     f'{STOPS}</RadialGradientBrush.GradientStops></RadialGradientBrush>', "#0000FF", None),
    # A stop in a colour syntax that is not read is left out, with a warning.
    (linear('StartPoint="0,0" EndPoint="9,9"', '<GradientStop Color="sc#1,0.5,0.5,0.5" Offset="0"/>'
            '<GradientStop Color="#FF00FF00" Offset="1"/>'), "#00FF00",
     "XPS gradient stop color syntax is unsupported and the stop was omitted"),
    (linear('StartPoint="0,0" EndPoint="9,9"', ""), None,
     "XPS gradient and visual brushes are not rendered; their filled markings may be omitted"),
    (linear('StartPoint="0,0" EndPoint="9,9" SpreadMethod="Repeat"'), "gradient",
     "XPS gradient SpreadMethod 'Repeat' is approximated as Pad"),
])
def test_degenerate_brushes(tmp_path, brush, fill, warning):
    report, page = convert(tmp_path, filled(brush))
    path = by_id(page, "xps-path-1")
    if fill is None:
        assert path is None
    elif fill == "gradient":
        assert gradient_of(page, path.get("fill")) is not None
    else:
        assert path.get("fill") == fill
    if warning:
        assert warning in report["warnings"]


def test_gradient_in_an_opacity_mask_paints_nothing(tmp_path):
    body = (f'<Canvas><Canvas.OpacityMask>{linear()}</Canvas.OpacityMask>'
            '<Path Data="M0,0 L9,9" Fill="#000000"/></Canvas>')
    _, page = convert(tmp_path, body)
    assert page.find(f".//{SVG}linearGradient") is None and by_id(page, "xps-path-1").get("fill") == "#000000"


@pytest.mark.parametrize("brush, message", [
    (linear('StartPoint="0,0" EndPoint="9,9"', '<GradientStop Color="#FF000000" Offset="0"/>' * 1025),
     "XPS gradient exceeds 1024 stops"),
    (linear('StartPoint="0,x" EndPoint="9,9"'), "invalid XPS gradient StartPoint '0,x'"),
    (linear('StartPoint="0" EndPoint="9,9"'), "invalid XPS gradient StartPoint '0'"),
    ('<RadialGradientBrush Center="5,5" RadiusX="-1" RadiusY="4"/>', "XPS gradient RadiusX is outside the supported range"),
    (linear('StartPoint="0,0" EndPoint="9,9" Opacity="3"'), "XPS Opacity 3 is outside the range 0..1"),
])
def test_refusals(tmp_path, brush, message):
    source = tmp_path / "doc.xps"
    source.write_bytes(build_xps([fixed_page(filled(brush))]))
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert message in str(info.value)
