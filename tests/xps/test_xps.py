"""XPS packages built in the tests and converted end to end: the package roots and the fixed
document sequence, page sizes and the scaling group, canvases, Path geometry, colours and
strokes, Glyphs text, image brushes, and the warnings and refusals in their fixed wording."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from xps_builder import build_xps, fixed_page, png, root_rels

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "doc.xps"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def one_page(tmp_path, body, **kw):
    report, pages = convert(tmp_path, build_xps([fixed_page(body, **kw)]))
    return report, pages[0]


def error_of(tmp_path, data, kind=ValueError, **options):
    with pytest.raises(kind) as info:
        convert(tmp_path, data, **options)
    return str(info.value)


def by_id(page, node_id):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def warnings(report):
    return report["warnings"]


# ---- package and sequence ----

def test_page_size_scale_group_and_titles(tmp_path):
    report, page = one_page(tmp_path, '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF0000"/>')
    assert report["page_count"] == 1
    assert page.get("width") == "612pt" and page.get("height") == "792pt"
    group = by_id(page, "xps-page-scale")
    assert group is not None and group.get("transform") == "matrix(0.75 0 0 0.75 0 0)"
    assert "XPS document 1, page 1" in ET.tostring(page, encoding="unicode")


def test_pages_number_on_across_documents(tmp_path):
    docs = [[fixed_page('<Path Data="M0,0 L5,5" Stroke="#000000"/>')] * 2, [fixed_page()]]
    report, pages = convert(tmp_path, build_xps(None, documents=docs))
    assert report["page_count"] == 3
    text = ET.tostring(pages[2], encoding="unicode")
    assert "XPS document 2, page 3" in text and "Fixed page 3 from XPS/OXPS" in text


@pytest.mark.parametrize("rels, message", [
    (root_rels(("/a.fdseq", "/b.fdseq")), "XPS package must have exactly one internal fixed-representation root"),
    (root_rels(("http://example.com/x.fdseq",), external=True),
     "XPS package must have exactly one internal fixed-representation root"),
    (root_rels(()), "XPS package must have exactly one internal fixed-representation root"),
])
def test_fixed_representation_roots(tmp_path, rels, message):
    assert message in error_of(tmp_path, build_xps([fixed_page()], rels=rels))


def test_two_relationships_to_one_root_count_once(tmp_path):
    rels = root_rels(("/FixedDocumentSequence.fdseq", "FixedDocumentSequence.fdseq"))
    report, _ = convert(tmp_path, build_xps([fixed_page()], rels=rels))
    assert report["page_count"] == 1


def test_utf16_page_without_mark_and_odd_length(tmp_path):
    text = fixed_page('<Path Data="M0,0 L5,5" Stroke="#000000"/>').encode("utf-16-le")
    report, _ = convert(tmp_path, build_xps([text]))
    assert report["page_count"] == 1
    message = error_of(tmp_path / "b", build_xps([text + b"\x00"]))
    assert "XPS FixedPage has an odd-length UTF-16 byte stream" in message


@pytest.mark.parametrize("sizes, message", [
    ({"Width": "abc"}, "invalid XPS PageContent Width value 'abc'"),
    ({"Width": "inf"}, "XPS PageContent Width is not finite"),
])
def test_page_content_numbers(tmp_path, sizes, message):
    assert message in error_of(tmp_path, build_xps([fixed_page()], page_sizes=[sizes]))


def test_page_content_size_fills_in_and_missing_width_fails(tmp_path):
    data = build_xps([fixed_page(width=None)], page_sizes=[{"Width": "400"}])
    _, pages = convert(tmp_path, data)
    assert pages[0].get("width") == "300pt"
    assert "XPS FixedPage is missing Width" in error_of(tmp_path / "b", build_xps([fixed_page(width=None)]))


def test_zero_width_and_doctype_refused(tmp_path):
    assert "XPS FixedPage Width 0 is outside the supported positive range" in error_of(
        tmp_path, build_xps([fixed_page(width=0)]))
    page = '<!DOCTYPE x>' + fixed_page()
    assert "XPS document type declarations are not supported" in error_of(tmp_path / "b", build_xps([page]))


def test_relationship_escaping_the_package_is_refused(tmp_path):
    data = build_xps([fixed_page()], rels=root_rels(("../../etc/passwd",)))
    assert "exactly one internal fixed-representation root" in error_of(tmp_path, data)


def test_max_pages_is_enforced_by_the_sink(tmp_path):
    data = build_xps([fixed_page()] * 3)
    assert "page count exceeds 2" in error_of(tmp_path, data, max_pages=2)
    report, _ = convert(tmp_path / "b", data, max_pages=3)
    assert report["page_count"] == 3


# ---- canvases ----

def test_canvas_transform_opacity_and_ids(tmp_path):
    body = ('<Canvas/><Canvas><Canvas></Canvas></Canvas>'
            '<Canvas RenderTransform="1,0,0,1,10,20" Opacity="0.5"><Path Data="M0,0 L5,5" Stroke="#000000"/></Canvas>')
    _, page = one_page(tmp_path, body)
    group = by_id(page, "xps-canvas-3")
    assert group is not None
    assert group.get("transform") == "matrix(1 0 0 1 10 20)" and group.get("opacity") == "0.5"
    assert by_id(page, "xps-canvas-1") is None and by_id(page, "xps-canvas-2") is None


@pytest.mark.parametrize("transform, message", [
    ("1 0 0 1 0", "XPS RenderTransform must contain six values"),
    ("", "XPS RenderTransform must contain six values"),
    ("1 0 0 1 0 x", "invalid XPS RenderTransform value 'x'"),
    ("1 0 0 1 0 1000001", "XPS RenderTransform is outside the supported finite range"),
])
def test_render_transform_refusals(tmp_path, transform, message):
    body = f'<Canvas RenderTransform="{transform}"></Canvas>'
    assert message in error_of(tmp_path, build_xps([fixed_page(body)]))


def test_double_comma_is_one_separator(tmp_path):
    _, page = one_page(tmp_path, '<Canvas RenderTransform="1,,0,0,1,0,0"><Path Data="M0,0 L1,1" Stroke="#000000"/></Canvas>')
    assert by_id(page, "xps-canvas-1") is not None


def test_nesting_bound(tmp_path):
    ok = "<Canvas>" * 255 + "</Canvas>" * 255
    report, _ = convert(tmp_path, build_xps([fixed_page(ok)]))
    assert report["page_count"] == 1
    deep = "<Canvas>" * 256 + "</Canvas>" * 256
    assert "XPS XML nesting exceeds 256 levels" in error_of(tmp_path / "b", build_xps([fixed_page(deep)]))


def test_resource_dictionary_is_skipped_with_one_warning(tmp_path):
    body = ('<FixedPage.Resources><ResourceDictionary><Path Data="M bad" Fill="nonsense"/></ResourceDictionary>'
            '</FixedPage.Resources><FixedPage.Resources/>')
    report, page = one_page(tmp_path, body)
    assert warnings(report) == ["XPS resource dictionaries and indirect brush references are not resolved; "
                                "affected markings may be omitted"]
    assert page.find(f".//{SVG}path") is None or by_id(page, "xps-path-1") is None


@pytest.mark.parametrize("body, message", [
    ("<Canvas>", "XPS FixedPage ended with unclosed Canvas or marking elements"),
    ("<Canvas></Path>", "mismatched XPS XML end tag 'Path'"),
    ('<Path Data="M0,0 L1,1"><Glyphs/></Path>', "nested XPS Path/Glyphs markings are unsupported"),
])
def test_structure_refusals(tmp_path, body, message):
    assert message in error_of(tmp_path, build_xps([fixed_page(body)]))


ENDED_EARLY = "XPS FixedPage ended before its closing tags; the elements still open were closed"


# A page part cut short before its closing tags is the page it would have been, with one
# warning: what is open is closed and what was read is drawn.
@pytest.mark.parametrize("cut", ["</Canvas></FixedPage>", "</FixedPage>", "</Path></Canvas></FixedPage>"])
def test_page_without_its_closing_tags_is_drawn(tmp_path, cut):
    body = ('<Canvas><Path Data="M 0,0 L 100,0 100,100 Z" Fill="#FF0000"/>'
            '<Path Data="M 0,0 L 50,50" Stroke="#0000FF" StrokeThickness="2"></Path></Canvas>')
    whole = fixed_page(body, width=816, height=1056)
    report, complete = convert(tmp_path / "whole", build_xps([whole]))
    cut_report, cut_pages = convert(tmp_path / "cut", build_xps([whole[: whole.rindex(cut)]]))
    drawing = lambda page: ET.tostring(by_id(page, "xps-page-scale"), encoding="unicode")
    assert drawing(cut_pages[0]) == drawing(complete[0]) and drawing(complete[0]).count("<ns0:path") == 2
    assert (cut_pages[0].get("width"), cut_pages[0].get("height")) == ("612pt", "792pt")
    assert ENDED_EARLY in warnings(cut_report) and ENDED_EARLY not in warnings(report)


def test_second_fixed_page_and_non_page(tmp_path):
    two = fixed_page() + fixed_page()
    assert "XPS part contains multiple FixedPage roots" in error_of(tmp_path, build_xps([two]))
    assert "XPS part is not a FixedPage" in error_of(tmp_path / "b", build_xps(["<Other/>"]))


def test_event_budget(tmp_path):
    assert "parser events" in error_of(tmp_path, build_xps([fixed_page("<Canvas/>" * 50)]), max_xml_events=20)


# ---- paths ----

@pytest.mark.parametrize("data, rule", [
    ("F1 M 0,0 L 10,0 10,10 Z", "nonzero"),
    # White space may stand between F and its digit, as a page layout program's export writes.
    ("F 1 M 0,0 L 10,0 10,10 Z", "nonzero"),
    (" F 0 M 0,0 L 10,0 10,10 Z", "evenodd"),
    ("M 0,0 L 10,0 10,10 Z", "evenodd"),
])
def test_path_data_fill_rule_and_colour(tmp_path, data, rule):
    _, page = one_page(tmp_path, f'<Path Data="{data}" Fill="#FF0000"/>')
    path = by_id(page, "xps-path-1")
    assert path.get("d").startswith("M 0 0 L 10 0 L 10 10 L 0 0 Z") or path.get("d").startswith("M0 0")
    assert path.get("fill-rule") == rule
    assert path.get("fill").lower() in ("#ff0000", "red")


def test_path_without_paint_draws_nothing_quietly(tmp_path):
    report, page = one_page(tmp_path, '<Path Data="M0,0 L10,10"/>')
    assert by_id(page, "xps-path-1") is None and warnings(report) == []


def test_path_opacity_group(tmp_path):
    _, page = one_page(tmp_path, '<Path Data="M0,0 L10,10" Stroke="#000000" Opacity="0.5"/>'
                                 '<Path Data="M0,0 L10,10" Stroke="#000000" Opacity="1"/>')
    group = by_id(page, "xps-path-opacity-1")
    assert group is not None and group.get("opacity") == "0.5"
    assert by_id(page, "xps-path-opacity-2") is None and by_id(page, "xps-path-2") is not None


@pytest.mark.parametrize("body, warning", [
    ('<Path Data="M0,0 L1,1" Fill="#000000"><Path.Data><PathGeometry><PathFigure/></PathGeometry></Path.Data></Path>',
     "XPS PathGeometry property-element segments are not supported; that Path was omitted"),
    ('<Path Fill="#000000"/>', "XPS Path without abbreviated Data/Figures geometry was omitted"),
    ('<Path Data="M 5,5" Fill="#000000"/>', "XPS Path geometry contained no renderable points and was omitted"),
    ('<Path Data="M0,0 L1,1" Fill="#F00"/>', "XPS non-solid or resource-based brushes are not resolved"),
    ('<Path Data="M0,0 L1,1" Fill="{StaticResource b}"/>', "XPS non-solid or resource-based brushes are not resolved"),
    ('<Path Data="M0,0 L1,1" OpacityMask="#80000000" Fill="#000000"/>', "XPS Path OpacityMask properties are not applied"),
    ('<Path Data="M0,0 L1,1"><Path.Fill><LinearGradientBrush/></Path.Fill></Path>',
     "XPS gradient and visual brushes are not rendered; their filled markings may be omitted"),
])
def test_path_warnings(tmp_path, body, warning):
    report, _ = one_page(tmp_path, body)
    assert warning in warnings(report)


def test_brush_warning_once_per_page(tmp_path):
    report, _ = one_page(tmp_path, '<Path Data="M0,0 L1,1" Fill="#F00"/>' * 3)
    assert warnings(report).count("XPS non-solid or resource-based brushes are not resolved") == 1


@pytest.mark.parametrize("body, message", [
    ('<Path><Path.Data><PathGeometry FillRule="Nonzero" Figures="M0,0 L1,1"/></Path.Data></Path>',
     "unsupported XPS FillRule 'Nonzero'"),
    ('<Path Data="M 1000001,0 L 0,0" Fill="#000000"/>', "XPS path coordinate is outside the supported finite range"),
    ('<Path Data="M0,0 L1,1" StrokeThickness="-1"/>', "XPS StrokeThickness -1 is outside the supported range"),
    ('<Path Data="M0,0 L1,1" StrokeDashArray="2 x"/>', "invalid XPS StrokeDashArray value 'x'"),
    ('<Path Data="M0,0 L1,1" Opacity="2"/>', "XPS Opacity 2 is outside the range 0..1"),
])
def test_path_refusals(tmp_path, body, message):
    assert message in error_of(tmp_path, build_xps([fixed_page(body)]))


def test_coordinate_limit_is_inclusive(tmp_path):
    _, page = one_page(tmp_path, '<Path Data="M 1000000,0 L 0,0" Stroke="#000000"/>')
    assert by_id(page, "xps-path-1") is not None


def test_geometry_transform_applies_first(tmp_path):
    body = ('<Path Stroke="#000000" RenderTransform="2,0,0,2,0,0"><Path.Data>'
            '<PathGeometry Transform="1,0,0,1,5,0" Figures="M0,0 L1,1"/></Path.Data></Path>')
    _, page = one_page(tmp_path, body)
    assert by_id(page, "xps-path-1").get("transform") == "matrix(2 0 0 2 10 0)"


def test_colour_alpha_and_case(tmp_path):
    _, page = one_page(tmp_path, '<Path Data="M0,0 L1,1" Fill="#80FF0000"/><Path Data="M0,0 L1,1" Fill="#ff0000"/>')
    first, second = by_id(page, "xps-path-1"), by_id(page, "xps-path-2")
    assert first.get("fill").lower() == "#ff0000"
    assert abs(float(first.get("fill-opacity")) - 128 / 255) < 1e-4
    assert second.get("fill") == "#ff0000"


def test_stroke_settings_and_brush_element(tmp_path):
    body = ('<Path Data="M0,0 L10,0" StrokeThickness="3" StrokeDashArray="2 1" StrokeLineJoin="round" '
            'StrokeStartLineCap="Round" StrokeEndLineCap="Flat"><Path.Stroke><SolidColorBrush Color="#00FF00"/>'
            '</Path.Stroke></Path>'
            '<Canvas><Canvas.OpacityMask><SolidColorBrush Color="#112233"/></Canvas.OpacityMask></Canvas>')
    report, page = one_page(tmp_path, body)
    path = by_id(page, "xps-path-1")
    assert path.get("stroke").lower() == "#00ff00" and path.get("stroke-width") == "3"
    assert path.get("stroke-dasharray").replace(",", " ").split() == ["6", "3"]
    assert path.get("stroke-linecap") == "round"
    assert "XPS StrokeLineJoin 'round' is approximated as Miter" in warnings(report)
    assert "XPS different start/end stroke caps are approximated with one cap style" in warnings(report)


DASH_CAP_WARNING = "XPS StrokeDashCap is not applied to individual dash ends"


@pytest.mark.parametrize("attrs, warned", [
    # Dash ends take the line's cap: the same cap is drawn exactly, with or without dashes.
    ('StrokeDashArray="2 1" StrokeDashCap="Round" StrokeStartLineCap="Round" StrokeEndLineCap="Round"', False),
    ('StrokeDashCap="Round"', False),
    ('StrokeDashArray="2 1"', False),
    ('StrokeDashArray="2 1" StrokeDashCap="Round"', True),
    ('StrokeDashArray="2 1" StrokeStartLineCap="Round" StrokeEndLineCap="Round"', True),
    ('StrokeDashArray="2 1" StrokeDashCap="Triangle"', True),
])
def test_dash_cap_notice_only_where_dash_ends_differ(tmp_path, attrs, warned):
    report, _ = one_page(tmp_path, f'<Path Data="M0,0 L10,0" Stroke="#000000" {attrs}/>')
    assert (DASH_CAP_WARNING in warnings(report)) == warned


@pytest.mark.parametrize("dashes, thickness, expected", [
    ("10 ", "1", ["10", "10"]),
    ("2 1 1", "2", ["4", "2", "2", "4", "2", "2"]),
    ("2.4 2.4 ", "1", ["2.4", "2.4"]),
])
def test_odd_dash_list_repeats_to_an_even_one(tmp_path, dashes, thickness, expected):
    # A one-value dash list is what a page layout program's XPS export writes for a dotted frame;
    # the page converts with the list repeated, as renderers draw it, instead of being refused.
    body = f'<Path Data="M0,0 L10,0" Stroke="#000000" StrokeThickness="{thickness}" StrokeDashArray="{dashes}"/>'
    _, page = one_page(tmp_path, body)
    assert by_id(page, "xps-path-1").get("stroke-dasharray").replace(",", " ").split() == expected


# ---- glyphs ----

def test_glyphs_text_node(tmp_path):
    body = '<Glyphs UnicodeString="Hello" FontRenderingEmSize="16" OriginX="96" OriginY="120" Fill="#000000"/>'
    _, page = one_page(tmp_path, body)
    text = by_id(page, "xps-glyphs-1")
    assert text.get("x") == "96" and text.get("y") == "120"
    assert "".join(text.itertext()).strip() == "Hello"
    assert "sans-serif" in ET.tostring(text, encoding="unicode")
    assert text in list(by_id(page, "xps-page-scale"))


def test_glyphs_styles_fill_element_and_warnings(tmp_path):
    body = ('<Glyphs UnicodeString="A" FontRenderingEmSize="10" StyleSimulations="BoldItalicSimulation" '
            'BidiLevel="1" FontUri="/f.odttf" Indices="1;2"><Glyphs.Fill><SolidColorBrush Color="#0000FF"/>'
            '</Glyphs.Fill></Glyphs>'
            '<Glyphs UnicodeString="B" FontRenderingEmSize="10" StyleSimulations="bolditalicsimulation" BidiLevel="1"/>'
            '<Glyphs Indices="1" FontRenderingEmSize="10"/><Glyphs UnicodeString="C" FontRenderingEmSize="0"/>')
    report, page = one_page(tmp_path, body)
    bold = ET.tostring(by_id(page, "xps-glyphs-1"), encoding="unicode")
    plain = ET.tostring(by_id(page, "xps-glyphs-2"), encoding="unicode")
    assert 'font-weight="700"' in bold and "italic" in bold and "#0000ff" in bold.lower()
    assert "font-weight=\"700\"" not in plain and "italic" not in plain
    w = warnings(report)
    assert w.count("XPS sideways or bidirectional Glyphs positioning is approximated") == 1
    assert "XPS embedded fonts are not loaded; text uses a system fallback font" in w
    assert "XPS Glyphs indices and exact glyph advances are approximated by text metrics" in w
    assert "XPS Glyphs without UnicodeString or positive FontRenderingEmSize were omitted" in w


def test_glyphs_size_refused(tmp_path):
    body = '<Glyphs UnicodeString="A" FontRenderingEmSize="1000001"/>'
    assert "XPS Glyphs geometry is outside the supported finite range" in error_of(tmp_path, build_xps([fixed_page(body)]))


# ---- images ----

def image_page(source, geometry="M 0,0 L 200,0 200,100 0,100 Z", brush_attrs=""):
    return fixed_page(f'<Path Data="{geometry}"><Path.Fill><ImageBrush ImageSource="{source}" '
                      f'Viewbox="0,0,1,1" ViewboxUnits="RelativeToBoundingBox" {brush_attrs}/></Path.Fill></Path>')


def test_image_brush_clip_and_node(tmp_path):
    data = build_xps([image_page("/Resources/a.png")], extra={"Resources/a.png": png(400, 200)})
    report, pages = convert(tmp_path, data)
    image = by_id(pages[0], "xps-image-1")
    assert image is not None and image.get("width") == "200" and image.get("height") == "100"
    assert image.get("href", image.get("{http://www.w3.org/1999/xlink}href")).startswith("data:image/png;base64,")
    assert by_id(pages[0], "xps-image-clip-1") is not None
    assert not any("aspect" in w for w in warnings(report))


def test_image_aspect_warning_and_tiling(tmp_path):
    data = build_xps([image_page("/a.png", brush_attrs='TileMode="Tile"')], extra={"a.png": png(300, 300)})
    report, _ = convert(tmp_path, data)
    assert "XPS ImageBrush aspect/crop mapping differs from the Path bounds and is approximated" in warnings(report)
    assert "XPS ImageBrush tiling is not rendered" in warnings(report)
    data = build_xps([image_page("/a.png", brush_attrs='TileMode="none"')], extra={"a.png": png(400, 200)})
    report, _ = convert(tmp_path / "b", data)
    assert "XPS ImageBrush tiling is not rendered" not in warnings(report)


@pytest.mark.parametrize("source, extra, warning", [
    ("http://example.com/a.png", {}, "XPS external ImageBrush source 'http://example.com/a.png' was not fetched"),
    ("data:image/png;base64,AAAA", {}, "XPS external ImageBrush source 'data:image/png;base64,AAAA' was not fetched"),
    ("/missing.png", {}, "XPS ImageBrush part 'missing.png' is missing and was omitted"),
    ("/a.gif", {"a.gif": b"GIF89a" + b"\0" * 20}, "XPS ImageBrush 'a.gif' uses unsupported raster format 'image/gif'"),
    ("/a.bin", {"a.bin": b"\1\2\3\4" * 8}, "XPS ImageBrush 'a.bin' has an unknown image format"),
])
def test_image_left_out_with_warning(tmp_path, source, extra, warning):
    report, pages = convert(tmp_path, build_xps([image_page(source)], extra=extra))
    assert warning in warnings(report)
    assert by_id(pages[0], "xps-image-1") is None


def test_image_pixel_limit(tmp_path):
    report, _ = convert(tmp_path, build_xps([image_page("/a.png")], extra={"a.png": png(8000, 5000)}))
    assert report["page_count"] == 1
    message = error_of(tmp_path / "b", build_xps([image_page("/a.png")], extra={"a.png": png(8000, 5001)}))
    assert "XPS ImageBrush 'a.png' dimensions 8000x5001 exceed the 40000000-pixel limit" in message


def test_image_brush_outside_path_fill(tmp_path):
    body = ('<Path Data="M0,0 L1,1" StrokeThickness="1"><Path.Stroke><ImageBrush ImageSource="/a.png"/>'
            '</Path.Stroke></Path>')
    report, _ = convert(tmp_path, build_xps([fixed_page(body)], extra={"a.png": png(4, 4)}))
    assert "XPS ImageBrush outside Path.Fill is omitted" in warnings(report)


def test_image_escaping_the_package_is_refused(tmp_path):
    data = build_xps([image_page("../../../../etc/passwd")])
    assert "escapes package root" in error_of(tmp_path, data)
