"""draw.io diagrams converted end to end: page size and placement, plain and compressed
diagrams, several pages, root and decoding errors, shapes and their warnings, paints, edges
with routes and markers, plain and HTML labels, embedded images, stencils from the diagram and
from stencil files, and the embedded source."""

import base64
import json
import re
import urllib.parse
import zlib
from xml.etree import ElementTree

import pytest

from lanternquill import _native


def compress(xml_text, percent=True):
    """A diagram's text as the editor stores it compressed: Base64 of raw DEFLATE of the
    (percent-encoded) XML."""
    data = urllib.parse.quote(xml_text, safe="~()*!.'") if percent else xml_text
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    raw = deflater.compress(data.encode("utf-8")) + deflater.flush()
    return base64.b64encode(raw).decode("ascii")


def cell(cell_id, style="", value="", x=0, y=0, w=0, h=0, parent="1", extra="", geometry_body=""):
    geometry = (f'<mxGeometry x="{x}" y="{y}" width="{w}" height="{h}" as="geometry">{geometry_body}</mxGeometry>'
                if geometry_body else f'<mxGeometry x="{x}" y="{y}" width="{w}" height="{h}" as="geometry"/>')
    return (f'<mxCell id="{cell_id}" value="{value}" style="{style}" vertex="1" parent="{parent}" {extra}>'
            f'{geometry}</mxCell>')


def edge(cell_id, style="", source="", target="", value="", geometry_body=""):
    return (f'<mxCell id="{cell_id}" value="{value}" style="{style}" edge="1" parent="1" source="{source}" '
            f'target="{target}"><mxGeometry relative="1" as="geometry">{geometry_body}</mxGeometry></mxCell>')


def model(*cells, attrs=""):
    return (f'<mxGraphModel{attrs}><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
            + "".join(cells) + "</root></mxGraphModel>")


def mxfile(*diagrams):
    body = "".join(f'<diagram id="d{i}"{name}>{text}</diagram>' for i, (name, text) in enumerate(diagrams, 1))
    return f'<mxfile host="test">{body}</mxfile>'


def convert(tmp_path, text, name="diagram.drawio", **options):
    source = tmp_path / name
    source.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def element(svg, element_id):
    match = re.search(rf'<(?:path|text|image|g|clipPath)\b[^>]*\bid="{re.escape(element_id)}"[^>]*>', svg)
    assert match, f"no element {element_id}"
    return match.group(0)


def attr(tag, name):
    match = re.search(rf'\b{name}="([^"]*)"', tag)
    return match.group(1) if match else None


def ids(svg):
    return re.findall(r'\bid="(drawio-[^"]*)"', svg)


# ---- Pages ---------------------------------------------------------------------------------

def test_single_vertex_gives_the_exact_page(tmp_path):
    report, [svg] = convert(tmp_path, mxfile((' name="Main"', model(cell("2", "", "", 100, 50, 200, 100)))))
    assert report["pages"][0]["width_points"] == 165 and report["pages"][0]["height_points"] == 90
    assert 'width="165pt" height="90pt" viewBox="0 0 165 90"' in svg
    assert "<title>Main</title>" in svg
    group = element(svg, "drawio-page")
    assert attr(group, "transform") == "matrix(0.75 0 0 0.75 -67.5 -30)"
    shape = element(svg, "drawio-2")
    assert attr(shape, "d") == "M 100 50 H 300 V 150 H 100 Z"
    assert attr(shape, "fill") == "#FFFFFF" and attr(shape, "stroke") == "#000000"
    assert attr(shape, "data-semantic-role") == "rectangle"
    assert report["warnings"] == []


def test_compressed_diagrams_give_the_same_page(tmp_path):
    text = model(cell("2", "ellipse;fillColor=#dae8fc", "A &amp;amp; B", 10, 10, 80, 40))
    plain = convert(tmp_path, mxfile(("", text)), "plain.drawio")[1][0]
    packed = compress(text)
    wrapped = "\n".join(packed[i:i + 60] for i in range(0, len(packed), 60))  # broken across lines
    for name, variant in [("percent.drawio", wrapped), ("xml.drawio", compress(text, percent=False))]:
        assert convert(tmp_path, mxfile(("", variant)), name)[1][0] == plain


def test_several_diagrams_are_pages_titled_by_name_within_max_pages(tmp_path):
    text = mxfile((' name="First"', model(cell("2", "", "", 0, 0, 10, 10))), ("", model(cell("2", "", "", 0, 0, 10, 10))),
                  (' name="Third"', model(cell("2", "", "", 0, 0, 10, 10))))
    report, pages = convert(tmp_path, text)
    assert [re.search(r"<title>(.*?)</title>", p).group(1) for p in pages] == ["First", "Page 2", "Third"]
    assert [p["number"] for p in report["pages"]] == [1, 2, 3]
    with pytest.raises(ValueError, match=r"^safety limit exceeded: drawio file contains 3 diagrams; maximum is 2$"):
        convert(tmp_path, text, "limited.drawio", max_pages=2)
    assert list((tmp_path / "out-limited.drawio").iterdir()) == []


def test_bare_model_and_blank_pages(tmp_path):
    report, [svg] = convert(tmp_path, model(cell("2", "", "", 0, 0, 0, 0), attrs=' pageWidth="400" pageHeight="300"'))
    assert report["pages"][0]["width_points"] == 300 and report["pages"][0]["height_points"] == 225
    assert report["warnings"] == ["drawio page has no cells to draw; a blank page of the size the model declares is written"]
    report, _ = convert(tmp_path, model(cell("2", "", "", 0, 0, 10, 10, extra='visible="0"')), "hidden.drawio")
    assert report["pages"][0]["width_points"] == 637.5 and report["pages"][0]["height_points"] == 825


@pytest.mark.parametrize("text, error, message", [
    ("", ValueError, "invalid input: input has no XML root element; expected an mxfile with at least one diagram, "
                     "or a bare mxGraphModel"),
    ("<html><body/></html>", ValueError, "invalid input: input is XML with a <html> root; expected an mxfile with at "
                                         "least one diagram, or a bare mxGraphModel"),
    ('<mxfile><diagram name="x"/></mxfile>', ValueError, "invalid input: input is XML with a <mxfile> root; expected "
                                                         "an mxfile with at least one diagram, or a bare mxGraphModel"),
    ("<shapes/>", ValueError, "unsupported input: input is a draw.io shape library (<shapes>), not a diagram; pass it "
                              "via --stencils"),
    ("<mxlibrary>[]</mxlibrary>", ValueError, "unsupported input: input is a draw.io shape library, not a diagram; it "
                                              "holds shapes to place, not pages to convert"),
    ("<mxfile><diagram> \n </diagram></mxfile>", ValueError, "invalid input: drawio diagram is empty"),
    ("<mxfile><diagram><root/></diagram></mxfile>", ValueError,
     "invalid input: input is XML but not a drawio document; no mxGraphModel element was found"),
    ("<mxfile><diagram>not*base64</diagram></mxfile>", ValueError,
     "invalid input: drawio diagram is not valid base64: "),
    ("<mxfile><diagram>AAAA</diagram></mxfile>", ValueError, "invalid input: drawio diagram is not deflate data: "),
    ("<mxfile><diagram>" + base64.b64encode(zlib.compress(b"%ff")[2:-4]).decode() + "</diagram></mxfile>",
     ValueError, "invalid input: drawio diagram is not UTF-8 after decoding: 1 byte at offset 0 forms no "
                 "character"),
    ("<mxfile><diagram></mxfile>", RuntimeError, "XML error: "),
])
def test_refused_inputs_name_their_fault(tmp_path, text, error, message):
    with pytest.raises(error) as caught:
        convert(tmp_path, text)
    assert str(caught.value).startswith(message)


def test_inflated_diagrams_are_bounded(tmp_path):
    huge = compress(model(cell("2", "", "x" * 100000, 0, 0, 10, 10)), percent=False)
    with pytest.raises(ValueError, match=r"^safety limit exceeded: drawio diagram expands past 1000 bytes$"):
        convert(tmp_path, mxfile(("", huge)), max_zip_entry_bytes=1000)
    not_utf8 = base64.b64encode(zlib.compress(b"\xc3\x28", 9)[2:-4]).decode()
    with pytest.raises(ValueError, match=r"^invalid input: drawio diagram is not UTF-8: 1 byte at offset 0 forms "
                                         r"no character$"):
        convert(tmp_path, mxfile(("", not_utf8)), "bad.drawio")


def test_event_budget_counts_every_event(tmp_path):
    with pytest.raises(ValueError, match=r"^safety limit exceeded: drawio XML exceeds 0 events$"):
        convert(tmp_path, model(), max_xml_events=0)
    # The first pass sees six events of a compressed diagram, the model parse seven.
    with pytest.raises(ValueError, match=r"^safety limit exceeded: drawio model XML exceeds 6 events$"):
        convert(tmp_path, mxfile(("", compress(model()))), "m.drawio", max_xml_events=6)
    convert(tmp_path, mxfile(("", compress(model()))), "n.drawio", max_xml_events=7)


def test_children_follow_their_containers_and_deep_nesting_is_reported(tmp_path):
    cells = [cell("g", "", "", 100, 50, 200, 100), cell("c", "", "", 10, 20, 30, 30, parent="g"),
             cell("r", "", "", 0.5, 1, 10, 10, parent="g", geometry_body="").replace('as="geometry"', 'relative="1" as="geometry"')]
    _, [svg] = convert(tmp_path, model(*cells))
    assert attr(element(svg, "drawio-c"), "d") == "M 110 70 H 140 V 100 H 110 Z"
    assert attr(element(svg, "drawio-r"), "d") == "M 200 150 H 210 V 160 H 200 Z"
    chain = [cell("n0", "", "", 1, 1, 5, 5)] + [cell(f"n{i}", "", "", 1, 1, 5, 5, parent=f"n{i - 1}") for i in range(1, 70)]
    report, [svg] = convert(tmp_path, model(*chain), "deep.drawio")
    assert attr(element(svg, "drawio-n69"), "d") == "M 66 66 H 71 V 71 H 66 Z"  # 65 ancestors add their positions
    # One warning counts every cell past the bound, however many there are.
    deep = [w for w in report["warnings"] if "containers deep" in w]
    assert deep == ["4 drawio cells (the first 'n66') are nested more than 65 containers deep (or their parents "
                    "form a cycle); the outer containers do not move them"]


def test_content_outside_the_drawable_range_is_cropped(tmp_path):
    cells = [cell("a", "", "", -1000000, 0, 10, 10), cell("b", "", "", 1000000, 0, 10, 10)]
    report, _ = convert(tmp_path, model(*cells))
    assert report["warnings"] == ["drawio page is 2000030 x 30 pixels; it is cropped to 1000000 x 30 because the model "
                                  "places content outside the drawable range"]
    assert report["pages"][0]["width_points"] == 750000


# ---- Shapes and paint -----------------------------------------------------------------------

def test_unknown_shapes_warn_once_per_page_and_draw_placeholders(tmp_path):
    cells = [cell("a", "shape=mxgraph.cisco.routers.router", "", 0, 0, 40, 40),
             cell("b", "shape=mxgraph.cisco.routers.router", "", 50, 0, 40, 40),
             cell("c", "shape=Foo", "", 100, 0, 40, 40),
             cell("d", "shape=mxgraph.flowchart.decision", "", 150, 0, 40, 40)]
    text = mxfile(("", model(*cells)), ("", model(cells[0])))
    report, pages = convert(tmp_path, text)
    library = ("drawio shape 'mxgraph.cisco.routers.router' comes from a shape library; pass that library's stencil file "
               "to draw it, or a placeholder rectangle with its label is used instead")
    plain = "drawio shape 'Foo' is not drawn; a placeholder rectangle with its label is used instead"
    assert report["pages"][0]["warnings"] == [library, plain]
    assert report["pages"][1]["warnings"] == [library]
    assert report["warnings"] == [library, plain]
    assert attr(element(pages[0], "drawio-a"), "d") == "M 0 0 H 40 V 40 H 0 Z"
    assert attr(element(pages[0], "drawio-a"), "data-semantic-role") == "mxgraph.cisco.routers.router"
    assert attr(element(pages[0], "drawio-d"), "d") == "M 170 0 L 190 20 L 170 40 L 150 20 Z"


def test_opacities_combine_and_gradients_span_the_shape(tmp_path):
    cells = [cell("a", "opacity=50;fillOpacity=50;strokeOpacity=40;strokeWidth=2;dashed=1", "", 0, 0, 100, 50),
             cell("b", "fillColor=#ff0000;gradientColor=#0000ff;gradientDirection=east", "", 0, 100, 100, 50),
             cell("c", "rounded=1;shadow=1;glass=1;fillColor=none", "", 200, 0, 100, 50)]
    _, [svg] = convert(tmp_path, model(*cells))
    a = element(svg, "drawio-a")
    assert attr(a, "fill-opacity") == "0.25" and attr(a, "stroke-opacity") == "0.2"
    assert attr(a, "stroke-dasharray") == "6 6"
    b = element(svg, "drawio-b")
    gradient = re.search(rf'<linearGradient id="{attr(b, "fill")[5:-1]}"[^>]*>', svg).group(0)
    assert 'x1="0" y1="100" x2="100" y2="100"' in gradient
    c = element(svg, "drawio-c")
    assert attr(c, "fill") == "none"
    assert attr(c, "d").startswith("M 207.5 0 H 292.5 A 7.5 7.5 0 0 1 300 7.5")
    assert ids(svg).index("drawio-c-shadow") < ids(svg).index("drawio-c") < ids(svg).index("drawio-c-glass")
    assert attr(element(svg, "drawio-c-shadow"), "transform") == "matrix(1 0 0 1 2 3)"


def test_direction_rotation_and_flips_ride_on_the_transform(tmp_path):
    cells = [cell("s", "triangle;direction=south", "T", 0, 0, 200, 100),
             cell("f", "fliph=1", "", 300, 0, 100, 100)]
    _, [svg] = convert(tmp_path, model(*cells))
    s = element(svg, "drawio-s")
    assert attr(s, "d") == "M 50 -50 L 150 50 L 50 150 Z"
    assert attr(s, "transform") == "matrix(0 1 -1 0 150 -50)"
    assert attr(element(svg, "drawio-s-label-0"), "transform") == "matrix(1 0 0 1 0 0)"
    assert attr(element(svg, "drawio-f"), "transform") == "matrix(-1 0 0 1 700 0)"


def test_swimlanes_fill_their_header_and_draw_the_divider(tmp_path):
    lane = cell("l", "swimlane;startSize=30;swimlaneFillColor=#eeeeee", "Lane", 0, 0, 200, 100)
    _, [svg] = convert(tmp_path, model(lane))
    assert attr(element(svg, "drawio-l-header"), "d") == "M 0 0 H 200 V 30 H 0 Z"
    assert attr(element(svg, "drawio-l"), "fill") == "none"
    assert attr(element(svg, "drawio-l-lane"), "d") == "M 0 30 H 200 V 100 H 0 Z"
    assert attr(element(svg, "drawio-l-divider"), "d") == "M 0 30 L 200 30"
    assert ids(svg).index("drawio-l-header") < ids(svg).index("drawio-l") < ids(svg).index("drawio-l-lane")


def test_bpmn_and_isometric_shapes(tmp_path):
    cells = [cell("g", "shape=mxgraph.bpmn.shape;background=gateway;outline=catching;symbol=timer", "", 0, 0, 80, 80),
             cell("i", "shape=mxgraph.aws3d.application_server", "", 100, 0, 100, 100),
             cell("j", "shape=mxgraph.aws3d.application_server", "", 250, 0, 100, 100)]
    report, [svg] = convert(tmp_path, model(*cells))
    assert [i for i in ids(svg) if i.startswith("drawio-g-bpmn")] == [f"drawio-g-bpmn-{n}" for n in range(1, 7)]
    assert attr(element(svg, "drawio-g-bpmn-1"), "d") == "M 40 0 L 80 40 L 40 80 L 0 40 Z"
    assert attr(element(svg, "drawio-i-left"), "fill-opacity") == "0.1"
    assert report["warnings"] == ["drawio shape 'mxgraph.aws3d.application_server' is drawn as the isometric box it "
                                  "stands on; the service glyph it carries is not drawn"]


# ---- Edges ----------------------------------------------------------------------------------

def test_orthogonal_and_rounded_edges_with_markers(tmp_path):
    cells = [cell("a", "", "", 0, 0, 100, 50), cell("b", "", "", 200, 100, 100, 50),
             edge("e", "edgeStyle=orthogonalEdgeStyle;endArrow=block;startArrow=ERmandOne", "a", "b"),
             edge("r", "rounded=1;endArrow=none", geometry_body='<mxPoint x="0" y="300" as="sourcePoint"/>'
                  '<mxPoint x="100" y="400" as="targetPoint"/><Array as="points"><mxPoint x="100" y="300"/></Array>'),
             edge("x", "endArrow=foo"), edge("y", "endArrow=foo;curved=1", "a", "b")]
    report, [svg] = convert(tmp_path, model(*cells))
    assert attr(element(svg, "drawio-e"), "d") == "M 100 25 L 150 25 L 150 125 L 193 125"
    assert attr(element(svg, "drawio-e-end-0"), "d") == "M 200 125 L 193 128.5 L 193 121.5 Z"
    assert attr(element(svg, "drawio-e-end-0"), "fill") == "#000000"
    assert [i for i in ids(svg) if i.startswith("drawio-e-start")] == ["drawio-e-start-0"]
    assert attr(element(svg, "drawio-r"), "d") == "M 0 300 L 90 300 Q 100 300 100 310 L 100 400"
    assert attr(element(svg, "drawio-r"), "stroke-linecap") == "round"
    assert report["warnings"] == ["drawio arrowhead 'foo' is not drawn; the connector keeps its line"]


def test_straight_edges_end_on_the_terminal_outlines(tmp_path):
    cells = [cell("a", "ellipse", "", 0, 0, 20, 20), cell("b", "rhombus", "", 100, 0, 20, 20),
             edge("e", "endArrow=none", "a", "b", "label")]
    _, [svg] = convert(tmp_path, model(*cells))
    assert attr(element(svg, "drawio-e"), "d") == "M 20 10 L 100 10"
    label = element(svg, "drawio-e-label-0")
    assert attr(label, "x") == "60" and attr(label, "text-anchor") == "middle"


# ---- Labels ---------------------------------------------------------------------------------

def test_plain_labels_break_and_wrap(tmp_path):
    cells = [cell("a", "", "Hello", 0, 0, 100, 40),
             cell("b", "whiteSpace=wrap;align=left;verticalAlign=top", "one two three four five six", 0, 100, 60, 100),
             cell("c", "horizontal=0", "a&#xa;&#xa;b", 200, 0, 100, 40)]
    _, [svg] = convert(tmp_path, model(*cells))
    hello = element(svg, "drawio-a-label-0")
    assert (attr(hello, "x"), attr(hello, "y")) == ("50", "23.6")
    lines = [m for m in ids(svg) if m.startswith("drawio-b-label-")]
    assert len(lines) > 1
    assert attr(element(svg, "drawio-b-label-0"), "x") == "2" and attr(element(svg, "drawio-b-label-0"), "y") == "112.8"
    assert [m for m in ids(svg) if m.startswith("drawio-c-label-")] == ["drawio-c-label-0", "drawio-c-label-1"]
    assert attr(element(svg, "drawio-c-label-0"), "transform").startswith("matrix(0 -1 1 0 ")


def test_html_labels_keep_bold_lists_and_line_breaks(tmp_path):
    value = ("&lt;b&gt;Bold&lt;/b&gt; plain&lt;br&gt;next&lt;ul&gt;&lt;li&gt;one&lt;/li&gt;&lt;li&gt;two&lt;/li&gt;&lt;/ul&gt;"
             "&lt;div&gt;&lt;font color=&quot;#ff0000&quot; size=&quot;3&quot;&gt;red&lt;/font&gt; &amp;amp;lt;b&amp;amp;gt;")
    _, [svg] = convert(tmp_path, model(cell("h", "html=1", value, 0, 0, 200, 120)))
    texts = re.findall(r'<text id="drawio-h-label-(\d+)"[^>]*>(.*?)</text>', svg, re.S)
    content = ["".join(re.findall(r"<tspan[^>]*>(.*?)</tspan>", body)) for _, body in texts]
    assert content == ["Bold plain", "next", "one", "two", "red &amp;lt;b&amp;gt;"]
    first = texts[0][1]
    assert re.search(r'font-weight="700"[^>]*>Bold</tspan>', first)
    assert re.search(r'font-weight="400"[^>]*> plain</tspan>', first)
    assert re.search(r'font-size="13.5"[^>]*fill="#FF0000"[^>]*>red</tspan>', texts[4][1])


def test_wrapped_labels_from_user_objects_read_as_html(tmp_path):
    text = ('<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
            '<UserObject id="u1" label="&lt;i&gt;Start&lt;/i&gt;"><mxCell style="" vertex="1" parent="1">'
            '<mxGeometry width="80" height="40" as="geometry"/></mxCell></UserObject></root></mxGraphModel>')
    _, [svg] = convert(tmp_path, text)
    assert re.search(r'<text id="drawio-u1-label-0".*?font-style="italic"[^>]*>Start</tspan>', svg, re.S)


# ---- Images ---------------------------------------------------------------------------------

PNG = base64.b64encode(bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                                     "0000000d49444154789c6360000002000154a24f5f0000000049454e44ae426082")).decode()


def test_data_uri_images_are_embedded_and_links_are_not_fetched(tmp_path):
    cells = [cell("p", f"shape=image;image=data:image/png,{PNG}", "", 0, 0, 40, 30),
             cell("i", f"image=data:image/jpg,{PNG};imageWidth=100;imageAlign=center", "", 100, 0, 40, 30),
             cell("w", "shape=image;image=http://example.invalid/a.png", "", 200, 0, 40, 30),
             cell("v", "shape=image;image=https://example.invalid/b.png", "", 300, 0, 40, 30),
             cell("b", "shape=image;image=data:image/bmp,Qk0=", "", 400, 0, 40, 30)]
    report, [svg] = convert(tmp_path, model(*cells))
    image = element(svg, "drawio-p-image")
    assert attr(image, "href") == f"data:image/png;base64,{PNG}"
    assert (attr(image, "x"), attr(image, "width")) == ("0", "40")
    icon = element(svg, "drawio-i-image")
    assert attr(icon, "href").startswith("data:image/jpeg;base64,") and attr(icon, "width") == "40"
    assert "drawio-w-image" not in svg and "example.invalid" not in svg
    assert report["warnings"] == [
        "drawio image is a URL rather than embedded data; it is not fetched, and the shape is drawn without it",
        "drawio image type image/bmp is not embedded; the shape is drawn without it"]


def test_embedded_svg_images_pass_the_sanitizer(tmp_path):
    good = base64.b64encode(b'<svg xmlns="http://www.w3.org/2000/svg"><rect width="1" height="1"/></svg>').decode()
    bad = base64.b64encode(b'<svg xmlns="http://www.w3.org/2000/svg"><script>x()</script></svg>').decode()
    cells = [cell("g", f"shape=image;image=data:image/svg+xml,{good}", "", 0, 0, 40, 30),
             cell("b", f"shape=image;image=data:image/svg+xml,{bad}", "", 100, 0, 40, 30)]
    report, [svg] = convert(tmp_path, model(*cells))
    assert "drawio-g-image" in svg and "drawio-b-image" not in svg
    assert len(report["warnings"]) == 1
    assert report["warnings"][0].startswith("drawio embedded SVG image was refused (")


# ---- Stencils and embedded source ------------------------------------------------------------

STENCIL = ('<shape name="{name}" w="10" h="10" aspect="variable"><foreground>'
           '<path><move x="0" y="0"/><line x="10" y="0"/><line x="5" y="10"/><close/></path>{op}'
           '</foreground></shape>')


def test_stencil_directories_are_read_in_order_and_the_first_definition_wins(tmp_path):
    lib = tmp_path / "stencils"
    lib.mkdir()
    (lib / "B.XML").write_text(f'<shapes name="Lib">{STENCIL.format(name="Box", op="<fillstroke/>")}</shapes>')
    (lib / "a.xml").write_text(f'<shapes name="Lib">{STENCIL.format(name="Box", op="<stroke/>")}'
                               f'{STENCIL.format(name="Other", op="<fill/>")}</shapes>')
    (lib / "c.txt").write_text("not xml")
    cells = [cell("s", "shape=Lib.Box;fillColor=#00ff00", "", 0, 0, 20, 20),
             cell("o", "shape=lib.other", "", 30, 0, 20, 20)]
    report, [svg] = convert(tmp_path, model(*cells), stencil_paths=[str(lib)])
    assert report["warnings"] == []
    part = element(svg, "drawio-s-0")
    assert attr(part, "d") == "M 0 0 L 20 0 L 10 20 Z" and attr(part, "fill") == "#00FF00"
    assert attr(element(svg, "drawio-s"), "data-content-kind") == "drawio-stencil"
    assert attr(element(svg, "drawio-o-0"), "stroke") == "none"
    # Entries are taken in the order given and reading stops once every wanted name is found:
    # the missing second entry is never opened.
    _, [again] = convert(tmp_path, model(*cells), "again.drawio", stencil_paths=[str(lib), str(tmp_path / "nowhere")])
    assert attr(element(again, "drawio-s-0"), "fill") == "#00FF00"
    other = tmp_path / "other.xml"
    other.write_text(STENCIL.format(name="Box", op="<stroke/>").replace('name="Box"', 'name="lib.box"'))
    _, [first] = convert(tmp_path, model(*cells), "first.drawio", stencil_paths=[str(other), str(lib)])
    assert attr(element(first, "drawio-s-0"), "fill") == "none"


def test_inline_stencils_and_missing_stencil_paths(tmp_path):
    stencil = STENCIL.format(name="x", op="<fillstroke/>")
    payload = compress(stencil)
    cells = [cell("s", f"shape=stencil({payload})", "", 0, 0, 20, 20)]
    report, [svg] = convert(tmp_path, model(*cells))
    assert attr(element(svg, "drawio-s-0"), "d") == "M 0 0 L 20 0 L 10 20 Z" and report["warnings"] == []
    with pytest.raises(ValueError, match=r"^invalid input: inline drawio stencil is not valid base64: "):
        convert(tmp_path, model(cell("s", "shape=stencil(**)", "", 0, 0, 20, 20)), "bad.drawio")
    with pytest.raises(OSError, match=r"No such file or directory"):
        convert(tmp_path, model(cell("s", "shape=lib.box", "", 0, 0, 20, 20)), "missing.drawio",
                stencil_paths=[str(tmp_path / "nowhere")])


def test_embedded_source_escapes_names_and_holds_the_decoded_model(tmp_path):
    text = model(cell("2", "", "", 0, 0, 10, 10))
    _, [svg] = convert(tmp_path, f'<mxfile><diagram id="a&quot;1" name="A&amp;B">{compress(text)}</diagram></mxfile>',
                       embed_drawio_source=True)
    content = ElementTree.fromstring(svg.encode("utf-8")).get("content")
    assert content == ('<mxfile host="lanternquill" agent="lanternquill 2.0.0" type="device" pages="1">'
                       f'<diagram id="a&quot;1" name="A&amp;B">{text}</diagram></mxfile>')
    _, [plain] = convert(tmp_path, mxfile(("", text)), "plain.drawio")
    assert "content=" not in re.search(r"<svg [^>]*>", plain).group(0)


# ---- Frames and icon tiles -----------------------------------------------------------------

def test_uml_frame_does_not_hide_what_lies_under_it(tmp_path):
    cells = [cell("a", "rounded=0;fillColor=#ff0000", "under", 20, 50, 40, 30),
             cell("f", "shape=umlFrame;width=60;height=20", "frame", 0, 0, 200, 100),
             cell("g", "shape=umlFrame;fillColor=#dae8fc", "filled", 0, 120, 200, 100),
             cell("n", "shape=umlFrame;fillColor=none", "bare", 0, 240, 200, 100)]
    report, [svg] = convert(tmp_path, model(*cells))
    assert report["warnings"] == []
    # Without a fill colour only the title tab is filled; the body lets the red box show.
    assert attr(element(svg, "drawio-f"), "fill") == "none"
    tab = element(svg, "drawio-f-header")
    assert attr(tab, "d") == "M 0 0 H 60 V 20 H 0 Z" and attr(tab, "fill") == "#FFFFFF"
    assert attr(tab, "data-content-kind") == "drawio-frame-tab"
    assert svg.index('id="drawio-a"') < svg.index('id="drawio-f"')
    # A frame that asks for a fill colour gets it over its whole body.
    assert attr(element(svg, "drawio-g"), "fill") == "#DAE8FC"
    assert "drawio-g-header" not in ids(svg)
    assert attr(element(svg, "drawio-n"), "fill") == "none" and "drawio-n-header" not in ids(svg)


ICON_STYLE = ("fillColor=#D05C17;strokeColor=#ffffff;shape=mxgraph.aws4.resourceIcon;resIcon={icon};"
              "verticalLabelPosition=bottom;verticalAlign=top")


@pytest.mark.parametrize("style,icon", [
    (ICON_STYLE.format(icon="mxgraph.aws4.lambda"), "mxgraph.aws4.lambda"),
    ("shape=mxgraph.aws4.productIcon;prIcon=mxgraph.aws4.s3;fillColor=#7AA116", "mxgraph.aws4.s3"),
    ("shape=mxgraph.aws4.group;grIcon=mxgraph.aws4.group_vpc;strokeColor=#248814;fillColor=none",
     "mxgraph.aws4.group_vpc"),
])
def test_icon_tiles_draw_their_icon_or_say_it_is_missing(tmp_path, style, icon):
    cells = [cell("t", style, "Tile", 10, 10, 78, 78)]
    report, [svg] = convert(tmp_path, model(*cells))
    # Without the icon's library the tile is drawn bare, and says so.
    assert report["warnings"] == [
        f"drawio shape '{icon}' comes from a shape library; pass that library's stencil file to draw it, or a "
        "placeholder rectangle with its label is used instead"]
    assert "drawio-t-icon" not in svg
    lib = tmp_path / "aws4.xml"
    library, name = icon.rsplit(".", 1)
    lib.write_text(f'<shapes name="{library}">{STENCIL.format(name=name, op="<fill/>")}</shapes>')
    report, [svg] = convert(tmp_path, model(*cells), "with.drawio", stencil_paths=[str(lib)])
    assert report["warnings"] == []
    assert attr(element(svg, "drawio-t-icon"), "data-content-kind") == "drawio-stencil-icon"
