"""DOCX files built with zipfile and converted end to end: runs and their properties, styles
with basedOn chains, lists, tables, sections, headers and footers with page numbers, notes,
pictures, text boxes, pagination, the budgets, and the errors Python sees."""

import json
import os
import struct
import xml.etree.ElementTree as ET
import zlib

import pytest

from docx_builder import package, para, part, rels
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
# Times New Roman (Liberation Serif's metrics), the face of a document that names none: the
# baseline lies the ascent and line gap below a line's top, and single-spaced lines step by
# the whole line height.
TNR_ASCENT = (1825 + 87) / 2048
TNR_LINE = (1825 + 443 + 87) / 2048


def png(width=2, height=2):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def convert(tmp_path, data, name="doc.docx", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def texts(page):
    """(id, x, y, text, element) of every text node, in drawing order."""
    found = []
    for node in page.iter(SVG + "text"):
        content = "".join(t.text or "" for t in node.iter(SVG + "tspan"))
        found.append((node.get("id"), float(node.get("x")), float(node.get("y")), content, node))
    return found


def text_of(pages):
    return " ".join(t[3] for page in pages for t in texts(page))


def by_kind(page, kind, tag=None):
    return [e for e in page.iter(tag or SVG + "path") if e.get("data-content-kind") == kind]


def drawing(rel_id, cx, cy, anchor=None, descr="pic"):
    """An inline picture, or an anchored one with anchor = (relative_h, x_emu, relative_v, y_emu)."""
    graphic = (f'<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="{rel_id}"/></pic:blipFill>'
               '</pic:pic></a:graphicData></a:graphic>')
    if anchor is None:
        inner = f'<wp:inline><wp:extent cx="{cx}" cy="{cy}"/><wp:docPr id="1" descr="{descr}"/>{graphic}</wp:inline>'
    else:
        h, x, v, y = anchor
        inner = (f'<wp:anchor><wp:positionH relativeFrom="{h}"><wp:posOffset>{x}</wp:posOffset></wp:positionH>'
                 f'<wp:positionV relativeFrom="{v}"><wp:posOffset>{y}</wp:posOffset></wp:positionV>'
                 f'<wp:extent cx="{cx}" cy="{cy}"/><wp:docPr id="2" name="{descr}"/>{graphic}</wp:anchor>')
    return f'<w:r><w:drawing>{inner}</w:drawing></w:r>'


# ---- runs, styles, lists ------------------------------------------------------------------


def test_runs_keep_bold_italic_size_and_colour(tmp_path):
    body = ('<w:p><w:r><w:rPr><w:b/><w:sz w:val="28"/></w:rPr><w:t>Bold</w:t></w:r>'
            '<w:r><w:rPr><w:i/><w:color w:val="1f4e79"/></w:rPr><w:t xml:space="preserve"> italic &amp; blue</w:t></w:r>'
            '<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:t>2</w:t></w:r></w:p>')
    report, pages = convert(tmp_path, package(body))
    assert report["page_count"] == 1 and report["source_format"] == "docx"
    (node_id, x, y, content, node), = texts(pages[0])
    assert node_id == "docx-text-1" and content == "Bold italic & blue2"
    assert (x, y) == (72, pytest.approx(72 + 14 * TNR_ASCENT))  # margin 72, baseline at the face's ascent
    spans = list(node.iter(SVG + "tspan"))
    assert (spans[0].get("font-weight"), spans[0].get("font-size")) == ("700", "14")
    assert (spans[1].get("font-style"), spans[1].get("fill")) == ("italic", "#1F4E79")
    assert spans[2].get("font-size") == "8.25" and spans[2].get("baseline-shift") == "3.85"
    assert pages[0].get("data-source-format") == "docx"
    assert "deterministic layout" in pages[0].find(SVG + "desc").text


STYLES = part("w:styles", (
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/><w:sz w:val="24"/></w:rPr>'
    '</w:rPrDefault></w:docDefaults>'
    '<w:style w:styleId="Base"><w:rPr><w:b/><w:sz w:val="40"/><w:color w:val="2E74B5"/></w:rPr></w:style>'
    '<w:style w:styleId="Heading1"><w:basedOn w:val="Base"/><w:pPr><w:jc w:val="center"/>'
    '<w:spacing w:before="240" w:after="120"/></w:pPr><w:rPr><w:rFonts w:ascii="Cambria"/></w:rPr></w:style>'
    '<w:style w:styleId="Heading2"><w:basedOn w:val="Heading1"/><w:rPr><w:sz w:val="32"/></w:rPr></w:style>'
    '<w:style w:styleId="Loop"><w:basedOn w:val="Loop"/><w:rPr><w:i/></w:rPr></w:style>'))


def test_heading_styles_follow_based_on_chains(tmp_path):
    body = (para("Title", ppr='<w:pStyle w:val="Heading1"/>') + para("Sub", ppr='<w:pStyle w:val="Heading2"/>')
            + para("Body") + para("Self", ppr='<w:pStyle w:val="Loop"/>'))
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": STYLES}))
    nodes = texts(pages[0])
    assert [t[3] for t in nodes] == ["Title", "Sub", "Body", "Self"]
    title, sub, body_line, loop = (list(t[4].iter(SVG + "tspan"))[0] for t in nodes)
    assert (title.get("font-size"), title.get("font-weight"), title.get("fill")) == ("20", "700", "#2E74B5")
    # Every font list ends in the generic family of its font's kind.
    assert title.get("font-family") == "Cambria, Caladea, serif"
    assert nodes[0][4].get("text-anchor") == "middle" and nodes[0][1] == 306
    assert nodes[0][2] == pytest.approx(72 + 12 + 0.9 * 20)  # space before 12, then Cambria's ascent at 20 points
    assert (sub.get("font-size"), sub.get("font-weight"), sub.get("font-family")) == ("16", "700", "Cambria, Caladea, serif")
    # Document defaults: 12 points from rPrDefault, the built-in theme's minor font (Calibri).
    assert body_line.get("font-size") == "12" and body_line.get("font-family").startswith("Calibri")
    assert loop.get("font-style") == "italic"


NUMBERING = part("w:numbering", (
    '<w:abstractNum w:abstractNumId="0">'
    '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>'
    '<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>'
    '<w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%1.%2)"/></w:lvl>'
    '<w:lvl w:ilvl="2"><w:start w:val="4"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%3"/></w:lvl>'
    '</w:abstractNum>'
    '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>'
    '<w:lvlText w:val="\u2022"/></w:lvl></w:abstractNum>'
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
    '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'))


def item(text, num, level):
    return para(text, ppr=f'<w:numPr><w:ilvl w:val="{level}"/><w:numId w:val="{num}"/></w:numPr>')


def test_numbered_and_bulleted_lists_over_levels(tmp_path):
    body = (item("one", 1, 0) + item("sub a", 1, 1) + item("sub b", 1, 1) + item("deep", 1, 2)
            + item("two", 1, 0) + item("sub again", 1, 1) + item("dot", 2, 0) + item("none", 0, 0))
    _, pages = convert(tmp_path, package(body, {"word/numbering.xml": NUMBERING}))
    lines = texts(pages[0])
    # A label is followed by a tab: its text starts at the next stop.
    assert [t[3] for t in lines] == ["1.", "one", "1.a)", "sub a", "1.b)", "sub b", "IV", "deep", "2.", "two",
                                     "2.a)", "sub again", "\u2022", "dot", "none"]
    # Level 0 takes the level's indent (36) and the hanging indent as a negative first line (-18);
    # the indent is where its tab goes.
    assert lines[0][1] == 72 + 36 - 18 and lines[1][1] == 72 + 36


# ---- tables -------------------------------------------------------------------------------


def cell(text, props=""):
    return f'<w:tc><w:tcPr>{props}</w:tcPr>{para(text)}</w:tc>'


def test_table_with_merged_cells_borders_and_shading(tmp_path):
    table = ('<w:tbl><w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="3000"/><w:gridCol w:w="1000"/></w:tblGrid>'
             '<w:tr>' + cell("wide", '<w:gridSpan w:val="2"/><w:shd w:val="clear" w:fill="D9E2F3"/>')
             + cell("right") + '</w:tr>'
             '<w:tr>' + cell("a") + cell("b") + cell("c") + '</w:tr></w:tbl>')
    _, pages = convert(tmp_path, package(table + para("after")))
    cells = by_kind(pages[0], "table-cell")
    assert [c.get("data-source-id") for c in cells] == ["R1C1", "R1C3", "R2C1", "R2C2", "R2C3"]
    # The grid's own widths (50, 150, 50); the first cell spans two columns, its text at the
    # margin and its edge the cell margin (5.4) left of it. A row is one line tall.
    assert cells[0].get("d") == f"M 66.6 72 H 266.6 V {72 + 11 * TNR_LINE:.4f} H 66.6 Z"
    assert cells[0].get("fill") == "#D9E2F3" and cells[1].get("fill") == "none"
    # A table that names no borders has none.
    assert all(c.get("stroke") == "none" for c in cells) and not by_kind(pages[0], "table-cell-border")
    cell_text = [t for t in texts(pages[0]) if t[4].get("data-content-kind") == "table-text"]
    assert [t[3] for t in cell_text] == ["wide", "right", "a", "b", "c"]
    after = [t for t in texts(pages[0]) if t[3] == "after"][0]
    assert after[2] == pytest.approx(72 + 2 * 11 * TNR_LINE + 11 * TNR_ASCENT)  # two rows of one line, then the line


def test_nested_table_is_flattened_into_its_cell_and_the_outer_table_kept(tmp_path):
    inner = '<w:tbl><w:tr>' + cell("inner one") + cell("inner two") + '</w:tr></w:tbl>'
    outer = ('<w:tbl><w:tr><w:tc>' + para("outer first") + inner + para("outer rest") + '</w:tc>'
             + cell("beside") + '</w:tr><w:tr>' + cell("second row") + '</w:tr></w:tbl>')
    report, pages = convert(tmp_path, package(outer))
    cells = by_kind(pages[0], "table-cell")
    assert [c.get("data-source-id") for c in cells] == ["R1C1", "R1C2", "R2C1"]
    assert text_of(pages) == "outer first inner one inner two outer rest beside second row"
    assert "DOCX nested table was flattened into its cell" in report["warnings"]


def test_row_that_does_not_fit_moves_whole_to_the_next_page(tmp_path):
    rows = "".join('<w:tr>' + cell(f"row {i}") + '</w:tr>' for i in range(60))
    _, pages = convert(tmp_path, package(f'<w:tbl>{rows}</w:tbl>'))
    assert len(pages) == 2
    # 648 points of body hold 51 rows of one line.
    assert len(by_kind(pages[0], "table-cell")) == int(648 // (11 * TNR_LINE)) == 51
    assert by_kind(pages[1], "table-cell")[0].get("d").startswith("M 66.6 72 ")


# ---- sections, headers, footers -----------------------------------------------------------


def sect(props="", refs=""):
    return f'<w:sectPr>{refs}{props}</w:sectPr>'


def test_section_breaks_change_orientation_and_size(tmp_path):
    portrait = '<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/>'
    landscape = ('<w:pgSz w:w="12240" w:h="15840" w:orient="landscape"/>'
                 '<w:pgMar w:top="720" w:right="720" w:bottom="720" w:left="720"/>')
    body = (para("portrait text") + f'<w:p><w:pPr>{sect(portrait)}</w:pPr></w:p>'
            + para("landscape text") + sect(landscape))
    report, pages = convert(tmp_path, package(body))
    assert [(p["width_points"], p["height_points"]) for p in report["pages"]] == [(612, 792), (792, 612)]
    assert texts(pages[1])[0][1:4] == (36, pytest.approx(36 + 11 * TNR_ASCENT), "landscape text")
    assert "section page" in pages[1].find(SVG + "desc").text


HEADER_PAGE = part("w:hdr", '<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">Page </w:t></w:r>'
                   '<w:fldSimple w:instr=" PAGE "><w:r><w:t>9</w:t></w:r></w:fldSimple></w:p>')
HEADER_FIRST = part("w:hdr", para("First page header"))
FOOTER = part("w:ftr", '<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:fldChar w:fldCharType="begin"/></w:r>'
              '<w:r><w:instrText xml:space="preserve"> PAGE \\* MERGEFORMAT </w:instrText></w:r>'
              '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>99</w:t></w:r>'
              '<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve"> of many</w:t></w:r></w:p>')


def test_headers_and_footers_with_page_numbers(tmp_path):
    refs = ('<w:headerReference w:type="default" r:id="rH"/><w:headerReference w:type="first" r:id="rF"/>'
            '<w:footerReference w:type="default" r:id="rB"/><w:headerReference w:type="even" r:id="rGone"/>'
            '<w:titlePg/>')
    body = para("one") + '<w:p><w:r><w:br w:type="page"/></w:r></w:p>' + para("two") + para(
        "three", ppr="<w:pageBreakBefore/>") + sect(refs=refs)
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml"), ("rF", "header2.xml"),
                                                  ("rB", "footer1.xml"), ("rGone", "http://x/h.xml", "External")),
             "word/header1.xml": HEADER_PAGE, "word/header2.xml": HEADER_FIRST, "word/footer1.xml": FOOTER}
    report, pages = convert(tmp_path, package(body, parts))
    assert len(pages) == 3
    def story(page, kind):
        return [(t[1], t[2], t[3]) for t in texts(page) if t[4].get("data-content-kind") == kind]
    # The header starts at the header distance (36 points when the margins name none).
    header_y = pytest.approx(36 + 11 * TNR_ASCENT)
    assert story(pages[0], "header") == [(72, header_y, "First page header")]
    # Page 2 is even, and its even header is an external relationship: nothing is drawn.
    assert story(pages[1], "header") == []
    assert story(pages[2], "header") == [(306, header_y, "Page 3")]
    assert [s[2] for p in pages for s in story(p, "footer")] == ["1 of many", "2 of many", "3 of many"]
    # The footer ends at the footer distance above the page bottom.
    assert story(pages[0], "footer")[0][:2] == (540, pytest.approx(792 - 36 - 11 * TNR_LINE + 11 * TNR_ASCENT))
    assert texts(pages[0])[0][0].startswith("docx-header-1-")
    assert "header relationship rGone is missing" in report["warnings"]


def test_header_part_that_is_not_xml_fails_the_conversion(tmp_path):
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml")), "word/header1.xml": "<w:hdr><w:p>"
             "</w:hdr>"}
    with pytest.raises(RuntimeError, match="XML error"):
        convert(tmp_path, package(para("x") + sect(refs='<w:headerReference r:id="rH"/>'), parts))


# ---- notes ----------------------------------------------------------------------------------


FOOTNOTES = part("w:footnotes", (
    '<w:footnote w:id="-1"><w:p><w:r><w:t>separator</w:t></w:r></w:p></w:footnote>'
    '<w:footnote w:id="1"><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>First &lt;note&gt;</w:t></w:r></w:p></w:footnote>'
    '<w:footnote w:id="2"><w:p><w:r><w:rPr><w:sz w:val="40"/></w:rPr><w:t>Big</w:t><w:br/>'
    '<w:t>two lines</w:t></w:r></w:p></w:footnote>'))
ENDNOTES = part("w:endnotes", '<w:endnote w:id="1"><w:p><w:r><w:t>An endnote</w:t></w:r></w:p></w:endnote>')
COMMENTS = part("w:comments", '<w:comment w:id="0"><w:p><w:r><w:t>A comment</w:t></w:r></w:p></w:comment>')


def test_footnotes_and_endnotes_at_the_foot_of_their_page_and_comments_left_out(tmp_path):
    body = ('<w:p><w:r><w:t>Text</w:t><w:footnoteReference w:id="1"/></w:r>'
            '<w:r><w:t xml:space="preserve"> more</w:t><w:footnoteReference w:id="2"/><w:endnoteReference w:id="1"/>'
            '<w:commentReference w:id="0"/><w:endnoteReference w:id="7"/><w:footnoteReference w:id="1"/></w:r></w:p>')
    parts = {"word/footnotes.xml": FOOTNOTES, "word/endnotes.xml": ENDNOTES, "word/comments.xml": COMMENTS}
    report, pages = convert(tmp_path, package(body, parts))
    page = pages[0]
    body_line = texts(page)[0]
    # Footnotes are numbered 1, 2 and endnotes i, ii in the order of their first reference;
    # a comment leaves no mark; the missing endnote draws no note.
    assert body_line[3] == "Text1 more2iii1"
    marks = list(body_line[4].iter(SVG + "tspan"))[1]
    assert (marks.text, marks.get("font-size"), marks.get("baseline-shift")) == ("1", "8.25", "3.85")
    separator, = by_kind(page, "note-separator")
    notes = [t for t in texts(page) if t[4].get("data-semantic-role") == "note"]
    assert [t[3] for t in notes] == ["1 First <note>", "2 Big", "two lines", "i An endnote"]
    assert [t[4].get("data-content-kind") for t in notes] == ["footnote"] * 3 + ["endnote"]
    assert notes[0][0].startswith("docx-note-1-")
    assert "DOCX comments were left out of the pages" in report["warnings"]
    # Notes area: 8 + 4 lines of 10.5 above the bottom margin.
    y0 = 792 - 72 - (8 + 4 * 10.5)
    assert separator.get("d") == f"M 72 {y0:g} H 144"
    assert notes[0][2] == pytest.approx(y0 + 8 + 9)
    assert all(float(s.get("font-size")) <= 9 for t in notes for s in t[4].iter(SVG + "tspan") if s.text != "1 ")
    assert "DOCX endnote 7 is referenced but missing" in report["warnings"]
    assert "separator" not in text_of(pages)


# ---- pictures and text boxes --------------------------------------------------------------


def test_inline_and_floating_pictures(tmp_path):
    body = ('<w:p>' + drawing("rImg", 914400, 457200) + '</w:p>'
            + '<w:p>' + drawing("rImg", 635000, 635000, anchor=("page", 1270000, "paragraph", 127000), descr="float")
            + '<w:r><w:t>caption</w:t></w:r></w:p>'
            + '<w:p>' + drawing("rOut", 100, 100) + '</w:p>')
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/image1.jpg"), ("rOut", "http://x/y.png", "External")),
             "word/media/image1.jpg": png()}
    report, pages = convert(tmp_path, package(body, parts))
    images = list(pages[0].iter(SVG + "image"))
    assert [i.get("data-content-kind") for i in images] == ["image", "floating-image"]
    inline, floating = images
    assert inline.get("href", inline.get("{http://www.w3.org/1999/xlink}href")).startswith("data:image/png;base64,iVBOR")
    assert [float(inline.get(k)) for k in ("x", "y", "width", "height")] == [72, 72, 72, 36]
    # The anchored picture sits at x 100 from the page edge and 10 below the paragraph top.
    paragraph_top = 72 + 36 + 4
    assert [float(floating.get(k)) for k in ("x", "y", "width", "height")] == [100, paragraph_top + 10, 50, 50]
    caption = [t for t in texts(pages[0]) if t[3] == "caption"][0]
    assert caption[2] == pytest.approx(paragraph_top + 11 * TNR_ASCENT)  # the floating picture takes no room
    assert "image relationship rOut is missing" in report["warnings"]


TEXT_BOX = ('<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor>'
            '<wp:positionH relativeFrom="margin"><wp:posOffset>254000</wp:posOffset></wp:positionH>'
            '<wp:positionV relativeFrom="page"><wp:posOffset>1270000</wp:posOffset></wp:positionV>'
            '<wp:extent cx="2540000" cy="635000"/><wp:docPr id="3" name="Box"/>'
            '<a:graphic><a:graphicData><wps:wsp><wps:spPr><a:solidFill><a:srgbClr w:val="FFF2CC"/></a:solidFill>'
            '<a:ln w="12700"><a:srgbClr w:val="C00000"/></a:ln></wps:spPr>'
            '<wps:txbx><w:txbxContent>' + para("Boxed words") + '<w:p><w:pPr><w:jc w:val="center"/></w:pPr>'
            '<w:r><w:t>centred</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>'
            '</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
            '<mc:Fallback><w:pict><v:shape style="width:200pt;height:50pt"><v:textbox><w:txbxContent>'
            + para("Fallback copy") + '</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>'
            '</mc:AlternateContent></w:r><w:r><w:t>Body beside</w:t></w:r></w:p>')


def test_text_box_drawn_with_its_text_and_the_fallback_hidden(tmp_path):
    _, pages = convert(tmp_path, package(TEXT_BOX))
    page = pages[0]
    rect, = by_kind(page, "floating-text-box")
    assert rect.get("d") == "M 92 100 H 292 V 150 H 92 Z"
    assert (rect.get("fill"), rect.get("stroke"), rect.get("stroke-width")) == ("#FFF2CC", "#C00000", "1")
    box_text = [t for t in texts(page) if t[4].get("data-content-kind") == "text-box-text"]
    # The text inset 7.2 and 3.6 from the box's edges.
    first = pytest.approx(100 + 3.6 + 11 * TNR_ASCENT)
    second = pytest.approx(100 + 3.6 + 11 * TNR_LINE + 11 * TNR_ASCENT)
    assert [(t[1], t[2], t[3]) for t in box_text] == [(pytest.approx(99.2), first, "Boxed words"),
                                                      (192, second, "centred")]
    clipped = {e.get("id") for g in page.iter(SVG + "g") if g.get("clip-path") for e in g.iter(SVG + "text")}
    assert {t[0] for t in box_text} <= clipped
    assert "Fallback copy" not in text_of(pages)
    assert [t[3] for t in texts(page) if t[4].get("data-content-kind") == "text"] == ["Body beside"]


def test_vml_text_box_keeps_its_size_and_text(tmp_path):
    body = ('<w:p><w:r><w:pict><v:shape style="position:absolute;margin-left:10pt;margin-top:20pt;width:2in;'
            'height:1cm" fillcolor="#dddddd" stroked="f"><v:textbox><w:txbxContent>' + para("vml words")
            + '</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    rect, = by_kind(pages[0], "floating-text-box")
    assert rect.get("d") == "M 82 92 H 226 V 120.3465 H 82 Z"
    assert rect.get("fill") == "#DDDDDD" and rect.get("stroke") == "none"
    assert "vml words" in text_of(pages)


def test_nested_text_box_and_unclosed_records_keep_their_text(tmp_path):
    nested = ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1270000" cy="1270000"/><wps:wsp><wps:txbx><w:txbxContent>'
              + para("outer before") + '<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>' + para("inner words")
              + '</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>' + para("outer after")
              + '</w:txbxContent></wps:txbx></wps:wsp></wp:inline></w:drawing></w:r></w:p>')
    _, pages = convert(tmp_path, package(nested))
    words = text_of(pages)
    assert all(w in words for w in ("outer before", "inner words", "outer after"))
    # A part cut short keeps the text read so far.
    cut = package(document_xml='<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>kept text</w:t></w:r>')
    (tmp_path / "cut").mkdir()
    _, pages = convert(tmp_path / "cut", cut)
    assert text_of(pages) == "kept text"


# ---- pagination, budgets ------------------------------------------------------------------


def test_long_document_paginates_and_the_page_limit_is_enforced(tmp_path):
    body = "".join(para(f"Paragraph {i} " + "words " * 30) for i in range(120))
    report, pages = convert(tmp_path, package(body))
    assert report["page_count"] > 3
    assert [p["number"] for p in report["pages"]] == list(range(1, report["page_count"] + 1))
    first_words = [texts(p)[0][2] for p in pages]
    assert all(y == pytest.approx(72 + 11 * TNR_ASCENT) for y in first_words)
    (tmp_path / "limit").mkdir()
    with pytest.raises(ValueError, match="DOCX pagination exceeds 2 pages"):
        convert(tmp_path / "limit", package(body), max_pages=2)
    # The pages finished before the limit are removed with the failure.
    assert os.listdir(tmp_path / "limit" / "out") == []


def test_content_taller_than_a_page_is_not_preceded_by_a_blank_page(tmp_path):
    body = ('<w:p>' + drawing("rImg", 914400, 914400 * 20) + '</w:p>' + para("after the tall picture"))
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/a.png")), "word/media/a.png": png()}
    report, pages = convert(tmp_path, package(body, parts))
    assert report["page_count"] == 2
    assert len(list(pages[0].iter(SVG + "image"))) == 1
    assert texts(pages[1])[0][3] == "after the tall picture"


def test_one_large_picture_referenced_many_times_stays_under_the_budget(tmp_path):
    big = b"\x89PNG\r\n\x1a\n" + os.urandom(5 << 20)
    body = "".join('<w:p>' + drawing("rImg", 12700, 12700) + '</w:p>' for _ in range(4))
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/big.png")), "word/media/big.png": big}
    report, pages = convert(tmp_path, package(body, parts))
    assert len(list(pages[0].iter(SVG + "image"))) == 2
    placeholders = by_kind(pages[0], "image-placeholder")
    assert len(placeholders) == 2
    assert "DOCX picture data beyond the embedding budget was drawn as a placeholder" in report["warnings"]
    assert report["pages"][0]["estimated_ir_bytes"] < 16 << 20


# ---- fields, math, AlternateContent ---------------------------------------------------------


def test_fields_breaks_and_linear_math(tmp_path):
    body = ('<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>HYPERLINK "x"</w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>link text</w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r><w:fldSimple w:instr="DATE"><w:r><w:t>kept date</w:t></w:r>'
            '</w:fldSimple><w:r><w:t>line</w:t><w:br/><w:t>break</w:t><w:tab/><w:t>tab</w:t></w:r>'
            '<w:del><w:r><w:delText>deleted</w:delText></w:r></w:del></w:p>'
            '<w:p><m:oMathPara><m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r>'
            '</m:den></m:f><m:nary><m:e><m:r><m:t>x</m:t></m:r></m:e></m:nary></m:oMath></m:oMathPara></w:p>')
    report, pages = convert(tmp_path, package(body))
    # The tab places the text after it at the next default stop, half an inch on.
    assert [t[3] for t in texts(pages[0])] == ["link textkept dateline", "break", "tab", "(a)/(b)x"]
    assert texts(pages[0])[2][1] == 72 + 36
    assert "DOCX OMML element nary is rendered as linear text" in report["warnings"]


# ---- errors ---------------------------------------------------------------------------------


@pytest.mark.parametrize("data, error, message", [
    (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\x00" * 600, ValueError,
     "encrypted or legacy binary Office documents are unsupported; access controls are not bypassed"),
    (package(para("x"))[:-30], RuntimeError, "ZIP error"),
    (package(parts={"word/styles.xml": "<broken"}), ValueError, "DOCX is missing word/document.xml"),
    (package(document_xml="<w:document><w:body></w:bod></w:document>"), RuntimeError, "XML error"),
    (package(para("x"), {"word/styles.xml": "<w:styles><w:style></w:styles>"}), RuntimeError, "XML error"),
    (package(document_xml="<d><t>\xff</t></d>".encode("latin-1")), ValueError, "invalid DOCX text: "),
    (package(document_xml='<d xmlns:w="w"><w:t>&bogus;</w:t></d>'), ValueError,
     "invalid XML reference in DOCX text"),
], ids=["legacy-binary", "cut-zip", "no-document", "broken-document", "broken-styles", "bad-text",
        "bad-reference"])
def test_bad_packages_give_their_messages_and_leave_nothing_behind(tmp_path, data, error, message):
    source = tmp_path / "bad.docx"
    source.write_bytes(data)
    out = tmp_path / "out"
    with pytest.raises(error, match=message):
        _native._convert_json(str(source), str(out))
    assert not out.exists() or sorted(os.listdir(out)) == []


@pytest.mark.parametrize("parts, budget, message", [
    ({"word/styles.xml": STYLES}, 10, "styles.xml event limit exceeded"),
    ({"word/numbering.xml": NUMBERING}, 10, "DOCX numbering.xml event limit exceeded"),
    ({"word/footnotes.xml": FOOTNOTES}, 10, "DOCX footnotes.xml event limit exceeded"),
    ({}, 5, "document.xml exceeds 5 XML events"),
])
def test_event_budgets_per_part(tmp_path, parts, budget, message):
    source = tmp_path / "budget.docx"
    source.write_bytes(package(para("one two three") * 3, parts))
    with pytest.raises(ValueError, match=message):
        _native._convert_json(str(source), str(tmp_path / "out"), max_xml_events=budget)


def test_package_with_only_the_document_part_converts(tmp_path):
    report, pages = convert(tmp_path, package(para("alone"), with_types=False))
    assert text_of(pages) == "alone" and report["warnings"] == []


# ---- golden pages -----------------------------------------------------------------------------


def golden_report():
    """Two pages of a small report: styled headings, a numbered list, a shaded table with a
    merged cell, a footnote, and a header and footer with the page number."""
    header = part("w:hdr", '<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t xml:space="preserve">Report, page </w:t>'
                  '</w:r><w:fldSimple w:instr="PAGE"/></w:p>')
    footer = part("w:ftr", '<w:tbl><w:tblGrid><w:gridCol w:w="4680"/><w:gridCol w:w="4680"/></w:tblGrid><w:tr>'
                  + cell("Confidential") + cell("Draft") + '</w:tr></w:tbl>')
    notes = part("w:footnotes", '<w:footnote w:id="1"><w:p><w:r><w:t>Measured in spring.</w:t></w:r></w:p></w:footnote>')
    table = ('<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>'
             '<w:tr>' + cell("Region", '<w:shd w:fill="DDEBF7"/>') + cell("Total", '<w:gridSpan w:val="2"/>'
                                                                          '<w:shd w:fill="DDEBF7"/>') + '</w:tr>'
             '<w:tr>' + cell("North") + cell("12") + cell("40%") + '</w:tr></w:tbl>')
    body = (para("Quarterly figures", ppr='<w:pStyle w:val="Heading1"/>')
            + '<w:p><w:r><w:t>The figures below</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r>'
              '<w:r><w:t xml:space="preserve"> cover three regions.</w:t></w:r></w:p>'
            + item("North grew", 1, 0) + item("mostly in spring", 1, 1) + item("South held", 1, 0)
            + table + para("Outlook", ppr='<w:pStyle w:val="Heading2"/><w:pageBreakBefore/>')
            + para("Next quarter is expected to be steady. " * 6, ppr='<w:jc w:val="center"/>')
            + sect(refs='<w:headerReference r:id="rH"/><w:footerReference r:id="rF"/>'))
    return package(body, {"word/styles.xml": STYLES, "word/numbering.xml": NUMBERING, "word/footnotes.xml": notes,
                          "word/_rels/document.xml.rels": rels(("rH", "header1.xml"), ("rF", "footer1.xml")),
                          "word/header1.xml": header, "word/footer1.xml": footer})


def golden_objects():
    """An inline picture, an anchored picture and an anchored text box over running text."""
    body = ('<w:p>' + drawing("rImg", 1270000, 635000) + '</w:p>'
            + '<w:p>' + drawing("rImg", 254000, 254000, anchor=("page", 6350000, "paragraph", 0), descr="badge")
            + '<w:r><w:t>Running text beside a floating badge.</w:t></w:r></w:p>' + TEXT_BOX)
    return package(body, {"word/_rels/document.xml.rels": rels(("rImg", "media/image1.png")),
                          "word/media/image1.png": png()})


@pytest.mark.parametrize("case, build", [("report", golden_report), ("objects", golden_objects)])
def test_golden_pages(tmp_path, case, build, update_golden):
    family = GOLDEN / "docx"
    family.mkdir(exist_ok=True)
    source = tmp_path / f"{case}.docx"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)


# ---- hostile inputs -----------------------------------------------------------------------------


def test_many_note_references_and_warnings_stay_bounded(tmp_path):
    refs = "".join(f'<w:footnoteReference w:id="{i}"/>' for i in range(30000))
    report, pages = convert(tmp_path, package(f'<w:p><w:r><w:t>x</w:t>{refs}</w:r></w:p>'))
    # Every reference is missing: the distinct warnings stop at the cap with one notice.
    assert len(report["warnings"]) == 1001
    assert report["warnings"][-1] == "further DOCX warnings were left out"
    assert report["warnings"][0] == "DOCX footnote 0 is referenced but missing"


def test_huge_grid_spans_and_non_finite_lengths_are_bounded(tmp_path):
    table = ('<w:tbl><w:tr>' + cell("a", '<w:gridSpan w:val="9223372036854775807"/>')
             + "".join(cell(f"c{i}") for i in range(3)) + '</w:tr></w:tbl>')
    body = (table + para("spaced", ppr='<w:spacing w:before="nan" w:after="inf"/><w:ind w:left="inf"/>')
            + '<w:p>' + drawing("rImg", "nan", "1e999") + '</w:p>' + para("end"))
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/a.png")), "word/media/a.png": png()}
    report, pages = convert(tmp_path, package(body, parts))
    assert "DOCX table columns beyond 1024 were not drawn" in report["warnings"]
    assert len(by_kind(pages[0], "table-cell")) == 1
    lines = {t[3]: t for t in texts(pages[0])}
    assert lines["spaced"][1] == 72
    assert lines["spaced"][2] == pytest.approx(72 + 11 * TNR_LINE + 11 * TNR_ASCENT)
    image, = pages[0].iter(SVG + "image")
    assert [float(image.get(k)) for k in ("width", "height")] == [1, 1]
    # The line, the 1-point picture (+4), a line; the spacing that is not finite is none.
    assert lines["end"][2] == pytest.approx(lines["spaced"][2] + 11 * TNR_LINE + 1 + 4)
