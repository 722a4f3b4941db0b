"""Embedded and linked OLE objects in graphic frames: the notice that says how each was
rendered, the grey placeholder of an object without a preview picture (its size, label,
numbering and metadata), and the preview picture that the shape tree draws instead."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, xfrm
from pptx_frames_builder import frame
from pptx_media_fixtures import png

SVG = "{http://www.w3.org/2000/svg}"
OLE_URI = "http://schemas.openxmlformats.org/presentationml/2006/ole"


def ole(attrs, preview=None, pic_box=(1, 2, 3, 4)):
    """An ole graphic in the usual choice/fallback form; the fallback holds the preview."""
    pic = ""
    if preview is not None:
        pic = (f'<p:pic><p:nvPicPr><p:cNvPr id="0" name="Preview"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
               f'<p:blipFill><a:blip r:embed="{preview}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
               f"<p:spPr>{xfrm(*pic_box)}</p:spPr></p:pic>")
    return (f'<a:graphicData uri="{OLE_URI}"><mc:AlternateContent><mc:Choice Requires="v">'
            f"<p:oleObj {attrs}><p:embed/></p:oleObj></mc:Choice><mc:Fallback><p:oleObj {attrs}><p:embed/>{pic}"
            "</p:oleObj></mc:Fallback></mc:AlternateContent></a:graphicData>")


def convert(tmp_path, frames, rels=()):
    parts = {"ppt/media/image1.png": png(), "ppt/embeddings/sheet1.xlsx": b"PK"}
    data = build_pptx([slide_xml(frames)], slide_rels={0: list(rels)}, extra_parts=parts)
    (tmp_path / "deck.pptx").write_bytes(data)
    report = json.loads(_native._convert_json(str(tmp_path / "deck.pptx"), str(tmp_path / "out")))
    page = ET.fromstring((tmp_path / "out" / report["pages"][0]["svg"]).read_bytes())
    return report["pages"][0]["warnings"], page


def by_id(page, node_id):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def ole_ids(page):
    return [e.get("id") for e in page.iter() if (e.get("id") or "").startswith("pptx-ole-")]


def text_of(element):
    return "".join(t.text or "" for t in element.iter(SVG + "tspan"))


SHEET = ("rId3", "package", "../embeddings/sheet1.xlsx")
PREVIEW = ("rId4", "image", "../media/image1.png")
SHEET_NOTICE = "embedded object ppt/embeddings/sheet1.xlsx was rendered as a static {}; activation is unavailable in SVG"


def test_object_with_a_preview_is_reported_and_its_picture_drawn_by_the_shape_tree(tmp_path):
    graphic = ole('r:id="rId3" progId="Excel.Sheet.12"', preview="rId4")
    warnings, page = convert(tmp_path, frame("Object 1", (100, 50, 200, 100), graphic), [SHEET, PREVIEW])
    assert warnings == [SHEET_NOTICE.format("preview")]
    assert ole_ids(page) == []
    [image] = list(page.iter(SVG + "image"))
    assert image.get("data-content-kind") == "embedded-object-preview"
    assert image.get("data-semantic-role") == "embedded-object"
    assert (image.get("x"), image.get("y"), image.get("width"), image.get("height")) == ("1", "2", "3", "4")


def test_object_without_preview_in_a_small_frame_gets_the_minimum_placeholder(tmp_path):
    graphic = ole('r:id="rId3" progId="Excel.Sheet.12"', pic_box=(1, 1, 1, 1))
    warnings, page = convert(tmp_path, frame("Budget", (30, 40, 50, 20), graphic), [SHEET])
    assert warnings == [SHEET_NOTICE.format("placeholder")]
    box, label = by_id(page, "pptx-ole-1-1"), by_id(page, "pptx-ole-1-1-label")
    assert box.get("d") == "M 30 40 H 174 V 112 H 30 Z"
    assert (box.get("fill"), box.get("stroke"), box.get("stroke-width")) == ("#F2F2F2", "#7A7A7A", "1")
    assert box.get("data-content-kind") == "embedded-object-placeholder"
    assert (box.get("data-source-id"), box.get("aria-label")) == ("Budget", "Excel.Sheet.12")
    assert (float(label.get("x")), float(label.get("y"))) == (102, 80)
    assert label.get("text-anchor") == "middle" and text_of(label) == "Budget"
    assert label.get("data-content-kind") == "embedded-object-placeholder-label"
    assert label.find(SVG + "tspan").get("font-size") == "12"


@pytest.mark.parametrize("name, attrs, rels, label, alt, notice", [
    # The progId names an object that has neither a frame nor an object name.
    ("", 'r:id="rId3" progId="Word.Document.12"', [SHEET], "Word.Document.12", "Word.Document.12",
     SHEET_NOTICE.format("placeholder")),
    # The object's own name wins over the frame's.
    ("Frame", 'r:id="rId3" name="Inner" progId="P"', [SHEET], "Inner", "P", SHEET_NOTICE.format("placeholder")),
    ("", 'r:id="rId3"', [SHEET], "Embedded object", None, SHEET_NOTICE.format("placeholder")),
    ("", 'progId="Excel.Sheet.12"', [], "Excel.Sheet.12", "Excel.Sheet.12",
     "embedded-object relationship  is missing; a static placeholder was rendered"),
    ("Linked", 'r:id="rId3" progId="Excel.Sheet.12"', [("rId3", "oleObject", "file:///C:/data/book.xlsx", True)],
     "Linked", "Excel.Sheet.12",
     "external embedded object file:///C:/data/book.xlsx was rendered as a static placeholder; "
     "activation is unavailable in SVG"),
])
def test_labels_and_notices(tmp_path, name, attrs, rels, label, alt, notice):
    warnings, page = convert(tmp_path, frame(name, (0, 0, 300, 200), ole(attrs)), rels)
    assert warnings == [notice]
    box = by_id(page, "pptx-ole-1-1")
    assert box.get("d") == "M 0 0 H 300 V 200 H 0 Z"
    assert box.get("data-source-id") == label and box.get("aria-label") == alt
    assert text_of(by_id(page, "pptx-ole-1-1-label")) == label


def test_missing_relationship_with_a_preview_draws_nothing_of_its_own(tmp_path):
    warnings, page = convert(tmp_path, frame("X", (0, 0, 300, 200), ole('r:id="rId9"', preview="rId4")), [PREVIEW])
    assert warnings == ["embedded-object relationship rId9 is missing; a static placeholder was rendered"]
    assert ole_ids(page) == []


def test_numbers_count_every_object_and_frames_without_objects_are_skipped(tmp_path):
    frames = (frame("A", (0, 0, 300, 200), ole('r:id="rId3"', preview="rId4"))
              + frame("Empty", (0, 0, 10, 10), f'<a:graphicData uri="{OLE_URI}"><p:oleObj/></a:graphicData>')
              + frame("B", (300, 0, 300, 200), ole('r:id="rId3" progId="Excel.Sheet.12"')))
    warnings, page = convert(tmp_path, frames, [SHEET, PREVIEW])
    assert ole_ids(page) == ["pptx-ole-1-2", "pptx-ole-1-2-label"]
    assert warnings == [SHEET_NOTICE.format("preview"), SHEET_NOTICE.format("placeholder")]
    # The placeholders lie above the shapes of the slide.
    ids = [e.get("id") for e in page.iter() if e.get("id")]
    assert ids[-2:] == ["pptx-ole-1-2", "pptx-ole-1-2-label"]


def test_slide_without_objects_has_no_object_notices(tmp_path):
    warnings, page = convert(tmp_path, frame("T", (0, 0, 10, 10), '<a:graphicData uri="x"/>'))
    assert ole_ids(page) == [] and not any("embedded" in w for w in warnings)
