"""ODP and ODG packages and flat files built with zipfile and converted end to end: page
sizes from layouts and master pages, shapes and their styles, text lines, pictures, titles,
the notices and the errors Python sees."""

import base64

import pytest

from odf_builder import flat, gif, package, png, styles_xml
from odf_pages import SVG, convert, failure, text_nodes
from pptx_media_fixtures import emf, wmf

ODP_NOTICE = "ODP text wrapping, master-page backgrounds, animation, and exact font metrics are approximated"
ODG_NOTICE = "ODG text wrapping, master-page backgrounds, and exact font metrics are approximated"

LAYOUT = ('<style:page-layout style:name="L"><style:page-layout-properties fo:page-width="28cm" '
          'fo:page-height="15.75cm"/></style:page-layout>')
MASTER = '<style:master-page style:name="M" style:page-layout-name="L"/>'


def deck(pages, styles=None, kind="presentation", **kw):
    return package(kind, pages, styles=styles, **kw)


def paths(page):
    return {p.get("id"): p for p in page.iter(SVG + "path")}


def frame(text_paragraphs, x="1cm", y="1cm", style=None, extra=""):
    style_attr = f' draw:style-name="{style}"' if style else ""
    paragraphs = "".join(f"<text:p>{p}</text:p>" for p in text_paragraphs)
    return (f'<draw:frame{style_attr} svg:x="{x}" svg:y="{y}" svg:width="10cm" svg:height="4cm">'
            f'<draw:text-box>{paragraphs}</draw:text-box>{extra}</draw:frame>')


def test_page_sizes_titles_and_descriptions(tmp_path):
    styles = styles_xml(automatic=LAYOUT, master=MASTER)
    pages = ('<draw:page draw:name="Intro" draw:master-page-name="M"/>'
             '<draw:page draw:name="  " draw:master-page-name="Other"></draw:page>')
    report, svgs = convert(tmp_path, deck(pages, styles), "deck.odp")
    assert [(p["width_points"], p["height_points"]) for p in report["pages"]] == [
        (pytest.approx(793.7, abs=0.1), pytest.approx(446.5, abs=0.1))] * 2
    assert [s.find(SVG + "title").text for s in svgs] == ["Intro", "Slide 2"]
    assert report["warnings"] == [ODP_NOTICE]
    assert svgs[0].get("data-source-format") == "odp"
    # Without a layout a drawing is an A4 portrait sheet and a presentation a 16:9 slide.
    report, svgs = convert(tmp_path, deck("<draw:page/>", kind="drawing"), "pic.odg")
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (
        pytest.approx(595.28, abs=0.01), pytest.approx(841.89, abs=0.01))
    assert svgs[0].find(SVG + "title").text == "Page 1"
    assert report["warnings"] == [ODG_NOTICE]
    report, _ = convert(tmp_path, deck("<draw:page/>"), "plain.odp")
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (960, 540)


def test_text_lines_of_a_frame_with_styles(tmp_path):
    styles = styles_xml('<style:style style:name="big" style:family="graphic"><style:graphic-properties '
                        'draw:fill-color="#ff0000" svg:stroke-color="#00ff00" svg:stroke-width="600pt"/>'
                        '<style:text-properties fo:font-size="20pt" fo:font-weight="BOLD" fo:color="abc"/>'
                        '</style:style>'
                        '<style:style style:name="child" style:family="graphic" style:parent-style-name="big">'
                        '<style:graphic-properties draw:fill="gradient"/></style:style>')
    body = frame(["  Title  ", "", 'Body<text:s text:c="5000"/>end'], style="child")
    page = f"<draw:page>{body}</draw:page>"
    _, svgs = convert(tmp_path, deck(page, styles), "deck.odp")
    texts = text_nodes(svgs[0])
    assert [(t[0], t[3].split(" ")[0], t[2]) for t in texts] == [
        ("odp-text-1-0", "Title", pytest.approx(28.3465 + 25, abs=0.001)),
        ("odp-text-1-1", "Body", pytest.approx(28.3465 + 25 + 25, abs=0.001))]
    assert texts[1][3].count(" ") == 1000
    run = texts[0][4][0]
    assert (run.get("font-size"), run.get("font-weight"), run.get("fill")) == ("20", "700", "#111827")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("fill"), shape.get("stroke"), shape.get("stroke-width")) == ("#FF0000", "#00FF00", "1")


def test_shape_paths_numbers_across_pages_and_lines(tmp_path):
    page1 = ('<draw:page><draw:circle svg:x="0" svg:y="0" svg:width="100pt" svg:height="50pt"/>'
             '<draw:rect svg:width="0cm" svg:height="1cm"/></draw:page>')
    page2 = ('<draw:page><draw:ellipse svg:x="0pt" svg:y="0pt" svg:width="2in" svg:height="1in"/>'
             '<draw:line svg:x1="0" svg:y1="0" svg:x2="1in" svg:y2="96px" draw:stroke="none"/></draw:page>')
    _, svgs = convert(tmp_path, deck(page1 + page2), "deck.odp")
    first = paths(svgs[0])
    assert first["odp-shape-1"].get("d").startswith("M 75 25 C 75 38.807")
    assert "odp-shape-2" not in first
    second = paths(svgs[1])
    assert second["odp-shape-3"].get("d").startswith("M 144 36 C 144 55.882")
    line = second["odp-shape-4"]
    assert (line.get("d"), line.get("fill"), line.get("stroke"), line.get("stroke-width")) == \
        ("M 0 0 L 72 72", "none", "#1f2937", "1")


def test_notes_groups_and_embedded_objects_warn_once(tmp_path):
    page = ('<draw:page><draw:g><draw:rect svg:width="1cm" svg:height="1cm"/><draw:rect svg:x="2cm" '
            'svg:width="1cm" svg:height="1cm"/></draw:g><draw:custom-shape></draw:custom-shape><draw:frame svg:width="1cm" '
            'svg:height="1cm"><draw:object></draw:object></draw:frame>'
            f'<presentation:notes>{frame(["Speaker notes"])}</presentation:notes></draw:page>')
    report, svgs = convert(tmp_path, deck(page * 2), "deck.odp")
    assert report["warnings"] == [
        ODP_NOTICE,
        "ODP grouped-shape transforms are approximated; child shapes use their local coordinates",
        "ODP custom paths, connectors, and polygons are not reconstructed",
        "ODP embedded charts, tables, and OLE objects are omitted",
        "ODP speaker notes and slide thumbnails are omitted"]
    assert not any("Speaker" in t[3] for s in svgs for t in text_nodes(s))
    assert len([p for p in paths(svgs[0]) if p.startswith("odp-shape")]) == 3


# A picture of a kind no reader here decodes (a PCX header).
PCX = b"\x0a\x05\x01\x08" + bytes(124)


def picture_frame(href):
    return (f'<draw:frame svg:x="1cm" svg:y="1cm" svg:width="2cm" svg:height="2cm" svg:stroke-color="#000000">'
            f'<draw:image xlink:href="{href}"/></draw:frame>')


def test_package_pictures_become_image_nodes_with_an_outline(tmp_path):
    page = f'<draw:page>{picture_frame("Pictures/a.png")}</draw:page>'
    _, svgs = convert(tmp_path, deck(page, entries={"Pictures/a.png": png()}), "deck.odp")
    image = svgs[0].find(f".//{SVG}image")
    assert image.get("id") == "odp-image-1" and image.get("href").startswith("data:image/png;base64,")
    assert "odp-shape-1-outline" in paths(svgs[0])


@pytest.mark.parametrize("entries, href, warning", [
    ({"Pictures/a.pcx": PCX}, "Pictures/a.pcx",
     "unsupported ODP image types were omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn"),
    # A GIF without an image in it does not decode.
    ({"Pictures/a.gif": gif()}, "Pictures/a.gif", "invalid ODP GIF/BMP/TIFF images were omitted"),
    ({"Pictures/a.png": png()}, "https://host/Pictures/a.png", "external ODP image resources are not fetched"),
    ({"Pictures/a.png": png()}, "//Pictures/a.png", "external ODP image resources are not fetched"),
    ({}, "../x.png", "ODP image path escaped the package or was invalid and was omitted"),
    ({}, "Pictures/missing.png", "missing ODP image parts were omitted"),
])
def test_package_pictures_left_out_keep_the_frame(tmp_path, entries, href, warning):
    page = f'<draw:page>{picture_frame(href)}{picture_frame(href)}</draw:page>'
    report, svgs = convert(tmp_path, deck(page, entries=entries), "deck.odp")
    assert svgs[0].find(f".//{SVG}image") is None
    assert {"odp-shape-1", "odp-shape-2"} <= set(paths(svgs[0]))
    assert report["warnings"].count(warning) == 1


def test_flat_inline_pictures_and_their_warnings(tmp_path):
    data = base64.b64encode(png()).decode()
    inline = "\n".join(data[i:i + 12] for i in range(0, len(data), 12))
    body = ('<draw:page>'
            f'<draw:frame svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>{inline}'
            '</office:binary-data></draw:image></draw:frame>'
            '<draw:frame svg:width="1cm" svg:height="1cm"><draw:image xlink:href="http://x/y.png"></draw:image></draw:frame>'
            '<draw:frame svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>!!!!'
            '</office:binary-data></draw:image></draw:frame>'
            '<draw:frame svg:width="1cm" svg:height="1cm"><draw:image/></draw:frame>'
            '</draw:page>')
    report, svgs = convert(tmp_path, flat("presentation", body), "deck.FODP")
    assert len(svgs[0].findall(f".//{SVG}image")) == 1
    assert report["warnings"][1:] == [
        "external ODP image resources are not fetched",
        "malformed ODP inline office:binary-data image was omitted",
        "flat OpenDocument images are omitted; external resources are not fetched"]


@pytest.mark.parametrize("name, data, options, message", [
    ("deck.odp", package("drawing", "<draw:page/>"), {},
     "unsupported OpenDocument presentation mimetype 'application/vnd.oasis.opendocument.graphics'"),
    ("deck.odp", package("presentation", "", mimetype="Application/vnd.oasis.opendocument.presentation"), {},
     "unsupported OpenDocument presentation mimetype 'Application/vnd.oasis.opendocument.presentation'"),
    ("deck.odp", package("presentation", "<text:p>x</text:p>"), {}, "OpenDocument Presentation contains no pages"),
    ("pic.odg", package("drawing", ""), {}, "OpenDocument Drawing contains no pages"),
    ("deck.odp", package("presentation", "<draw:page/><draw:page/>"), {"max_pages": 1}, "ODP slide count exceeds 1"),
    ("deck.odp", package("presentation", '<draw:page><draw:rect svg:x="20000000pt" svg:width="1cm" '
                                         'svg:height="1cm"/></draw:page>'), {},
     "ODP shape x has invalid geometry"),
    ("deck.odp", package("presentation", '<draw:page><draw:rect svg:width="2em" svg:height="1cm"/></draw:page>'), {},
     "ODP shape geometry width has an invalid unit or number"),
    ("deck.odp", package("presentation", "<draw:page/>"), {"max_xml_events": 0}, "ODP XML exceeds 0 parser events"),
    ("deck.odp", package("presentation", "", content="<!DOCTYPE x><x/>"), {},
     "ODP document type declarations are not supported"),
])
def test_errors(tmp_path, name, data, options, message):
    assert message in failure(tmp_path, data, name, **options)


def test_drawing_of_the_pre_release_mimetype_converts(tmp_path):
    data = package("drawing", "<draw:page><draw:rect svg:width=\"2cm\" svg:height=\"1cm\"><text:p>Boxed</text:p>"
                   "</draw:rect></draw:page>", mimetype="application/vnd.oasis.opendocument.drawing")
    report, svgs = convert(tmp_path, data, "pic.odg")
    assert report["page_count"] == 1 and [t[3] for t in text_nodes(svgs[0])] == ["Boxed"]


def test_drawing_pages_are_not_pages_of_a_presentation(tmp_path):
    content = package("drawing", "<draw:page/>", mimetype="application/vnd.oasis.opendocument.presentation")
    assert "OpenDocument Presentation contains no pages" in failure(tmp_path, content, "deck.odp")


def test_custom_shape_text_is_drawn_in_its_box_without_an_outline(tmp_path):
    page = ('<draw:page><draw:custom-shape draw:fill-color="#ff0000" svg:x="1in" svg:y="1in" svg:width="2in" '
            'svg:height="1in"><text:p>Arrow label</text:p><draw:enhanced-geometry draw:type="right-arrow"/>'
            '</draw:custom-shape></draw:page>')
    report, svgs = convert(tmp_path, deck(page), "deck.odp")
    texts = text_nodes(svgs[0])
    assert [(t[0], t[1], t[3]) for t in texts] == [("odp-text-1-0", 78, "Arrow label")]
    outline = paths(svgs[0])["odp-shape-1"]
    assert (outline.get("fill"), outline.get("stroke")) == ("none", "none")
    assert "ODP custom paths, connectors, and polygons are not reconstructed" in report["warnings"]


NUMBERED = ('<text:list-style style:name="N"><text:list-level-style-number text:level="1" style:num-format="1" '
            'style:num-suffix="."/><text:list-level-style-number text:level="2" style:num-format="a" '
            'style:num-suffix=")"/></text:list-style>'
            '<text:list-style style:name="B"><text:list-level-style-bullet text:level="1" text:bullet-char="*"/>'
            '</text:list-style>')


def listed(style, *items, attrs=""):
    body = "".join(f"<text:list-item><text:p>{i}</text:p></text:list-item>" if isinstance(i, str) else
                   f"<text:list-item><text:p>{i[0]}</text:p>{listed(None, *i[1])}</text:list-item>" for i in items)
    style_attr = f' text:style-name="{style}"' if style else ""
    return f"<text:list{style_attr}{attrs}>{body}</text:list>"


@pytest.mark.parametrize("lists, expected", [
    # A numbered list shows its numbers by level; a nested list follows the outer list's style.
    (listed("N", "One", ("Two", ["x", "y"]), "Three"), ["1. One", "2. Two", "a) x", "b) y", "3. Three"]),
    # A list that continues the one before it goes on counting; another restarts.
    (listed("N", "A") + listed("N", "B", attrs=' text:continue-numbering="true"') + listed("N", "C"),
     ["1. A", "2. B", "1. C"]),
    # Bullets are not drawn on slides, nor are lists without a style.
    (listed("B", "Dot") + listed(None, "Plain"), ["Dot", "Plain"]),
])
def test_numbered_lists_on_slides_show_their_numbers(tmp_path, lists, expected):
    styles = styles_xml(automatic=LAYOUT, master=MASTER)
    page = (f'<draw:page draw:name="P" draw:master-page-name="M"><draw:frame svg:x="1cm" svg:y="1cm" '
            f'svg:width="20cm" svg:height="10cm"><draw:text-box>{lists}</draw:text-box></draw:frame></draw:page>')
    _, svgs = convert(tmp_path, deck(page, styles, automatic=NUMBERED), "deck.odp")
    assert [t[3] for t in text_nodes(svgs[0])] == expected


CUSTOM = "ODP custom paths, connectors, and polygons are not reconstructed"
# A drawing's notices name its own format.
ODG_CUSTOM = "ODG custom paths, connectors, and polygons are not reconstructed"
SHAPES = ('<draw:rect svg:x="1cm" svg:y="1cm" svg:width="3cm" svg:height="2cm" draw:fill-color="#ff0000"/>'
          '<draw:polygon svg:x="5cm" svg:y="1cm" svg:width="3cm" svg:height="2cm" svg:viewBox="0 0 3000 2000" '
          'draw:points="0,2000 3000,2000 1500,0"/>'
          '<draw:polyline svg:x="9cm" svg:y="1cm" svg:width="3cm" svg:height="2cm" svg:viewBox="0 0 3000 2000" '
          'draw:points="0,0 1500,2000 3000,0"/>'
          '<draw:path svg:x="13cm" svg:y="1cm" svg:width="3cm" svg:height="2cm" svg:viewBox="0 0 3000 2000" '
          'svg:d="M0 0 L3000 0 L1500 2000 Z"/>')


# Polygons, polylines and paths are drawn from their points and path data mapped from their
# view box into their box; a custom shape from its preset or its enhanced path.
@pytest.mark.parametrize("kind, name", [("drawing", "shapes.odg"), ("presentation", "shapes.odp")])
def test_polygons_polylines_and_paths_are_drawn(tmp_path, kind, name):
    report, svgs = convert(tmp_path, deck(f"<draw:page>{SHAPES}</draw:page>", kind=kind), name)
    shapes = [p for p in svgs[0].iter(SVG + "path") if (p.get("id") or "").startswith("odp-shape-")]
    assert len(shapes) == 4
    cm = 72 / 2.54
    polygon = shapes[1].get("d").split()
    # The first point (0, 2000) of the view box is the box's bottom left corner.
    assert polygon[0] == "M" and float(polygon[1]) == pytest.approx(5 * cm, abs=0.01)
    assert float(polygon[2]) == pytest.approx(3 * cm, abs=0.01) and polygon[-1] == "Z"
    assert shapes[2].get("fill") == "none" and shapes[2].get("stroke") != "none"
    assert shapes[3].get("d").endswith("Z")
    assert CUSTOM not in report["warnings"] and ODG_CUSTOM not in report["warnings"]


@pytest.mark.parametrize("geometry, drawn", [
    ('<draw:enhanced-geometry draw:type="ellipse" svg:viewBox="0 0 21600 21600"/>', True),
    ('<draw:enhanced-geometry draw:type="rectangle"/>', True),
    ('<draw:enhanced-geometry svg:viewBox="0 0 10 10" draw:enhanced-path="M 0 0 L 10 0 10 10 Z N"/>', True),
    ('<draw:enhanced-geometry svg:viewBox="0 0 10 10" draw:enhanced-path="M 0 0 L ?f0 0 Z N"/>', False),
    ('', False),
])
def test_custom_shapes_are_drawn_or_reported(tmp_path, geometry, drawn):
    page = ('<draw:page><draw:custom-shape svg:x="1in" svg:y="1in" svg:width="2in" svg:height="1in" '
            f'draw:fill-color="#00ff00">{geometry}</draw:custom-shape></draw:page>')
    report, svgs = convert(tmp_path, deck(page, kind="drawing"), "c.odg")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("fill") != "none") == drawn
    assert (ODG_CUSTOM in report["warnings"]) == (not drawn)


def test_a_self_closing_custom_shape_is_reported(tmp_path):
    page = '<draw:page><draw:custom-shape svg:x="1in" svg:y="1in" svg:width="2in" svg:height="1in"/></draw:page>'
    report, _ = convert(tmp_path, deck(page), "deck.odp")
    assert CUSTOM in report["warnings"]


def placed(node, x, y):
    """(x, y) in points carried through the node's SVG transform (matrix or none)."""
    text = node.get("transform")
    if not text:
        return x, y
    assert text.startswith("matrix(")
    a, b, c, d, e, f = (float(v) for v in text[7:-1].replace(",", " ").split())
    return a * x + c * y + e, b * x + d * y + f


CM = 72 / 2.54
TAN = 0.5463024898437905  # tan(0.5)


# The office suite's own pages put each shape where these expectations say (measured on its
# PDF): functions apply in the order written, rotate turns counter-clockwise by radians,
# skews lean the same way, and svg:x/svg:y place the box before the transform.
@pytest.mark.parametrize("box, transform, corner, expected", [
    ("", "rotate (0.5235987756) translate (5cm 5cm)", (6, 0), (5 + 6 * 0.8660254, 5 - 3)),
    ("", "translate (5cm 5cm) rotate (0.5235987756)", (0, 0), (5 * 0.8660254 + 2.5, 5 * 0.8660254 - 2.5)),
    ('svg:x="2cm" svg:y="1cm" ', "rotate (0.5235987756) translate (5cm 5cm)", (2, 1),
     (5 + 2 * 0.8660254 + 0.5, 5 - 1 + 0.8660254)),
    ("", "skewX (0.5) translate (5cm 5cm)", (0, 2), (5 - 2 * TAN, 7)),
    ("", "skewY (0.5) translate (5cm 8cm)", (6, 0), (11, 8 - 6 * TAN)),
    ("", "scale (2 0.5) translate (5cm 5cm)", (6, 2), (17, 6)),
    ("", "rotate (90deg) translate (5cm 5cm)", (6, 0), (5, -1)),
    ("", "matrix (1 0 0 1 2cm 3cm)", (6, 2), (8, 5)),
    # An unreadable list leaves the shape where its box says.
    ("", "rotate (x) translate (5cm 5cm)", (6, 2), (6, 2)),
    ("", "translate (5cm 5cm", (6, 2), (6, 2)),
])
def test_draw_transforms_place_shapes_as_written(tmp_path, box, transform, corner, expected):
    rect = f'<draw:rect {box}svg:width="6cm" svg:height="2cm" draw:transform="{transform}"/>'
    _, svgs = convert(tmp_path, deck(f"<draw:page>{rect}</draw:page>", kind="drawing"), "t.odg")
    path = paths(svgs[0])["odp-shape-1"]
    x, y = placed(path, corner[0] * CM, corner[1] * CM)
    assert (x / CM, y / CM) == (pytest.approx(expected[0], abs=0.01), pytest.approx(expected[1], abs=0.01))


# Every kind of shape takes its transform, and a text frame's lines turn with it.
@pytest.mark.parametrize("element", [
    '<draw:polygon svg:width="3cm" svg:height="2cm" svg:viewBox="0 0 3000 2000" draw:points="0,0 3000,0 0,2000" {t}/>',
    '<draw:path svg:width="3cm" svg:height="2cm" svg:viewBox="0 0 3000 2000" svg:d="M0 0 L3000 0 L0 2000 Z" {t}/>',
    '<draw:connector svg:x1="0cm" svg:y1="0cm" svg:x2="3cm" svg:y2="2cm" {t}/>',
    '<draw:custom-shape svg:width="3cm" svg:height="2cm" {t}><text:p>Turned</text:p>'
    '<draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>',
    '<draw:frame svg:width="3cm" svg:height="2cm" {t}><draw:text-box><text:p>Turned</text:p></draw:text-box></draw:frame>',
])
def test_draw_transforms_apply_to_every_shape_and_its_text(tmp_path, element):
    shape = element.format(t='draw:transform="rotate (1.5707963268) translate (4cm 6cm)"')
    _, svgs = convert(tmp_path, deck(f"<draw:page>{shape}</draw:page>", kind="drawing"), "t.odg")
    path = paths(svgs[0])["odp-shape-1"]
    x, y = placed(path, 3 * CM, 0)
    assert (x / CM, y / CM) == (pytest.approx(4, abs=0.01), pytest.approx(3, abs=0.01))
    for text in text_nodes(svgs[0]):
        assert text[4].get("transform") == path.get("transform")


# An outline property a style leaves unset comes from its parent styles, then from the
# format's defaults: drawn, black, the thinnest line. Only "none" removes the outline.
TRIANGLE = ('<draw:polygon draw:style-name="{style}" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="4cm" '
            'svg:viewBox="0 0 2001 2001" draw:points="1000,0 2001,2001 0,2001"/>')


@pytest.mark.parametrize("styles, stroke, width, effect", [
    ('<style:style style:name="s" style:family="graphic"><style:graphic-properties svg:stroke-width="0.1cm" '
     'draw:fill-color="#ffffff"/></style:style>', "#000000", "2.83465", None),
    ('<style:style style:name="s" style:family="graphic"><style:graphic-properties draw:stroke="solid"/>'
     '</style:style>', "#000000", "1", "non-scaling-stroke"),
    ('<style:style style:name="p" style:family="graphic"><style:graphic-properties draw:stroke="none"/>'
     '</style:style><style:style style:name="s" style:family="graphic" style:parent-style-name="p">'
     '<style:graphic-properties svg:stroke-width="0.1cm"/></style:style>', "none", None, None),
    ('<style:style style:name="p" style:family="graphic"><style:graphic-properties svg:stroke-color="#ff0000" '
     'svg:stroke-width="0.2cm"/></style:style><style:style style:name="s" style:family="graphic" '
     'style:parent-style-name="p"><style:graphic-properties svg:stroke-width="0.1cm"/></style:style>',
     "#FF0000", "2.83465", None),
    ("", "#000000", "1", "non-scaling-stroke"),
])
def test_unset_outline_takes_parents_then_defaults(tmp_path, styles, stroke, width, effect):
    data = flat("drawing", '<draw:page draw:name="P">' + TRIANGLE.format(style="s") + "</draw:page>",
                styles="<office:styles>" + styles + "</office:styles>")
    _, svgs = convert(tmp_path, data, "stencil.fodg")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("stroke").upper(), shape.get("stroke-width"), shape.get("vector-effect")) == (
        stroke.upper(), width, effect)


# A width finer than a device shows is drawn as the hairline, a device pixel wide, as the
# office suite prints it: a stencil outlined in 0.001cm is not left invisible.
@pytest.mark.parametrize("width, drawn, effect", [
    ("0cm", "1", "non-scaling-stroke"),
    ("0.001cm", "1", "non-scaling-stroke"),
    ("0.003cm", "1", "non-scaling-stroke"),
    ("0.004cm", "0.11339", None),
    ("0.01cm", "0.28346", None),
    ("1pt", "1", None),
])
def test_outlines_finer_than_a_device_pixel_are_hairlines(tmp_path, width, drawn, effect):
    style = (f'<style:style style:name="s" style:family="graphic"><style:graphic-properties svg:stroke-width="{width}" '
             'svg:stroke-color="#6c8f93" draw:fill-color="#ffffff"/></style:style>')
    data = flat("drawing", '<draw:page draw:name="P">' + TRIANGLE.format(style="s") + "</draw:page>",
                styles="<office:styles>" + style + "</office:styles>")
    _, svgs = convert(tmp_path, data, "stencil.fodg")
    shape = paths(svgs[0])["odp-shape-1"]
    assert (shape.get("stroke-width"), shape.get("vector-effect")) == (drawn, effect)


# SVG pictures are embedded as SVG data, sanitised as SVG input is: no script, no external
# reference reaches the page; a picture the sanitiser refuses is left out with a notice.
SVG_PICTURE = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">'
               '<rect width="40" height="20" fill="#c00"/></svg>')


@pytest.mark.parametrize("kind, name", [("drawing", "pic.odg"), ("presentation", "deck.odp")])
def test_svg_pictures_are_embedded_sanitised(tmp_path, kind, name):
    page = f'<draw:page>{picture_frame("Pictures/a.svg")}</draw:page>'
    report, svgs = convert(tmp_path, deck(page, kind=kind, entries={"Pictures/a.svg": SVG_PICTURE}), name)
    image = svgs[0].find(f".//{SVG}image")
    href = image.get("href")
    assert href.startswith("data:image/svg+xml;base64,")
    assert b'fill="#c00"' in base64.b64decode(href.split(",", 1)[1])
    assert not any("only PNG and JPEG" in w for w in report["warnings"])


# The office suite saves a picture as its SVG followed by a PNG for readers without SVG; a
# frame's forms come in order of preference and the first one accepted is shown.
@pytest.mark.parametrize("forms, shown", [
    (["Pictures/a.svg", "Pictures/b.png"], "data:image/svg+xml;"),
    (["Pictures/b.png", "Pictures/a.svg"], "data:image/png;"),
    (["Pictures/c.gif", "Pictures/b.png"], "data:image/png;"),  # a form not drawn gives way
    (["Pictures/missing.svg", "Pictures/a.svg"], "data:image/svg+xml;"),
])
def test_a_frame_shows_its_first_accepted_picture(tmp_path, forms, shown):
    images = "".join(f'<draw:image xlink:href="{href}"/>' for href in forms)
    page = (f'<draw:page><draw:frame svg:x="1cm" svg:y="1cm" svg:width="2cm" svg:height="2cm">{images}'
            f'</draw:frame></draw:page>')
    entries = {"Pictures/a.svg": SVG_PICTURE, "Pictures/b.png": png(), "Pictures/c.gif": gif()}
    _, svgs = convert(tmp_path, deck(page, kind="drawing", entries=entries), "pic.odg")
    images = list(svgs[0].iter(f"{SVG}image"))
    assert len(images) == 1 and images[0].get("href").startswith(shown)


@pytest.mark.parametrize("picture", [
    '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>',
    '<svg xmlns="http://www.w3.org/2000/svg"><image href="http://host.invalid/x.png"/></svg>',
])
def test_svg_pictures_with_script_or_external_references_reach_no_page(tmp_path, picture):
    page = f'<draw:page>{picture_frame("Pictures/a.svg")}</draw:page>'
    report, svgs = convert(tmp_path, deck(page, kind="drawing", entries={"Pictures/a.svg": picture}), "pic.odg")
    for image in svgs[0].iter(f"{SVG}image"):
        body = base64.b64decode(image.get("href").split(",", 1)[1])
        assert b"script" not in body and b"host.invalid" not in body


# Windows metafiles are drawn by the metafile reader and embedded as its sanitised SVG.
@pytest.mark.parametrize("picture", [emf(), wmf()], ids=["emf", "wmf"])
def test_metafile_pictures_are_drawn(tmp_path, picture):
    page = f'<draw:page>{picture_frame("Pictures/a.bin")}</draw:page>'
    report, svgs = convert(tmp_path, deck(page, kind="drawing", entries={"Pictures/a.bin": picture}), "pic.odg")
    image = svgs[0].find(f".//{SVG}image")
    assert image.get("href").startswith("data:image/svg+xml;base64,")
    assert b"<svg" in base64.b64decode(image.get("href").split(",", 1)[1])
    assert not any("only PNG and JPEG" in w for w in report["warnings"])


# A page layout is taken at its own size, however small (a drawing made from a 16-pixel
# icon is 0.45 cm square); only a size that is not a length, or none, or beyond 100,000 points
# falls back to the A4 sheet.
@pytest.mark.parametrize("width, height, size", [
    ("0.45cm", "0.45cm", (12.76, 12.76)),
    ("1pt", "2pt", (1, 2)),
    ("28cm", "15.75cm", (793.70, 446.46)),
    ("0cm", "0.45cm", (595.28, 841.89)),
    ("0.5pt", "10cm", (595.28, 841.89)),
    ("1e6cm", "10cm", (595.28, 841.89)),
    ("wide", "10cm", (595.28, 841.89)),
])
def test_drawing_page_sizes(tmp_path, width, height, size):
    layout = (f'<style:page-layout style:name="L"><style:page-layout-properties fo:page-width="{width}" '
              f'fo:page-height="{height}"/></style:page-layout>')
    styles = styles_xml(automatic=layout, master=MASTER)
    report, _ = convert(tmp_path, deck('<draw:page draw:master-page-name="M"/>', styles, kind="drawing"), "pic.odg")
    page = report["pages"][0]
    assert (page["width_points"], page["height_points"]) == (pytest.approx(size[0], abs=0.01),
                                                             pytest.approx(size[1], abs=0.01))
