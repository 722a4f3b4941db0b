"""SVG and SVGZ files converted end to end: the exact page documents, the byte bounds of
both at their edges, the XML budgets, and the refusals as Python sees them."""

import gzip
import json
import re
from xml.dom import minidom

import pytest

from lanternquill import _native

IDENTITY = 'transform="matrix(1 0 0 1 0 0)"'
SOLID_STROKE = 'stroke-opacity="1" stroke-width="{w}" stroke-linecap="butt" stroke-linejoin="miter"'
FONT = "Arial, &apos;Hiragino Sans&apos;, &apos;Yu Gothic&apos;, sans-serif"


def attr_text(text):
    """The source text as the page writer puts it into the root's content attribute."""
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("'", "&apos;").replace('"', "&quot;").replace("\n", "&#10;"))


def page_document(source, width, height, nodes, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}pt" height="{height}pt" '
            f'viewBox="0 0 {width} {height}" data-source-format="SVG" data-source-page="1" '
            f'content="{attr_text(source)}">\n'
            f'  <metadata id="lnquil-metadata">{{"page":1,"nodes":{nodes},"warnings":[]}}</metadata>\n'
            f'  <rect x="0" y="0" width="{width}" height="{height}" fill="#FFFFFF" data-role="page-background"/>\n'
            + body + "</svg>\n")


def path_line(node_id, d, fill, stroke):
    return f'  <path id="{node_id}" d="{d}" fill-rule="nonzero" {IDENTITY} {fill} {stroke}/>\n'


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


LINE_SVG = "<svg width='200' height='100'><line x1='0' y1='0' x2='10' y2='10'/></svg>"
LINE_PAGE = page_document(
    LINE_SVG, 200, 100, 1,
    path_line("svg-line-1", "M 0 0 L 10 10", 'fill="none"', 'stroke="#000000" ' + SOLID_STROKE.format(w=1)))

SHAPES_SVG = (
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150">'
    '<g id="layer-walls" transform="translate(10,5)">'
    '<rect x="1" y="2" width="30" height="20" fill="#FF0000" stroke="blue"/>'
    '<line x1="0" y1="0" x2="40.5" y2="0" stroke-width="0.05"/>'
    '<text x="5" y="60" style="font-size:14px;fill:green">AT&amp;T</text></g>'
    '<circle cx="100" cy="50" r="10" style="fill:none;stroke:#123"/>'
    '<polygon points="0,0 10,0 10,10"/><path d="M 200 20 Q 210 40 220 20"/></svg>\n')
SHAPES_PAGE = page_document(
    SHAPES_SVG, 300, 150, 6,
    path_line("svg-rect-1", "M 11 7 h 30 v 20 h -30 Z", 'fill="#ff0000" fill-opacity="1"',
              'stroke="#0000ff" ' + SOLID_STROKE.format(w=1))
    + path_line("svg-line-2", "M 10 5 L 50.5 5", 'fill="none"', 'stroke="#000000" ' + SOLID_STROKE.format(w=0.1))
    + f'  <text id="svg-text-3" x="15" y="65" text-anchor="start" {IDENTITY} opacity="1" stroke="none">\n'
    f'    <tspan xml:space="preserve" font-family="{FONT}" font-size="14" font-weight="400" font-style="normal" '
    'baseline-shift="0" fill="#008000" fill-opacity="1">AT&amp;T</tspan>\n'
    '  </text>\n'
    + path_line("svg-circle-4", "M 100 50 m -10, 0 a 10,10 0 1,0 20,0 a 10,10 0 1,0 -20,0", 'fill="none"',
                'stroke="#112233" ' + SOLID_STROKE.format(w=1))
    # No fill given: SVG's initial fill, black, as every renderer draws them.
    + path_line("svg-poly-5", "M 0 0 L 10 0 L 10 10 Z", 'fill="#000000" fill-opacity="1"', 'stroke="none"')
    + path_line("svg-poly-6", "M 200 20 L 202.5 24.375 L 205 27.5 L 207.5 29.375 L 210 30 L 212.5 29.375 "
                "L 215 27.5 L 217.5 24.375 L 220 20", 'fill="#000000" fill-opacity="1"', 'stroke="none"'))


def test_svg_line_page(tmp_path):
    report, pages = convert(tmp_path, "line.svg", LINE_SVG.encode())
    assert report["source_format"] == "svg"
    assert report["page_count"] == 1
    assert report["warnings"] == []
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (200.0, 100.0)
    assert pages == [LINE_PAGE]


def test_svg_shapes_page(tmp_path):
    _, pages = convert(tmp_path, "shapes.svg", SHAPES_SVG.encode())
    assert pages == [SHAPES_PAGE]


def test_svgz_gives_the_page_of_its_decompressed_text(tmp_path):
    _, pages = convert(tmp_path, "shapes.svgz", gzip.compress(SHAPES_SVG.encode()))
    assert pages == [SHAPES_PAGE]


def test_empty_svg_still_gives_a_page(tmp_path):
    _, pages = convert(tmp_path, "empty.svg", b"<svg/>")
    assert pages == [page_document("<svg/>", 800, 600, 0, "")]


PADDED = b"<svg>" + b" " * 4000 + b"</svg>"


# The driver refuses a plain file by its size before the converter reads it; a compressed
# file passes that check and is refused by its decompressed size.
@pytest.mark.parametrize("name, data, limit, message", [
    pytest.param("edge.svg", LINE_SVG.encode(), len(LINE_SVG),
                 f"input is {len(LINE_SVG)} bytes; maximum is {len(LINE_SVG) - 1} bytes", id="svg"),
    pytest.param("edge.svgz", gzip.compress(PADDED), len(PADDED),
                 f"decompressed SVGZ input exceeds maximum bytes ({len(PADDED) - 1})", id="svgz"),
])
def test_byte_bound_at_its_exact_edge(tmp_path, name, data, limit, message):
    assert len(data) < limit or name.endswith(".svg")
    report, _ = convert(tmp_path, name, data, max_input_bytes=limit)
    assert report["page_count"] == 1
    source = tmp_path / ("over-" + name)
    source.write_bytes(data)
    out = tmp_path / "over"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), max_input_bytes=limit - 1)
    assert str(info.value) == "safety limit exceeded: " + message


def use_fan_out(element, levels, width):
    """Definitions where each level draws the one below `width` times through `use`."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>'
            + element + "".join(f'<g id="l{i}">' + f'<use xlink:href="#l{i - 1}"/>' * width + "</g>"
                                for i in range(1, levels + 1))
            + f'</defs><use xlink:href="#l{levels}"/></svg>').encode()


RECT = '<rect id="l0" width="1" height="1"/>'
LONG_TEXT = '<text id="l0">' + "w" * 10000 + "</text>"
# Inside a text element the copies join the one text record.
TEXT_OF_COPIES = ('<svg xmlns="http://www.w3.org/2000/svg"><defs><g id="l0">' + "w" * 10000 + "</g>"
                  + "".join(f'<g id="l{i}">' + f'<use href="#l{i - 1}"/>' * 100 + "</g>" for i in (1, 2, 3))
                  + '</defs><text><use href="#l3"/></text></svg>').encode()
DRAWING_BUDGET = ("safety limit exceeded: SVG drawing holds more than 268435456 bytes of shapes, "
                  "texts and their use copies")


@pytest.mark.parametrize("data, error, message", [
    pytest.param(b"<svg><script>alert(1)</script></svg>", ValueError,
                 "invalid input: active SVG element <script> is not allowed", id="script"),
    pytest.param(b"<svg><image href='javascript:alert(1)'/></svg>", ValueError,
                 "invalid input: external or active SVG reference is not allowed: javascript:alert(1)",
                 id="script-url-image"),
    pytest.param(b"<svg onload='x()'/>", ValueError, "invalid input: SVG event attribute onload is not allowed",
                 id="event-attribute"),
    pytest.param(b"<svg><!-- \xff --></svg>", ValueError,
                 "invalid input: SVG is not valid UTF-8: 1 byte at offset 10 forms no character",
                 id="not-utf8"),
    pytest.param(b"<svg><g></svg>", RuntimeError,
                 "XML error: mismatched end tag: expected </g>, found </svg> at line 1 column 9", id="malformed"),
    pytest.param(gzip.compress(b"<svg/>")[:-4], OSError,
                 "I/O error: invalid gzip data: stream ends before its end marker", id="cut-gzip"),
    # Every copy a `use` draws is charged to the page's memory budget as it is made: a file
    # of a few kilobytes that asks for a million shapes, or gigabytes of text, is refused
    # before it holds more than the budget.
    pytest.param(use_fan_out(RECT, 6, 10), ValueError, DRAWING_BUDGET, id="use-rects"),
    pytest.param(gzip.compress(use_fan_out(RECT, 6, 10), mtime=0), ValueError, DRAWING_BUDGET,
                 id="use-rects-svgz"),
    pytest.param(use_fan_out(LONG_TEXT, 3, 100), ValueError, DRAWING_BUDGET, id="use-texts"),
    pytest.param(TEXT_OF_COPIES, ValueError, DRAWING_BUDGET, id="use-text-of-copies"),
])
def test_refusals(tmp_path, data, error, message):
    source = tmp_path / "bad.svg"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(error) as info:
        _native._convert_json(str(source), str(out))
    assert str(info.value) == message
    assert list(out.iterdir()) == []


def test_damaged_gzip_trailer(tmp_path):
    data = bytearray(gzip.compress(b"<svg/>"))
    data[-6] ^= 0x55  # inside the CRC-32
    source = tmp_path / "bad.svgz"
    source.write_bytes(bytes(data))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(OSError) as info:
        _native._convert_json(str(source), str(out))
    assert str(info.value) == "I/O error: invalid gzip data: incorrect data check"


def test_xml_event_budget(tmp_path):
    # <svg>, <line/>, </svg> and the end of input: four events.
    report, _ = convert(tmp_path, "four.svg", b"<svg><line/></svg>", max_xml_events=4)
    assert report["page_count"] == 1
    source = tmp_path / "three.svg"
    source.write_bytes(b"<svg><line/></svg>")
    out = tmp_path / "three"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), max_xml_events=3)
    assert str(info.value) == "safety limit exceeded: SVG exceeds 3 XML events"


def test_nesting_depth_budget(tmp_path):
    source = tmp_path / "deep.svg"
    source.write_bytes(b"<svg>" + b"<g>" * 128 + b"</g>" * 128 + b"</svg>")
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    assert str(info.value) == "safety limit exceeded: SVG nesting depth exceeds 128"


# Numbers from hostile documents: a shape whose coordinates or sizes are not finite, or beyond
# 1e12 after its transforms, is left out with one notice per page; the page is at most 1000000
# points in each direction; no number text of the page is an infinity, NaN or hundreds of
# digits long.
SHAPE_NOTICE = "SVG shapes with non-finite or out-of-range coordinates were omitted"
SIZE_NOTICE = "SVG page width or height exceeds 1000000 points; the page is reduced to that size"
NUMERIC_ATTRIBUTES = ("d", "x", "y", "width", "height", "viewBox", "transform", "stroke-width",
                      "stroke-miterlimit", "font-size", "baseline-shift", "opacity", "fill-opacity",
                      "stroke-opacity")
KEPT = '<line id="kept" x2="5" y2="5"/>'


@pytest.mark.parametrize("body, root, kept, notices", [
    pytest.param('<circle r="1e400"/>', "", ["svg-line-2"], [SHAPE_NOTICE], id="circle-radius-overflows"),
    pytest.param('<line x2="1e400" y2="1" stroke="#000"/>', "", ["svg-line-2"], [SHAPE_NOTICE],
                 id="line-end-overflows"),
    pytest.param('<path d="m1e308 0 l1e308 0 l1e308 0"/>', "", ["svg-line-2"], [SHAPE_NOTICE],
                 id="relative-path-sums-overflow"),
    pytest.param('<polygon points="0,0 nan,1 2,2"/><polyline points="0,0 -inf,1"/>', "", ["svg-line-3"],
                 [SHAPE_NOTICE], id="nan-and-infinite-points"),
    pytest.param('<g transform="scale(1e308)"><rect width="10" height="10"/><circle r="5"/></g>', "",
                 ["svg-line-3"], [SHAPE_NOTICE], id="transform-overflows-sizes"),
    pytest.param('<g transform="translate(1e13)"><line x2="1"/></g>', "", ["svg-line-2"], [SHAPE_NOTICE],
                 id="finite-but-out-of-range"),
    pytest.param('<text x="inf" y="1">a</text><text x="1" font-size="1e300">b</text>', "", ["svg-line-3"],
                 [SHAPE_NOTICE], id="text-position-and-size"),
    pytest.param('<line x2="1" stroke-width="1e300"/><line x2="1" stroke-width="inf"/>', "", ["svg-line-3"],
                 [SHAPE_NOTICE], id="stroke-widths"),
    pytest.param('<line x2="1e-300" y2="-4e-320"/>', "", ["svg-line-1", "svg-line-2"], [], id="vanishing-coordinates"),
    pytest.param("", 'width="1e308" height="1e400"', ["svg-line-1"], [SIZE_NOTICE], id="page-size"),
    pytest.param("", 'viewBox="0 0 inf 1e309"', ["svg-line-1"], [SIZE_NOTICE], id="view-box-size"),
    pytest.param('<line x2="nan"/><rect width="1e400" height="1"/>', 'width="1e308"', ["svg-line-3"],
                 [SIZE_NOTICE, SHAPE_NOTICE], id="both-notices-once-each"),
])
def test_out_of_range_numbers_never_reach_the_page(tmp_path, body, root, kept, notices):
    report, pages = convert(tmp_path, "numbers.svg", f"<svg {root}>{body}{KEPT}</svg>".encode())
    doc = minidom.parseString(pages[0])
    svg = doc.documentElement
    for name in ("width", "height"):
        assert 0 < float(svg.getAttribute(name).removesuffix("pt")) <= 1000000
    for element in doc.getElementsByTagName("*"):
        for name in NUMERIC_ATTRIBUTES:
            value = element.getAttribute(name)
            assert not re.search("inf|nan", value, re.IGNORECASE), (name, value)
            assert all(len(number) <= 32 for number in re.findall(r"[-+.\d]+", value)), (name, value)
    assert [p.getAttribute("id") for p in doc.getElementsByTagName("path")] == kept
    assert report["warnings"] == notices
    assert report["pages"][0]["warnings"] == notices
    metadata = json.loads(doc.getElementsByTagName("metadata")[0].firstChild.data)
    assert metadata["warnings"] == notices


# ---- Diagram editor exports: HTML labels in a switch

def texts_of(svg):
    """(text, x, anchor) of every text element of a page."""
    found = []
    for m in re.finditer(r'<text [^>]*x="([^"]*)"[^>]*text-anchor="([^"]*)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>', svg):
        found.append((m.group(3), float(m.group(1)), m.group(2)))
    return found


def drawio_export(content=True):
    model = ('&lt;mxfile host=&quot;app.diagrams.net&quot;&gt;&lt;diagram id=&quot;d&quot; name=&quot;P&quot;&gt;'
             '&lt;/diagram&gt;&lt;/mxfile&gt;')
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="161px" '
        'height="101px" viewBox="-0.5 -0.5 161 101"' + (f' content="{model}"' if content else '') + '>'
        '<defs/><g><rect x="20" y="20" width="120" height="60" fill="rgb(255, 255, 255)" stroke="rgb(0, 0, 0)"/>'
        '<g transform="translate(-0.5 -0.5)"><switch><foreignObject pointer-events="none" width="100%" '
        'height="100%" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">'
        '<div xmlns="http://www.w3.org/1999/xhtml" style="display: flex;"><div>Hello <b>world</b></div></div>'
        '</foreignObject><text x="80" y="54" fill="rgb(0, 0, 0)" font-family="Helvetica" font-size="12px" '
        'text-anchor="middle">Hello world</text></switch></g></g>'
        '<switch><g requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility"/>'
        '<a transform="translate(0,-5)" xlink:href="https://www.drawio.com/doc/faq/svg-export-text-problems" '
        'target="_blank"><text text-anchor="middle" font-size="10px" x="50%" y="100%">Text is not SVG - cannot '
        'display</text></a></switch></svg>').encode()


@pytest.mark.parametrize("content", [True, False])
def test_html_labels_of_an_editor_export_draw_their_text_fallback(tmp_path, content):
    # An .svg export that carries its model is drawn from the model by the draw.io reader;
    # compressed (.svgz) it is read as SVG.
    data = drawio_export(content)
    report, pages = convert(tmp_path, "export.svgz" if content else "export.svg",
                            gzip.compress(data, mtime=0) if content else data)
    # The HTML label is dropped, its text fallback drawn where it stands (the viewBox's
    # origin at the page's); the second switch draws its first child (an empty group), not
    # the "cannot display" note.
    assert [(t, x, a) for t, x, a in texts_of(pages[0])] == [("Hello world", 80.0, "middle")]
    warnings = report["pages"][0]["warnings"]
    assert "1 SVG foreignObject element(s) were dropped; the text fallback of their switch is drawn" in warnings
    assert "<div" not in pages[0].split('content="')[0]


@pytest.mark.parametrize("body, drawn", [
    ('<switch><text x="1" y="9">first</text><text x="1" y="19">second</text></switch>', ["first"]),
    ('<switch><g><text x="1" y="9">a</text><text x="1" y="19">b</text></g><text x="1" y="29">c</text></switch>',
     ["a", "b"]),
    ('<switch><switch><text x="1" y="9">in</text><text x="1" y="9">no</text></switch>'
     '<text x="1" y="19">out</text></switch><text x="1" y="29">after</text>', ["in", "after"]),
    ('<switch><rect width="1" height="1"/><text x="1" y="9">no</text></switch>', []),
    ('<text x="1" y="9" text-anchor="end">e</text><text x="1" y="19" text-anchor="start">s</text>', ["e", "s"]),
])
def test_a_switch_draws_its_first_child(tmp_path, body, drawn):
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50">{body}</svg>'.encode()
    _, pages = convert(tmp_path, "s.svg", svg)
    assert [t for t, _, _ in texts_of(pages[0])] == drawn


def test_a_foreign_object_outside_a_switch_is_still_refused(tmp_path):
    svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50"><foreignObject width="9" height="9">'
           b'<div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject></svg>')
    source = tmp_path / "f.svg"
    source.write_bytes(svg)
    (tmp_path / "out").mkdir()
    with pytest.raises(ValueError, match="active SVG element <foreignobject> is not allowed"):
        _native._convert_json(str(source), str(tmp_path / "out"))


# The root's size in an absolute unit is converted to user units (CSS pixels), so a shape
# keeps its share of the page; a viewBox sets the user space whatever the attribute order.
@pytest.mark.parametrize("root, extent", [
    ('width="72pt" height="72pt"', 96),
    ('width="1in" height="1in"', 96),
    ('width="2.54cm" height="2.54cm"', 96),
    ('width="96px" height="96px"', 96),
    ('width="96" height="96"', 96),
    ('width="200pt" height="200pt" viewBox="0 0 96 96"', 96),
    ('viewBox="0 0 96 96" width="200" height="200"', 96),
])
def test_root_size_units_give_the_user_space(tmp_path, root, extent):
    source = tmp_path / "u.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" {root}><rect width="30" height="30"/></svg>')
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    page = (tmp_path / "out" / report["pages"][0]["svg"]).read_text()
    assert f'viewBox="0 0 {extent} {extent}"' in page
    assert 'd="M 0 0 h 30 v 30 h -30 Z"' in page


def test_use_copies_within_the_budget_are_all_drawn(tmp_path):
    report, pages = convert(tmp_path, "rects.svg", use_fan_out(RECT, 3, 10))
    assert report["pages"][0]["node_count"] == 1000
    assert pages[0].count('<path id="svg-rect-') == 1000


def drawn_nodes(page):
    """(id, fill) of each path node and (id, x, y, fill, text) of each text node, in order."""
    nodes = []
    for node in minidom.parseString(page.encode()).documentElement.childNodes:
        if node.nodeType != node.ELEMENT_NODE or not node.getAttribute("id").startswith("svg-"):
            continue
        if node.tagName == "path":
            nodes.append((node.getAttribute("id"), node.getAttribute("fill")))
        else:
            span = node.getElementsByTagName("tspan")[0]
            nodes.append((node.getAttribute("id"), node.getAttribute("x"), node.getAttribute("y"),
                          span.getAttribute("fill"), span.firstChild.data))
    return nodes


@pytest.mark.parametrize("body, nodes", [
    pytest.param('<rect width="30" height="20"/><path d="M 0 0 L 5 0 L 5 5"/>',
                 [("svg-rect-1", "#000000"), ("svg-poly-2", "#000000")], id="initial-fill"),
    pytest.param('<g fill="red"><rect width="30" height="20"/><g><circle r="3"/></g></g><rect width="1" height="1"/>',
                 [("svg-rect-1", "#ff0000"), ("svg-circle-2", "#ff0000"), ("svg-rect-3", "#000000")],
                 id="inherited-fill"),
    pytest.param('<g style="fill:none;stroke:#000"><rect width="30" height="20"/>'
                 '<rect fill="#00f" width="1" height="1"/></g>',
                 [("svg-rect-1", "none"), ("svg-rect-2", "#0000ff")], id="inherited-none"),
    pytest.param('<style type="text/css"><![CDATA[ .st0{fill:#010101;} .st1{fill:none;stroke:#000000;} ]]></style>'
                 '<path class="st0" d="M 0 0 L 5 0 L 5 5 Z"/><rect class="st1" width="30" height="20"/>',
                 [("svg-poly-1", "#010101"), ("svg-rect-2", "none")], id="style-element-classes"),
    pytest.param('<text><tspan x="10" y="20">Line one</tspan><tspan x="10" y="40">Line two</tspan></text>',
                 [("svg-text-1", "10", "20", "#000000", "Line one"), ("svg-text-2", "10", "40", "#000000", "Line two")],
                 id="placed-spans"),
    # A span shifted by dy only goes on after the text before it (lowered, as its own run).
    pytest.param('<g fill="#008000"><text x="5" y="9">Lead <tspan dy="12">below</tspan></text></g>',
                 [("svg-text-1", "5", "9", "#008000", "Lead ")], id="shifted-span-continues-the-text"),
])
def test_fills_and_spans_as_renderers_draw_them(tmp_path, body, nodes):
    _, [page] = convert(tmp_path, "p.svg", f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">'
                        f'{body}</svg>'.encode())
    assert drawn_nodes(page) == nodes


# The page is the outermost viewport in viewBox units: the viewBox fitted into the width and
# height as preserveAspectRatio asks (centred and whole by default), its origin moved to
# where a viewer puts it. Each drawing has a 10 x 10 square at (10, 20) in its own units.
@pytest.mark.parametrize("svg_attributes, page_size, square", [
    ('viewBox="10 20 100 50"', ("100", "50"), "M 0 0 h 10 v 10 h -10 Z"),
    ('viewBox="-10 -20 100 50"', ("100", "50"), "M 20 40 h 10 v 10 h -10 Z"),
    ('width="200" height="100" viewBox="10 20 100 50"', ("100", "50"), "M 0 0 h 10 v 10 h -10 Z"),
    ('width="100" viewBox="10 20 100 50"', ("100", "50"), "M 0 0 h 10 v 10 h -10 Z"),
    ('width="100" height="100" viewBox="10 20 100 50"', ("100", "100"), "M 0 25 h 10 v 10 h -10 Z"),
    ('width="100" height="100" viewBox="10 20 100 50" preserveAspectRatio="xMinYMin"', ("100", "100"),
     "M 0 0 h 10 v 10 h -10 Z"),
    ('width="100" height="100" viewBox="10 20 100 50" preserveAspectRatio="xMaxYMax meet"', ("100", "100"),
     "M 0 50 h 10 v 10 h -10 Z"),
    ('width="100" height="100" viewBox="-40 20 100 50" preserveAspectRatio="xMaxYMid slice"', ("50", "50"),
     "M 0 0 h 10 v 10 h -10 Z"),
    ('width="100" height="100" viewBox="10 20 100 50" preserveAspectRatio="none"', ("100", "100"),
     "M 0 0 h 10 v 20 h -10 Z"),
    ('width="40" height="30"', ("40", "30"), "M 10 20 h 10 v 10 h -10 Z"),
])
def test_the_view_box_is_fitted_into_the_viewport(tmp_path, svg_attributes, page_size, square):
    data = (f'<svg xmlns="http://www.w3.org/2000/svg" {svg_attributes}>'
            '<rect x="10" y="20" width="10" height="10" fill="#ff0000"/></svg>').encode()
    _, (page,) = convert(tmp_path, "in.svg", data)
    root = minidom.parseString(page.encode()).documentElement
    assert (root.getAttribute("width"), root.getAttribute("height")) == (page_size[0] + "pt", page_size[1] + "pt")
    assert [p.getAttribute("d") for p in root.getElementsByTagName("path")] == [square]


def test_a_nested_svg_is_drawn_at_its_place_and_leaves_the_page_as_it_is(tmp_path):
    data = (b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
            b'<svg x="10" y="20" width="50" height="50" viewBox="0 0 10 10">'
            b'<rect x="1" y="1" width="2" height="2"/></svg>'
            b'<svg x="5" y="5"/><rect width="5" height="5"/></svg>')
    _, (page,) = convert(tmp_path, "in.svg", data)
    root = minidom.parseString(page.encode()).documentElement
    assert (root.getAttribute("width"), root.getAttribute("height")) == ("100pt", "100pt")
    assert [p.getAttribute("d") for p in root.getElementsByTagName("path")] == [
        "M 15 25 h 10 v 10 h -10 Z", "M 0 0 h 5 v 5 h -5 Z"]


GRADIENTS = ('<defs><linearGradient id="a"><stop offset="0" stop-color="#ff0000"/>'
             '<stop offset="1" style="stop-color:#0000ff"/></linearGradient>'
             '<radialGradient id="b" xlink:href="#a" cx="5"/>'
             '<linearGradient id="fade"><stop stop-color="#000" stop-opacity="0"/><stop/></linearGradient></defs>')


SMALL_ROOT = 'width="20" height="20"'


# Stroke widths are drawn as SVG draws them: set by attribute, style or style sheet,
# inherited, and scaled by the transforms the shape is drawn under (not by the page's own
# viewport, whose units the page keeps). A gradient is drawn as a gradient of the page (its
# definitions are checked below); one the page cannot draw (reflect, repeat) paints the mean
# of its stops.
@pytest.mark.parametrize("body, root, fill, stroke", [
    ('<rect width="9" height="9" stroke="red" stroke-width="4"/>', "", "#000000", ("#ff0000", "4")),
    ('<rect width="9" height="9" style="stroke:red;stroke-width:3px"/>', "", "#000000", ("#ff0000", "3")),
    ('<g stroke-width="5" stroke="blue"><g><circle r="4" cx="5" cy="5"/></g></g>', "", "#000000", ("#0000ff", "5")),
    ('<g transform="scale(2)"><path d="M0 0 L5 5" stroke="red" stroke-width="1.5" fill="none"/></g>', "",
     None, ("#ff0000", "3")),
    ('<g transform="rotate(30)"><circle r="4" stroke="red" stroke-width="2"/></g>', "", "#000000", ("#ff0000", "2")),
    ('<rect width="9" height="9" stroke="red" stroke-width="2"/>', 'width="200" height="200" viewBox="0 0 100 100"',
     "#000000", ("#ff0000", "2")),
    ('<style>.s{stroke-width:7}</style><polygon class="s" points="0,0 9,0 9,9" stroke="red"/>', "", "#000000",
     ("#ff0000", "7")),
    ('<rect width="9" height="9" stroke="red" stroke-width="0"/>', "", "#000000", None),
    (GRADIENTS + '<rect width="9" height="9" fill="url(#a)"/>', "", "url(#gradient-1)", None),
    (GRADIENTS + '<rect width="9" height="9" style="fill:url(#b);stroke:url(\'#a\')"/>', "", "url(#gradient-1)",
     ("url(#gradient-2)", "1")),
    (GRADIENTS + '<g fill="url(#fade)"><rect width="9" height="9"/></g>', "", "url(#gradient-1)", None),
    (GRADIENTS + '<radialGradient id="r" xlink:href="#a" spreadMethod="reflect"/><rect width="9" height="9" '
     'fill="url(#r)"/>', "", "#800080", None),
    (GRADIENTS + '<rect width="9" height="9" fill="url(#missing)"/>', "", None, None),
    (GRADIENTS + '<rect width="9" height="9" fill="url(#missing) #00ff00"/>', "", "#00ff00", None),
])
def test_stroke_widths_and_gradients_are_drawn(tmp_path, body, root, fill, stroke):
    data = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'{root or SMALL_ROOT}>{body}</svg>').encode()
    report, (page,) = convert(tmp_path, "in.svg", data)
    assert report["warnings"] == []
    (path,) = minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
    assert path.getAttribute("fill") == (fill or "none")
    got = None if path.getAttribute("stroke") == "none" else (path.getAttribute("stroke"),
                                                                path.getAttribute("stroke-width"))
    assert got == stroke


# White space in texts is collapsed as SVG collapses it, never dropped: beside references,
# between spans and around CDATA each run of blanks is one space, none at either end.
@pytest.mark.parametrize("content, text", [
    ("Entity &amp; text", "Entity & text"),
    ("AT&amp;T", "AT&T"),
    ("x &lt; y &gt; z", "x < y > z"),
    ("&#x41; &#66;", "A B"),
    ("a &amp;\n\t   b", "a & b"),
    ("a&#160;&#160;b", "a\u00a0\u00a0b"),
    ("  Lead\n\t  and   trail  ", "Lead and trail"),
    ("<tspan>A</tspan> <tspan>B</tspan>", "A B"),
    ("<tspan>A </tspan> <tspan> B</tspan>", "A B"),
    ("one<![CDATA[ two ]]>three", "one two three"),
])
def test_white_space_in_texts_is_collapsed_not_dropped(tmp_path, content, text):
    data = f'<svg xmlns="http://www.w3.org/2000/svg" width="200" height="20"><text y="10">{content}</text></svg>'
    report, (page,) = convert(tmp_path, "in.svg", data.encode())
    assert report["warnings"] == []
    spans = minidom.parseString(page.encode()).documentElement.getElementsByTagName("tspan")
    assert ["".join(n.data for n in span.childNodes) for span in spans] == [text]


# Under xml:space="preserve" every tab and line break (CR LF once) is a space and no space is
# dropped, at the ends neither; descendants inherit it and xml:space="default" switches back.
# A run of nothing but white space draws nothing.
@pytest.mark.parametrize("root, body, texts", [
    ("", '<text y="10" xml:space="preserve">a   b\tc\nd</text>', ["a   b c d"]),
    ('xml:space="preserve"', '<text y="10">  lead and trail  </text>', ["  lead and trail  "]),
    ("", '<g xml:space="preserve"><text y="10" xml:space="default">  x \n   y  </text></g>', ["x y"]),
    ("", '<g xml:space="preserve"><text y="10">a  b</text></g><text y="30">c  d</text>', ["a  b", "c d"]),
    ("", '<text y="10" xml:space="preserve">a\r\nb\rc</text>', ["a b c"]),
    ("", '<text y="10" xml:space="preserve">a&#160; &amp;  b<![CDATA[  c ]]></text>', ["a\u00a0 &  b  c "]),
    ("", '<text y="10" xml:space="preserve"><tspan>A</tspan>  <tspan>B</tspan></text>', ["A  B"]),
    ("", '<text xml:space="preserve" x="5" y="10">\n  <tspan x="5" y="10">One</tspan>\n  '
         '<tspan x="5" y="30">Two  </tspan>\n</text>', ["One   ", "Two   "]),
    ("", '<text xml:space="preserve" y="10">  \n  </text><text y="30">z</text>', ["z"]),
    ('xml:space="preserve"', '<text y="10" text-anchor="end" x="190">end  </text>', ["end  "]),
])
def test_preserved_white_space_in_texts(tmp_path, root, body, texts):
    data = f'<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" {root}>{body}</svg>'
    report, (page,) = convert(tmp_path, "in.svg", data.encode())
    assert report["warnings"] == []
    spans = minidom.parseString(page.encode()).documentElement.getElementsByTagName("tspan")
    assert ["".join(n.data for n in span.childNodes) for span in spans] == texts


# Each gradient as rsvg-convert draws it, in page space: bounding-box units over the shape's
# box (of all its subpaths), user space through the shape's transforms and gradientTransform,
# attributes and stops taken along the href chain, offsets clamped and never decreasing.
@pytest.mark.parametrize("defs, shape, kind, geometry, stops", [
    ('<linearGradient id="g"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" '
     'stop-opacity="0"/></linearGradient>', '<rect x="2" y="4" width="10" height="6" fill="url(#g)"/>',
     "linearGradient", {"x1": "2", "y1": "4", "x2": "12", "y2": "4"},
     [("0", "#ff0000", "1"), ("1", "#0000ff", "0")]),
    ('<linearGradient id="s"><stop offset="60%" stop-color="#000"/><stop offset="0.2" stop-color="#fff"/>'
     '</linearGradient><linearGradient id="g" xlink:href="#s" x2="0" y2="1"/>',
     '<path d="M0 0 L4 0 M10 10 L10 20" fill="url(#g)"/>',
     "linearGradient", {"x1": "0", "y1": "0", "x2": "0", "y2": "20"}, [("0.6", "#000000", "1"), ("0.6", "#ffffff", "1")]),
    ('<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="10" y2="0" '
     'gradientTransform="translate(5 0)"><stop stop-color="#000"/><stop offset="1" stop-color="#fff"/>'
     '</linearGradient>', '<g transform="scale(2)"><rect width="10" height="10" fill="url(#g)"/></g>',
     "linearGradient", {"x1": "10", "y1": "0", "x2": "30", "y2": "0"}, [("0", "#000000", "1"), ("1", "#ffffff", "1")]),
    # a skew turns the gradient's direction: the same colours lie on the same lines
    ('<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="10"><stop stop-color="#000"/>'
     '<stop offset="1" stop-color="#fff"/></linearGradient>',
     '<rect width="10" height="10" fill="url(#g)" transform="matrix(1 0 1 1 0 0)"/>',
     "linearGradient", {"x1": "0", "y1": "0", "x2": "5", "y2": "-5"}, [("0", "#000000", "1"), ("1", "#ffffff", "1")]),
    ('<radialGradient id="g" fx="0.25"><stop stop-color="#000"/><stop offset="1" stop-color="#fff"/>'
     '</radialGradient>', '<circle cx="10" cy="10" r="5" fill="url(#g)"/>',
     "radialGradient", {"cx": "0.5", "cy": "0.5", "r": "0.5", "fx": "0.25", "fy": "0.5",
                        "gradientTransform": "matrix(10 0 0 10 5 5)"},
     [("0", "#000000", "1"), ("1", "#ffffff", "1")]),
    # a linear gradient that repeats or reflects is written out over the periods the shape
    # reaches, one more at either end, each period padded to its end stops' colours
    ('<linearGradient id="g" x2="0.5" spreadMethod="reflect"><stop offset="0.5" stop-color="#000"/>'
     '<stop offset="1" stop-color="#fff"/></linearGradient>', '<rect width="10" height="10" fill="url(#g)"/>',
     "linearGradient", {"x1": "-5", "y1": "0", "x2": "15", "y2": "0"},
     [("0", "#ffffff", "1"), ("0", "#ffffff", "1"), ("0.125", "#000000", "1"), ("0.25", "#000000", "1")]
     + [("0.25", "#000000", "1"), ("0.375", "#000000", "1"), ("0.5", "#ffffff", "1"), ("0.5", "#ffffff", "1")]
     + [("0.5", "#ffffff", "1"), ("0.5", "#ffffff", "1"), ("0.625", "#000000", "1"), ("0.75", "#000000", "1")]
     + [("0.75", "#000000", "1"), ("0.875", "#000000", "1"), ("1", "#ffffff", "1"), ("1", "#ffffff", "1")]),
    # a gradient of no extent paints its last stop
    ('<linearGradient id="g" x2="0"><stop stop-color="#000"/><stop offset="1" stop-color="#0f0"/>'
     '</linearGradient>', '<rect width="10" height="10" fill="url(#g)"/>',
     "linearGradient", {"x1": "0", "y1": "0", "x2": "1", "y2": "0"}, [("0", "#00ff00", "1"), ("1", "#00ff00", "1")]),
])
def test_gradients_are_drawn_as_gradients(tmp_path, defs, shape, kind, geometry, stops):
    data = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" '
            f'height="40"><defs>{defs}</defs>{shape}</svg>').encode()
    _, (page,) = convert(tmp_path, "in.svg", data)
    root = minidom.parseString(page.encode()).documentElement
    # one definition for each path node drawn (a path of two subpaths is two nodes)
    gradient = root.getElementsByTagName(kind)[0]
    assert gradient.getAttribute("gradientUnits") == "userSpaceOnUse"
    assert {k: gradient.getAttribute(k) for k in geometry} == geometry
    assert [(s.getAttribute("offset"), s.getAttribute("stop-color"), s.getAttribute("stop-opacity"))
            for s in gradient.getElementsByTagName("stop")] == stops
    paths = root.getElementsByTagName("path")
    assert [p.getAttribute("fill") for p in paths] == [f"url(#gradient-{i + 1})" for i in range(len(paths))]


# Character references typed into geometry and paint attributes are read as the characters.
@pytest.mark.parametrize("shape, d, fill", [
    ('<path d="M0 0&#10;L10 10&#x20;L10&#x9;0 Z" fill="red"/>', "M 0 0 L 10 10 L 10 0 L 0 0 Z", "#ff0000"),
    ('<rect x="&#49;" y="2" width="3" height="4" fill="&#x23;00f"/>', "M 1 2 h 3 v 4 h -3 Z", "#0000ff"),
    ('<polygon points="0,0&#13;&#10;5,0 5,5" style="fill&#58;lime"/>', "M 0 0 L 5 0 L 5 5 Z", "#00ff00"),
])
def test_character_references_in_attributes_are_read(tmp_path, shape, d, fill):
    data = f'<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">{shape}</svg>'.encode()
    _, (page,) = convert(tmp_path, "in.svg", data)
    (path,) = minidom.parseString(page.encode()).documentElement.getElementsByTagName("path")
    assert (path.getAttribute("d"), path.getAttribute("fill")) == (d, fill)


# Text positions in font units (em the font size, ex half of it) and percentages of the
# viewport, as rsvg-convert places them; a subscript shifted by dy goes on after its letter.
@pytest.mark.parametrize("text, x, y, runs", [
    ('<text x="1em" y="2ex" font-size="10">a</text>', "10", "10", [("a", "10", "0")]),
    ('<text x="25%" y="50%" font-size="10">a</text>', "50", "20", [("a", "10", "0")]),
    ('<text x="4" y="20" font-size="10">v<tspan font-size="70%" dy="0.66ex">s</tspan>'
     '<tspan dy="-0.66ex"> t</tspan></text>', "4", "20",
     [("v", "10", "0"), ("s", "7", "-2.31"), (" t", "10", "0.99")]),
])
def test_text_positions_in_font_units(tmp_path, text, x, y, runs):
    data = f'<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40">{text}</svg>'.encode()
    _, (page,) = convert(tmp_path, "in.svg", data)
    (node,) = minidom.parseString(page.encode()).documentElement.getElementsByTagName("text")
    assert (node.getAttribute("x"), node.getAttribute("y")) == (x, y)
    assert [(s.firstChild.data, s.getAttribute("font-size"), s.getAttribute("baseline-shift"))
            for s in node.getElementsByTagName("tspan")] == runs


# A page with gradients goes on to the reverse writers: to PNG its colours run from one stop
# to the other (not the stops' mean), and a PDF is written.
def test_pages_with_gradients_reverse_to_png_and_pdf(tmp_path):
    image = pytest.importorskip("PIL.Image")
    data = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="20"><defs><linearGradient id="g">'
            '<stop offset="0" stop-color="#000"/><stop offset="1" stop-color="#fff"/></linearGradient></defs>'
            '<rect width="100" height="20" fill="url(#g)"/></svg>').encode()
    report, _ = convert(tmp_path, "in.svg", data)
    page = tmp_path / "out-in.svg" / report["pages"][0]["svg"]
    _native._reverse_json(str(page), str(tmp_path / "page.png"))
    _native._reverse_json(str(page), str(tmp_path / "page.pdf"))
    assert (tmp_path / "page.pdf").read_bytes().startswith(b"%PDF")
    with image.open(tmp_path / "page.png") as png:
        gray = png.convert("L")
        width, height = gray.size
        left, right = gray.getpixel((width // 20, height // 2)), gray.getpixel((width - 1 - width // 20, height // 2))
    assert left < 40 and right > 215
