"""OpenDocument drawing built in the tests and converted end to end: custom shapes drawn from
their equations and enhanced paths, GIF, BMP and TIFF pictures in text, presentation and
drawing documents, SVG pictures with active content, gradient fills and backgrounds, and
frames and shapes of a text document anchored to a page."""

import base64
import io
import math
import re

import pytest
from PIL import Image

from odf_builder import flat, package, png, styles_xml
from odf_pages import SVG, convert, images, lines, text_nodes
from raster_image_builder import bmp, gif, tiff

CM = 72 / 2.54
FRAME_STYLE = ('<office:styles><style:style style:name="s" style:family="graphic"><style:graphic-properties '
               'draw:stroke="solid" svg:stroke-color="#000000" draw:fill="solid" draw:fill-color="#ffffff"/>'
               '</style:style></office:styles>')


def paths(page):
    return {p.get("id"): p for p in page.iter(SVG + "path")}


def numbers(d):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]


def custom_shape(path, equations=(), modifiers="", view_box="0 0 73 36", extra=""):
    eqs = "".join(f'<draw:equation draw:name="{n}" draw:formula="{f}"/>' for n, f in equations)
    mods = f' draw:modifiers="{modifiers}"' if modifiers else ""
    return (f'<draw:custom-shape draw:style-name="s" svg:x="2cm" svg:y="2cm" svg:width="6cm" svg:height="3cm">'
            f'<draw:enhanced-geometry svg:viewBox="{view_box}"{mods} draw:enhanced-path="{path}"{extra}>{eqs}'
            '</draw:enhanced-geometry></draw:custom-shape>')


def drawing(shapes):
    return flat("drawing", f'<draw:page draw:name="P">{shapes}</draw:page>', styles=FRAME_STYLE)


ODG_CUSTOM = "ODG custom paths, connectors, and polygons are not reconstructed"


# The recipe: a path whose left edge is an equation of the first modifier is drawn as the
# same path with the number written in; the box maps the view box 0..73 onto 6 cm.
@pytest.mark.parametrize("path, equations, modifiers", [
    ("M ?f0 0 L 73 0 73 36 ?f0 36 Z N", [("f0", "$0")], "10"),
    ("M 10 0 L 73 0 73 36 10 36 Z N", [], ""),
    # Equations may name later ones; named values and functions are the format's.
    ("M ?a 0 L 73 0 73 36 ?a 36 Z N", [("a", "?b*2"), ("b", "width/14.6")], ""),
    ("M ?f0 0 L 73 0 73 36 ?f0 36 Z N", [("f0", "if(?f1,10,50)"), ("f1", "$0-5")], "7"),
    ("M ?f0 0 L right 0 right bottom ?f0 bottom Z N", [("f0", "max(min(abs(-10),20),sqrt(4))")], ""),
    ("M ?f0 top L 73 0 73 36 ?f0 36 Z N", [("f0", "10*cos(0)+atan2(0,1)*0+sin(pi)*0")], ""),
    # The office suite ends some of its presets' paths with a bare moveto.
    ("M ?f0 0 L 73 0 73 36 ?f0 36 Z N M", [("f0", "10")], ""),
    # Like SVG's, the grammar needs no separator beside a command letter: after it, before
    # it, between a parameter and the next command, and commas for spaces.
    ("M?f0 0 L73 0 73 36 ?f0 36 Z N", [("f0", "$0")], "10"),
    ("M$0 0 L73 0 73 36 $0 36Z N", [], "10"),
    ("M10 0L73 0 73 36 10 36Z N", [], ""),
    ("M10,0L73,0,73,36,10,36ZN", [], ""),
    ("M?f0 top L right top right bottom?f0 bottom Z N", [("f0", "10")], ""),
    ("M1e1 0L73 0 73 36 10.0 36Z N", [], ""),
])
def test_custom_shape_paths_evaluate_their_equations(tmp_path, path, equations, modifiers):
    report, svgs = convert(tmp_path, drawing(custom_shape(path, equations, modifiers)), "eq.fodg")
    shape = paths(svgs[0])["odp-shape-1"]
    xs = numbers(shape.get("d"))[0::2]
    assert min(xs) == pytest.approx(2 * CM + 10 / 73 * 6 * CM, abs=0.01)
    assert max(xs) == pytest.approx(8 * CM, abs=0.01)
    assert (shape.get("fill"), shape.get("stroke")) == ("#FFFFFF", "#000000")
    assert ODG_CUSTOM not in report["warnings"]


# A path that names an equation it does not define, an equation that needs itself, or a
# formula that does not read stays undrawn, with the notice under the drawing's name.
@pytest.mark.parametrize("equations", [
    [],
    [("f0", "?f1+1"), ("f1", "?f0")],
    [("f0", "10 +* 2")],
    [("f0", "(" * 100 + "1" + ")" * 100)],
])
def test_custom_shapes_whose_equations_fail_are_reported(tmp_path, equations):
    report, svgs = convert(tmp_path, drawing(custom_shape("M ?f0 0 L 73 0 73 36 Z N", equations)), "eq.fodg")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("fill"), shape.get("stroke")) == ("none", "none")
    assert ODG_CUSTOM in report["warnings"]


# The arcs as the office suite draws them (measured on its PDF): angles by T and U turn
# clockwise on the page, arcs by box (A, B) counter-clockwise and W, V clockwise.
@pytest.mark.parametrize("path, start, end, through", [
    ("U 50 50 40 20 0 90 N", (90, 50), (50, 70), (84.641, 60)),
    ("B 10 10 90 90 90 50 50 10 N", (90, 50), (50, 10), (84.641, 30)),
    ("V 10 10 90 90 90 50 50 10 N", (90, 50), (50, 10), (50, 90)),
    # Quadrants: X leaves its point level, Y upright.
    ("M 10 50 X 50 10 N", (10, 50), (50, 10), (38.284, 38.284)),
    ("M 10 50 Y 50 10 N", (10, 50), (50, 10), (21.716, 21.716)),
])
def test_arc_commands_turn_as_the_office_suite_turns_them(tmp_path, path, start, end, through):
    shape = custom_shape(path, view_box="0 0 100 100").replace('svg:width="6cm" svg:height="3cm"',
                                                                 'svg:width="100pt" svg:height="100pt"')
    _, svgs = convert(tmp_path, drawing(shape), "arc.fodg")
    values = numbers(paths(svgs[0])["odp-shape-1"].get("d"))
    points = [(values[i] - 2 * CM, values[i + 1] - 2 * CM) for i in range(0, len(values) - 1, 2)]
    assert points[0] == pytest.approx(start, abs=0.05)
    assert points[-1] == pytest.approx(end, abs=0.05)
    assert min(math.dist(p, through) for p in points) < 0.05


def test_nofill_and_nostroke_sets_are_drawn_one_after_another(tmp_path):
    shape = custom_shape("M 0 0 L 73 0 73 36 Z F N M 0 36 L 36 0 S N", view_box="0 0 73 36")
    _, svgs = convert(tmp_path, drawing(shape), "sets.fodg")
    found = paths(svgs[0])
    first, second = found["odp-shape-1"], found["odp-shape-1-2"]
    assert (first.get("fill"), first.get("stroke")) == ("none", "#000000")
    assert (second.get("fill"), second.get("stroke")) == ("#FFFFFF", "none")


RED = (255, 0, 0)
PICTURES = {
    "gif": lambda: gif((40, 40), [RED], [{"rows": [[0] * 40 for _ in range(40)]}]),
    "bmp": lambda: bmp([[RED] * 40 for _ in range(40)]),
    "tiff": lambda: tiff([[RED] * 40 for _ in range(40)]),
}
FORMAT = {"text": "ODT", "presentation": "ODP", "drawing": "ODG"}


def picture_document(kind, href, entries):
    forms = "".join(f'<draw:image xlink:href="{h}"/>' for h in href)
    frame = (f'<draw:frame text:anchor-type="as-char" svg:x="1cm" svg:y="1cm" svg:width="2cm" svg:height="2cm">'
             f'{forms}</draw:frame>')
    if kind == "text":
        return package("text", f"<text:p>Before{frame}after</text:p>", entries=entries)
    return package(kind, f"<draw:page>{frame}</draw:page>", entries=entries)


def image_pixels(node):
    head, data = node.get("href").split(",", 1)
    assert head == "data:image/png;base64"
    return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")


# The recipe: a 40 x 40 red picture of each kind is drawn, as PNG, in every document kind.
@pytest.mark.parametrize("kind", ["text", "presentation", "drawing"])
@pytest.mark.parametrize("picture", sorted(PICTURES))
def test_gif_bmp_and_tiff_pictures_are_drawn_as_png(tmp_path, kind, picture):
    name = f"Pictures/a.{picture}"
    report, svgs = convert(tmp_path, picture_document(kind, [name], {name: PICTURES[picture]()}),
                           {"text": "a.odt", "presentation": "a.odp", "drawing": "a.odg"}[kind])
    found = images(svgs)
    assert len(found) == 1
    pixels = image_pixels(found[0])
    assert pixels.size == (40, 40) and pixels.getpixel((20, 20)) == RED
    assert not any("image types were omitted" in w for w in report["warnings"])
    if kind == "text":
        assert lines(svgs) == ["Before", "after"]


def test_a_gif_declaring_a_huge_screen_is_left_out_before_it_is_decoded(tmp_path):
    huge = b"GIF89a" + bytes([0xFF, 0xFF, 0xFF, 0xFF]) + gif((1, 1), [RED], [{"rows": [[0]]}])[10:]
    report, svgs = convert(tmp_path, picture_document("drawing", ["Pictures/a.gif"], {"Pictures/a.gif": huge}), "a.odg")
    assert not images(svgs)
    assert "ODG images exceeding the per-image or total pixel limit were omitted" in report["warnings"]


ACTIVE = [
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><script>alert(1)</script>'
    '<rect width="40" height="20" fill="#c00"/></svg>',
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" onload="alert(1)">'
    '<rect width="40" height="20" fill="#c00"/></svg>',
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><foreignObject width="9" height="9">'
    '<p>x</p></foreignObject><rect width="40" height="20" fill="#c00"/></svg>',
    '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="20">'
    '<a xlink:href="javascript:alert(1)"><rect width="40" height="20" fill="#c00"/></a></svg>',
]


# The recipe: an SVG picture with active content is left out with a notice that names SVG
# and its active content under the file's own format; nothing of it reaches the page, and
# the frame's next form (the office suite's PNG for readers without SVG) is shown instead.
@pytest.mark.parametrize("kind", ["text", "drawing"])
@pytest.mark.parametrize("svg", ACTIVE)
@pytest.mark.parametrize("fallback", [False, True])
def test_svg_pictures_with_active_content_are_left_out_by_name(tmp_path, kind, svg, fallback):
    hrefs = ["Pictures/a.svg"] + (["Pictures/b.png"] if fallback else [])
    data = picture_document(kind, hrefs, {"Pictures/a.svg": svg, "Pictures/b.png": png()})
    report, svgs = convert(tmp_path, data, "a.odt" if kind == "text" else "a.odg")
    fmt = FORMAT[kind]
    assert f"{fmt} SVG pictures with scripts or other active content were omitted" in report["warnings"]
    assert not any("PNG/JPEG" in w or "ODP" in w for w in report["warnings"][1:])
    hrefs_shown = [i.get("href")[:22] for i in images(svgs)]
    assert hrefs_shown == (["data:image/png;base64,"] if fallback else [])
    for page in svgs:
        for element in page.iter():
            assert not element.tag.endswith("script")


def test_a_frame_shows_only_its_first_accepted_picture_in_a_text_document(tmp_path):
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>'
    data = picture_document("text", ["Pictures/a.svg", "Pictures/b.png"], {"Pictures/a.svg": svg, "Pictures/b.png": png()})
    _, svgs = convert(tmp_path, data, "a.odt")
    assert [i.get("href")[:19] for i in images(svgs)] == ["data:image/svg+xml;"]


def gradient_defs(page):
    return {g.get("id"): g for g in page.iter() if g.tag in (SVG + "linearGradient", SVG + "radialGradient")}


def stops(gradient):
    return [(float(s.get("offset")), s.get("stop-color").upper()) for s in gradient.iter(SVG + "stop")]


def fill_gradient(page, node):
    return gradient_defs(page)[node.get("fill")[5:-1]]


# The recipe: a master page whose drawing-page style fills with a linear gradient gives its
# slides that gradient from the top (start colour) to the bottom.
def test_a_master_gradient_background_fills_the_slides(tmp_path):
    styles = styles_xml(
        styles='<draw:gradient draw:name="g1" draw:style="linear" draw:start-color="#000000" '
               'draw:end-color="#ffffff" draw:angle="0"/>',
        automatic='<style:page-layout style:name="L"><style:page-layout-properties fo:page-width="28cm" '
                  'fo:page-height="15.75cm"/></style:page-layout><style:style style:name="dp1" '
                  'style:family="drawing-page"><style:drawing-page-properties draw:fill="gradient" '
                  'draw:fill-gradient-name="g1"/></style:style>',
        master='<style:master-page style:name="M" style:page-layout-name="L" draw:style-name="dp1"/>')
    _, svgs = convert(tmp_path, package("presentation", '<draw:page draw:master-page-name="M"/>' * 2, styles=styles),
                      "deck.odp")
    for page in svgs:
        sheet = paths(page)["odp-slide-background"]
        gradient = fill_gradient(page, sheet)
        x1, y1, x2, y2 = (float(gradient.get(k)) for k in ("x1", "y1", "x2", "y2"))
        assert (x1, x2) == (pytest.approx(14 * CM), pytest.approx(14 * CM))
        assert (y1, y2) == (pytest.approx(0, abs=1e-6), pytest.approx(15.75 * CM))
        assert stops(gradient) == [(0, "#000000"), (0, "#000000"), (1, "#FFFFFF")]


# Each style draws as the office suite draws it (measured on its PDF): linear from the start
# colour at the top turning counter-clockwise with the angle, the border at the start;
# axial with the start colour along the middle; radial with the end colour in the centre.
@pytest.mark.parametrize("attrs, kind, expected", [
    ('draw:style="linear" draw:angle="90deg" draw:border="0%"', "linear",
     {"x1": 0, "x2": 4, "stops": [(0, "#000000"), (0, "#000000"), (1, "#FFFFFF")]}),
    ('draw:style="linear" draw:angle="0deg" draw:border="40%"', "linear",
     {"y1": 0, "y2": 2, "stops": [(0, "#000000"), (0.4, "#000000"), (1, "#FFFFFF")]}),
    ('draw:style="axial" draw:angle="0deg" draw:border="20%"', "linear",
     {"y1": 0, "y2": 2, "stops": [(0, "#FFFFFF"), (0.1, "#FFFFFF"), (0.5, "#000000"), (0.9, "#FFFFFF"),
                                  (1, "#FFFFFF")]}),
    ('draw:style="radial" draw:cx="25%" draw:cy="50%" draw:border="0%"', "radial",
     {"cx": 1, "cy": 1, "r": math.hypot(4, 2) / 2, "stops": [(0, "#FFFFFF"), (1, "#000000")]}),
    # Bare angles: degrees in a version 1.3 document.
    ('draw:style="linear" draw:angle="180" draw:border="0%"', "linear",
     {"y1": 2, "y2": 0, "stops": [(0, "#000000"), (0, "#000000"), (1, "#FFFFFF")]}),
])
def test_gradient_fills_of_shapes(tmp_path, attrs, kind, expected):
    styles = ('<office:styles><draw:gradient draw:name="g" draw:start-color="#000000" draw:end-color="#ffffff" '
              f'{attrs}/><style:style style:name="s" style:family="graphic"><style:graphic-properties '
              'draw:fill="gradient" draw:fill-gradient-name="g" draw:stroke="none"/></style:style></office:styles>')
    rect = '<draw:rect draw:style-name="s" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="2cm"/>'
    _, svgs = convert(tmp_path, flat("drawing", f"<draw:page>{rect}</draw:page>", styles=styles), "g.fodg")
    gradient = fill_gradient(svgs[0], paths(svgs[0])["odp-shape-1"])
    assert gradient.tag == SVG + kind + "Gradient"
    for key, value in expected.items():
        if key == "stops":
            assert stops(gradient) == [(pytest.approx(o), c) for o, c in value]
        else:
            assert float(gradient.get(key)) == pytest.approx(value * CM, abs=1e-3)


# A fill seen through a transparency gradient (draw:opacity-name) is its colour at the
# gradient's opacities; a uniform draw:opacity scales the fill's opacity, gradients' too.
@pytest.mark.parametrize("props, expected", [
    ('draw:fill="solid" draw:fill-color="#ff0000" draw:opacity-name="t"', [(0, "#FF0000", 0.2), (0, "#FF0000", 0.2),
                                                                            (1, "#FF0000", 0.9)]),
    ('draw:fill="gradient" draw:fill-gradient-name="g" draw:opacity="50%"', [(0, "#000000", 0.5), (0, "#000000", 0.5),
                                                                             (1, "#FFFFFF", 0.5)]),
])
def test_transparency_of_fills(tmp_path, props, expected):
    styles = ('<office:styles><draw:opacity draw:name="t" draw:style="linear" draw:start="20%" draw:end="90%" '
              'draw:angle="0deg"/><draw:gradient draw:name="g" draw:style="linear" draw:start-color="#000000" '
              'draw:end-color="#ffffff" draw:angle="0deg"/><style:style style:name="s" style:family="graphic">'
              f'<style:graphic-properties {props} draw:stroke="none"/></style:style></office:styles>')
    rect = '<draw:rect draw:style-name="s" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="2cm"/>'
    _, svgs = convert(tmp_path, flat("drawing", f"<draw:page>{rect}</draw:page>", styles=styles), "t.fodg")
    gradient = fill_gradient(svgs[0], paths(svgs[0])["odp-shape-1"])
    found = [(float(s.get("offset")), s.get("stop-color").upper(), float(s.get("stop-opacity")))
             for s in gradient.iter(SVG + "stop")]
    assert found == [(o, c, pytest.approx(a)) for o, c, a in expected]


def test_a_uniform_opacity_lightens_a_solid_fill(tmp_path):
    styles = ('<office:styles><style:style style:name="s" style:family="graphic"><style:graphic-properties '
              'draw:fill="solid" draw:fill-color="#ff0000" draw:opacity="40%"/></style:style></office:styles>')
    rect = '<draw:rect draw:style-name="s" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="2cm"/>'
    _, svgs = convert(tmp_path, flat("drawing", f"<draw:page>{rect}</draw:page>", styles=styles), "t.fodg")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("fill"), float(shape.get("fill-opacity"))) == ("#FF0000", pytest.approx(0.4))


# Office suites of the older line wrote bare angles in tenths of a degree; their version 1.2
# files are read so, while a later writer's bare angle is in degrees.
@pytest.mark.parametrize("version, generator, horizontal", [
    ("1.2", "LibreOffice/5.4.2.2$Linux_X86_64 LibreOffice_project/x", True),
    ("1.2", "OpenOffice.org/3.2$Win32 OpenOffice.org_project/320m12", True),
    ("1.2", "LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/x", False),
    ("1.3", "LibreOffice/5.4.2.2$Linux_X86_64", False),
])
def test_bare_gradient_angles_take_their_producers_unit(tmp_path, version, generator, horizontal):
    styles = ('<office:styles><draw:gradient draw:name="g" draw:style="linear" draw:start-color="#000000" '
              'draw:end-color="#ffffff" draw:angle="900"/><style:style style:name="s" style:family="graphic">'
              '<style:graphic-properties draw:fill="gradient" draw:fill-gradient-name="g"/></style:style>'
              '</office:styles>')
    rect = '<draw:rect draw:style-name="s" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="2cm"/>'
    data = flat("drawing", f"<draw:page>{rect}</draw:page>", styles=styles).decode()
    data = data.replace('office:version="1.3">', f'office:version="{version}"><office:meta>'
                        f'<meta:generator>{generator}</meta:generator></office:meta>')
    data = data.replace("<office:document ", '<office:document xmlns:meta="urn:oasis:names:tc:opendocument:'
                        'xmlns:meta:1.0" ')
    _, svgs = convert(tmp_path, data.encode(), "g.fodg")
    gradient = fill_gradient(svgs[0], paths(svgs[0])["odp-shape-1"])
    # 900 tenths is 90 degrees (start on the left); 900 degrees is 180 (start at the bottom).
    assert (abs(float(gradient.get("x2")) - float(gradient.get("x1"))) > 1) == horizontal


BAND = ('<style:style style:name="fr1" style:family="graphic"><style:graphic-properties fo:background-color="#b05648" '
        'style:run-through="background" style:wrap="run-through" fo:border="none"/></style:style>'
        '<style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" '
        'draw:fill-color="#0000ff" draw:stroke="none"/></style:style>')


def band_document(page="1", body="<text:p>Dear reader,</text:p>"):
    frame = (f'<draw:frame draw:style-name="fr1" text:anchor-type="page" text:anchor-page-number="{page}" svg:x="0pt" '
             'svg:y="0pt" svg:width="595pt" svg:height="70pt"><draw:text-box><text:p>Band title</text:p>'
             '</draw:text-box></draw:frame>')
    square = ('<draw:rect draw:style-name="gr1" text:anchor-type="page" text:anchor-page-number="1" svg:x="535pt" '
              'svg:y="782pt" svg:width="60pt" svg:height="60pt"/>')
    return package("text", frame + square + body, automatic=BAND)


def placed_nodes(page):
    """(id, box of the path or baseline of the text) of the nodes in page-shape groups."""
    out = {}
    for group in page.iter(SVG + "g"):
        if not (group.get("id") or "").startswith("odt-page-text-"):
            continue
        a, b, c, d, e, f = (float(v) for v in group.get("transform")[7:-1].split())
        for text in group.iter(SVG + "text"):
            out["".join(t.text or "" for t in text.iter(SVG + "tspan"))] = (float(text.get("x")) + e,
                                                                             float(text.get("y")) + f)
    return out


# The recipe: a band anchored to the page at its top with its fill and its title, and a blue
# square at the foot, drawn behind the body text; the title is no paragraph of the body.
def test_page_anchored_frames_and_shapes_are_drawn_at_their_place(tmp_path):
    report, svgs = convert(tmp_path, band_document(), "letter.odt")
    assert len(svgs) == 1
    found = paths(svgs[0])
    band, square = found["odt-shape-1"], found["odt-shape-2"]
    assert band.get("fill") == "#B05648" and band.get("stroke") == "none"
    assert numbers(band.get("d")) == pytest.approx([0, 0, 595, 70, 0])
    assert square.get("fill") == "#0000FF"
    assert numbers(square.get("d")) == pytest.approx([535, 782, 595, 842, 535])
    x, y = placed_nodes(svgs[0])["Band title"]
    assert 0 <= x < 100 and 0 < y < 70
    body = [t[3] for t in text_nodes(svgs[0]) if t[3] == "Dear reader,"]
    assert body == ["Dear reader,"]
    # Behind the text: the band is painted before the body's first line.
    ids = [e.get("id") for e in svgs[0].iter() if e.get("id")]
    body_id = next(t[0] for t in text_nodes(svgs[0]) if t[3] == "Dear reader,")
    assert ids.index("odt-shape-1") < ids.index(body_id)


@pytest.mark.parametrize("page, shown", [("1", True), ("2", False)])
def test_a_frame_anchored_past_the_last_page_is_left_out(tmp_path, page, shown):
    report, svgs = convert(tmp_path, band_document(page), "letter.odt")
    assert ("Band title" in placed_nodes(svgs[0])) == shown
    assert ("ODT frames and shapes anchored to pages past the last page were omitted" in report["warnings"]) == (not shown)


def test_a_document_of_page_frames_alone_is_one_page_of_them(tmp_path):
    report, svgs = convert(tmp_path, band_document(body=""), "letter.odt")
    assert len(svgs) == 1 and "Band title" in placed_nodes(svgs[0])
