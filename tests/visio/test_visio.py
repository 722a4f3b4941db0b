"""Visio drawings built in the tests and converted end to end, as packages and as Visio 2003
XML: the package and pages part, the page parser (top-level shapes, cells, geometry rows,
text), the renderer's transforms, connectors, fallback outlines, colours, strokes, text
wrapping, and the warnings and refusals in their fixed wording."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from visio_builder import build_vdx, build_vsdx, page_contents, shape, cell

SVG = "{http://www.w3.org/2000/svg}"
BOX = {"PinX": 2, "PinY": 3, "Width": 1, "Height": 1}


def convert(tmp_path, data, name="drawing.vsdx", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    texts = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, [ET.fromstring(t) for t in texts], texts


def error_of(tmp_path, data, name="drawing.vsdx", **options):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, data, name, **options)
    return str(info.value)


def by_id(page, node_id):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def one(tmp_path, shapes, **kw):
    report, pages, _ = convert(tmp_path, build_vsdx([shapes], **kw))
    return report, pages[0]


def page_warnings(report, index=0):
    return report["pages"][index]["warnings"]


# ---- package ----

def test_page_size_title_description_and_one_page_per_foreground_page(tmp_path):
    data = build_vsdx([[shape("1", cells=BOX)], [shape("1", cells=BOX)], [shape("1", cells=BOX)]],
                      page_attrs=[{"NameU": "First"}, {"IsBackground": "1"}, {"BackPage": "1"}])
    report, pages, texts = convert(tmp_path, data)
    assert report["page_count"] == 2
    assert pages[0].get("width") == "612pt" and pages[0].get("height") == "792pt"
    assert "<title>First</title>" in texts[0] and "<desc>Visio page 0</desc>" in texts[0]
    assert "Visio background pages are not rendered or applied to foreground pages" in report["warnings"]


def test_unnamed_page_gets_generic_title_and_warning(tmp_path):
    report, _, texts = convert(tmp_path, build_vsdx([[shape("1", cells=BOX)]], page_attrs=[{"Name": ""}]))
    assert "<title>Visio page 1</title>" in texts[0]
    assert "Visio page 1 has no name; a generic title is used" in report["warnings"]


def test_document_found_without_relationship(tmp_path):
    data = build_vsdx([[shape("1", cells=BOX)]], root_type="urn:other")
    report, _, _ = convert(tmp_path, data)
    assert report["page_count"] == 1


@pytest.mark.parametrize("kw, message", [
    (dict(page_attrs=[{"IsBackground": "1"}]), "Visio drawing contains no pages"),
    (dict(sheets=["<PageSheet>" + cell("PageWidth", "8.5in") + "</PageSheet>"]),
     "Visio PageWidth is not a plain numeric value in visio/pages/pages.xml"),
    (dict(sheets=["<PageSheet>" + cell("PageHeight", "0.05") + "</PageSheet>"]),
     "Visio PageHeight is outside supported page bounds in visio/pages/pages.xml"),
])
def test_package_refusals(tmp_path, kw, message):
    assert message in error_of(tmp_path, build_vsdx([[shape("1", cells=BOX)]], **kw))


def test_page_entry_without_relationship_and_wrong_root(tmp_path):
    data = build_vsdx([[shape("1", cells=BOX)]]).replace(b"", b"")
    import io, zipfile
    def rewrite(data, name, text):
        src = zipfile.ZipFile(io.BytesIO(data))
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            for item in src.infolist():
                z.writestr(item.filename, text if item.filename == name else src.read(item.filename))
        return buffer.getvalue()
    no_rel = rewrite(data, "visio/pages/pages.xml", '<Pages><Page ID="0" IsBackground="1"/></Pages>')
    assert "Visio Page entry is missing ID or relationship id" in error_of(tmp_path, no_rel)
    foo = rewrite(data, "visio/pages/page1.xml", "<Foo/>")
    assert "Visio part visio/pages/page1.xml has root <Foo>; expected <PageContents>" in error_of(tmp_path / "b", foo)
    escape = rewrite(data, "visio/pages/_rels/pages.xml.rels",
                     '<Relationships><Relationship Id="rId1" Type="x" Target="../../../../etc/passwd"/></Relationships>')
    assert "Visio page 'Page-1' has no safe internal page relationship" in error_of(tmp_path / "c", escape)


def test_page_limit_before_any_page(tmp_path):
    data = build_vsdx([[shape("1", cells=BOX)]] * 3)
    assert "Visio drawing contains 3 pages; maximum is 2" in error_of(tmp_path, data, max_pages=2)


# ---- parser ----

def test_nested_shapes_mark_the_group(tmp_path):
    inner = shape("2", cells=BOX, text="inner")
    group = shape("1", name="Group 1", cells=BOX, extra=f"<Shapes>{inner}</Shapes>")
    report, page = one(tmp_path, [group])
    assert by_id(page, "visio-shape-1") is None and by_id(page, "visio-shape-2") is None
    assert "Visio group 'Group 1' contains nested shapes that are not rendered" in page_warnings(report)
    assert "Visio page contains no supported visible shapes" in page_warnings(report)


def test_shape_without_id_and_unfinished_shape(tmp_path):
    assert "Visio Shape is missing its required ID" in error_of(tmp_path, build_vsdx([["<Shape/>"]]))
    unfinished = "<PageContents><Shapes><Shape ID='1'>"
    message = error_of(tmp_path / "b", build_vsdx([unfinished]))
    assert "Visio page part visio/pages/page1.xml ended inside a shape or geometry row" in message


def test_nesting_limit(tmp_path):
    deep = "<a>" * 257 + "</a>" * 257
    text = f'<PageContents xmlns="x">{deep}</PageContents>'
    assert "exceeds XML nesting limit 256" in error_of(tmp_path, build_vsdx([text]))


def test_missing_page_sheet_gives_letter_size_and_warning(tmp_path):
    report, page = one(tmp_path, [shape("1", cells=BOX)], sheets=[""])
    assert page.get("width") == "612pt" and page.get("height") == "792pt"
    assert ("Visio page dimensions are missing; an 8.5 \u00d7 11 inch fallback is used for missing values"
            in page_warnings(report))


# ---- renderer ----

def test_box_transform_and_rectangle_fallback(tmp_path):
    report, page = one(tmp_path, [shape("1", name="Process", cells=BOX)])
    path = by_id(page, "visio-shape-1")
    assert path.get("d") == "M 0 0 L 1.000000 0 L 1.000000 1.000000 L 0 1.000000 Z"
    assert path.get("transform") == "matrix(72 0 0 -72 108 612)"
    assert path.get("fill").lower() == "#f3f4f6" and path.get("stroke").lower() == "#334155"
    assert page_warnings(report) == []


def test_decision_shape_exact_path(tmp_path):
    _, page = one(tmp_path, [shape("1", name="Decision", cells={**BOX, "Width": 2})])
    assert by_id(page, "visio-shape-1").get("d") == "M 1 0 L 2.000000 0.5 L 1 1.000000 L 0 0.5 Z"


def test_ellipse_fallback_and_none(tmp_path):
    _, page = one(tmp_path, [shape("1", name="start/END", cells=BOX), shape("2", name="x", cells={**BOX, "Width": 0})])
    assert by_id(page, "visio-shape-1").get("d").startswith("M 0.500000 0.000000 C 0.776142 0.000000 1.000000 0.223858")
    assert by_id(page, "visio-shape-2") is None


def test_geometry_rows(tmp_path):
    rows = [("LineTo", {"X": 5, "Y": 5}), ("MoveTo", {"X": 0, "Y": 0}), ("LineTo", {"X": 1, "Y": 0}),
            ("ArcTo", {"X": 1, "Y": 1, "A": 0}), ("RelLineTo", {"X": 0.5, "Y": 0.5}), ("LineTo", {"X": 1})]
    report, page = one(tmp_path, [shape("1", name="S", cells={**BOX, "Width": 2, "Height": 4}, rows=rows)])
    assert by_id(page, "visio-shape-1").get("d") == "M 0.000000 0.000000 L 1.000000 0.000000 L 1.000000 2.000000"
    assert ("Visio shape 'S' uses geometry rows outside the supported MoveTo/LineTo subset; unsupported rows were "
            "omitted") in page_warnings(report)


def test_connector(tmp_path):
    cells = {"BeginX": 1, "BeginY": 1, "EndX": 3, "EndY": 1, "EndArrow": 1}
    report, page = one(tmp_path, [shape("7", name="C", cells=cells, text="joins")])
    path = by_id(page, "visio-shape-7")
    assert path.get("d") == "M 1.000000 1.000000 L 3.000000 1.000000"
    assert path.get("transform") == "matrix(72 0 0 -72 0 792)" and path.get("fill") == "none"
    assert "Visio connector 'C' has arrowheads that are not rendered" in page_warnings(report)
    assert by_id(page, "visio-text-7-0") is not None


def test_connector_needs_all_endpoints(tmp_path):
    _, page = one(tmp_path, [shape("1", cells={**BOX, "BeginX": 1, "BeginY": 1, "EndX": 2})])
    assert by_id(page, "visio-shape-1").get("transform") == "matrix(72 0 0 -72 108 612)"


def test_noshow_and_group_type(tmp_path):
    report, page = one(tmp_path, [shape("1", cells={**BOX, "NoShow": 1}), shape("2", name="G", cells=BOX, attrs=' Type="Group"')])
    assert by_id(page, "visio-shape-1") is None and by_id(page, "visio-shape-2") is None
    assert page_warnings(report).count("Visio group 'G' contains nested shapes that are not rendered") == 1


def test_colours_fill_pattern_and_line(tmp_path):
    shapes = [shape("1", cells={**BOX, "FillForegnd": "RGB(255, 0, 12)", "LineColor": "##abcdef", "LineWeight": 2}),
              shape("2", cells={**BOX, "FillPattern": 0, "LinePattern": 0, "LineColor": "#ff0000"}),
              shape("3", cells={**BOX, "FillForegnd": "THEMEVAL()"})]
    _, page = one(tmp_path, shapes)
    first = by_id(page, "visio-shape-1")
    assert first.get("fill") == "#FF000C" and first.get("stroke") == "#ABCDEF" and first.get("stroke-width") == "0.01"
    second = by_id(page, "visio-shape-2")
    assert second.get("fill") == "none" and second.get("stroke") == "none"
    assert by_id(page, "visio-shape-3").get("fill") == "#f3f4f6"


def test_text_lines_wrap_align_and_size(tmp_path):
    cells = {**BOX, "Width": 1, "HorzAlign": "0.7"}
    shapes = [shape("1", name="T", cells=cells, text="  alpha beta gamma delta  ",
                    extra='<Section N="Character"><Row IX="0">' + cell("Size", "0.01") + "</Row></Section>")]
    report, page = one(tmp_path, shapes)
    lines = [e for e in page.iter(SVG + "text") if (e.get("id") or "").startswith("visio-text-1-")]
    assert len(lines) >= 2
    assert all(e.get("text-anchor") == "start" for e in lines)
    assert "Visio shape 'T' has unsupported character sizing; 12-point text is used" in page_warnings(report)


def test_flip_keeps_text_readable(tmp_path):
    _, page = one(tmp_path, [shape("1", cells={**BOX, "FlipX": 1}, text="A")])
    assert by_id(page, "visio-shape-1").get("transform") == "matrix(-72 0 0 -72 180 612)"
    text = by_id(page, "visio-text-1-0")
    assert text.get("transform").startswith("matrix(72 0 0 72 ")


def test_master_and_foreign_warnings(tmp_path):
    report, _ = one(tmp_path, [shape("1", name="M", cells=BOX, attrs=' Master="3"', extra="<ForeignData/>")])
    w = page_warnings(report)
    assert "Visio shape 'M' may inherit geometry or styles from a master; only direct ShapeSheet data is rendered" in w
    assert "Visio foreign objects and embedded picture data are not rendered" in w


def test_sanitized_ids(tmp_path):
    _, page = one(tmp_path, [shape("Sheet.5/\u00e4", cells=BOX)])
    assert by_id(page, "visio-shape-Sheet_5__") is not None


# ---- VDX ----

DRAWING = [[shape("1", name="Decision", cells={**BOX, "Width": 2}, text="Yes?"),
            shape("2", name="Process", cells={"PinX": 5, "PinY": 5, "Width": 2, "Height": 1, "FillForegnd": "#00ff7f"},
                  rows=[("MoveTo", {"X": 0, "Y": 0}), ("LineTo", {"X": 2, "Y": 0}), ("LineTo", {"X": 2, "Y": 1})],
                  text="Step &amp; go"),
            shape("3", cells={"BeginX": 3, "BeginY": 3, "EndX": 5, "EndY": 5})],
           [shape("9", cells=BOX)]]


def test_vdx_equals_vsdx(tmp_path):
    r1, _, vsdx = convert(tmp_path / "a", build_vsdx(DRAWING))
    r2, _, vdx = convert(tmp_path / "b", build_vdx(DRAWING), name="drawing.VDX")
    assert r1["page_count"] == r2["page_count"] == 2
    assert vsdx == vdx
    assert r1["warnings"] == r2["warnings"]


@pytest.mark.parametrize("text, message", [
    ("<Drawing></Drawing>", "VDX root is <Drawing>; expected <VisioDocument>"),
    ("<VisioDocument/>", "VDX document contains no foreground drawing pages"),
    ('<?xml version="1.0"?><!-- c -->', "VDX document is empty"),
    ('<v:VisioDocument xmlns:v="x"><Pages><Page ID="1" IsBackground="1"/></Pages></v:VisioDocument>',
     "VDX document contains no foreground drawing pages"),
    ('<VisioDocument><Pages><Page ID="1"><Shapes>', "VDX document ended inside a Page entry"),
    ('<!DOCTYPE x><VisioDocument/>', "VDX document type declarations are not supported"),
])
def test_vdx_refusals(tmp_path, text, message):
    assert message in error_of(tmp_path, text, name="d.vdx")


def test_vdx_output_page_limit_after_first_page(tmp_path):
    message = error_of(tmp_path, build_vdx(DRAWING), name="d.vdx", max_pages=1)
    assert "VDX document exceeds 1 output pages" in message


def test_vdx_unnamed_page(tmp_path):
    report, _, texts = convert(tmp_path, build_vdx([[shape("1", cells=BOX)]], page_attrs=[{"Name": ""}]), name="d.vdx")
    assert "<title>Visio page 1</title>" in texts[0]
    assert "VDX page 1 has no name; a generic title is used" in report["warnings"]
