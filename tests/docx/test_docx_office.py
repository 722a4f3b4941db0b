"""Word documents as their readers see them: vertical merges, table styles and cell
alignment; symbol-font bullets; positional tabs, tab stops and highlight; text boxes in
headers and footers; lengths with units; endnote numbering; charts."""

import pytest

from docx_builder import package, para, part, rels
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from test_docx import SVG, TNR_ASCENT, TNR_LINE, by_kind, convert, texts
from test_docx_sections_fields import golden_office_faces, golden_two_columns


def by_text(page):
    return {t[3]: t for t in texts(page)}


def rect_of(path):
    """(x, y, x2, y2) of an "M x y H x2 V y2 H x Z" path."""
    parts = path.get("d").split()
    return float(parts[1]), float(parts[2]), float(parts[4]), float(parts[6])


def sect(props):
    return f'<w:sectPr>{props}</w:sectPr>'


def numbering(*levels):
    """One abstract list per (numFmt, lvlText, font) with numbering instance i + 1."""
    abstract = "".join(f'<w:abstractNum w:abstractNumId="{i}"><w:lvl w:ilvl="0"><w:numFmt w:val="{fmt}"/>'
                       f'<w:lvlText w:val="{text}"/><w:rPr><w:rFonts w:ascii="{font}" w:hAnsi="{font}"/></w:rPr>'
                       '</w:lvl></w:abstractNum>' for i, (fmt, text, font) in enumerate(levels))
    nums = "".join(f'<w:num w:numId="{i + 1}"><w:abstractNumId w:val="{i}"/></w:num>' for i in range(len(levels)))
    return part("w:numbering", abstract + nums)


def item(text, num):
    return para(text, ppr=f'<w:numPr><w:ilvl w:val="0"/><w:numId w:val="{num}"/></w:numPr>')


# ---- lengths with units --------------------------------------------------------------------


@pytest.mark.parametrize("size, margin, width, height, left", [
    ('w:w="595.30pt" w:h="841.90pt"', 'w:top="72pt" w:right="72pt" w:bottom="72pt" w:left="72pt"', 595.3, 841.9, 72),
    ('w:w="8.5in" w:h="11in"', 'w:top="1in" w:right="1in" w:bottom="1in" w:left="0.5in"', 612, 792, 36),
    ('w:w="21cm" w:h="29.7cm"', 'w:top="2cm" w:right="2cm" w:bottom="2cm" w:left="2.54cm"', 595.28, 841.89, 72),
    ('w:w="210mm" w:h="297mm"', 'w:top="20mm" w:right="20mm" w:bottom="20mm" w:left="25.4mm"', 595.28, 841.89, 72),
    ('w:w="51pc" w:h="66pi"', 'w:top="6pc" w:right="6pc" w:bottom="6pi" w:left="3pi"', 612, 792, 36),
    ('w:w="11906" w:h="16838"', 'w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"', 595.3, 841.9, 72),
])
def test_page_size_and_margins_accept_units(tmp_path, size, margin, width, height, left):
    body = para("text") + sect(f'<w:pgSz {size}/><w:pgMar {margin}/>')
    _, pages = convert(tmp_path, package(body))
    assert float(pages[0].get("width").removesuffix("pt")) == pytest.approx(width, abs=0.01)
    assert float(pages[0].get("height").removesuffix("pt")) == pytest.approx(height, abs=0.01)
    assert by_text(pages[0])["text"][1] == pytest.approx(left, abs=0.01)


def test_indents_spacing_and_grid_widths_accept_units(tmp_path):
    table = ('<w:tbl><w:tblGrid><w:gridCol w:w="1in"/><w:gridCol w:w="3in"/></w:tblGrid><w:tr>'
             '<w:tc>' + para("a", rpr='<w:sz w:val="14pt"/>') + '</w:tc><w:tc>' + para("b", rpr='<w:sz w:val="18"/>')
             + '</w:tc></w:tr></w:tbl>')
    body = (para("indented", ppr='<w:ind w:left="0.5in"/><w:spacing w:before="12pt" w:after="0pt"/>') + table)
    _, pages = convert(tmp_path, package(body))
    lines = by_text(pages[0])
    assert lines["indented"][1] == pytest.approx(72 + 36)
    assert lines["indented"][2] == pytest.approx(72 + 12 + 11 * TNR_ASCENT)
    cells = [rect_of(p) for p in by_kind(pages[0], "table-cell")]
    # Font sizes in half-points or with a unit.
    sizes = {t[3]: t[4].find(SVG + "tspan").get("font-size") for t in texts(pages[0])}
    assert sizes["a"] == "14" and sizes["b"] == "9"
    # The grid's own widths: one inch and three.
    assert [round(c[2] - c[0], 2) for c in cells] == [72, 216]


# ---- symbol fonts ----------------------------------------------------------------------------


@pytest.mark.parametrize("text, font, shown", [
    ("\uf0b7", "Symbol", "\u2022"),
    ("\uf0a7", "Wingdings", "\u25aa"),
    ("\uf0fc", "Wingdings", "\u2714"),
    ("\uf0d8", "Wingdings", "\u27a2"),
    ("\uf076", "Wingdings", "\u2756"),
    ("\uf06f", "Courier New", "\u03bf"),
    ("o", "Courier New", "o"),
    ("\u00b7", "Symbol", "\u2022"),
])
def test_symbol_font_bullets_show_their_unicode_characters(tmp_path, text, font, shown):
    body = item("point", 1)
    _, pages = convert(tmp_path, package(body, {"word/numbering.xml": numbering(("bullet", text, font))}))
    line, text = texts(pages[0])
    assert (line[3], text[3]) == (shown, "point")
    label = line[4].find(SVG + "tspan")
    assert "Symbol" not in label.get("font-family", "") and "Wingdings" not in label.get("font-family", "")


def test_symbol_runs_and_sym_characters_map_to_unicode(tmp_path):
    body = ('<w:p><w:r><w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/></w:rPr><w:t>abg</w:t></w:r>'
            '<w:r><w:t xml:space="preserve"> and \uf0b7 </w:t></w:r>'
            '<w:r><w:sym w:font="Wingdings" w:char="F0FC"/><w:sym w:font="Symbol" w:char="F0B3"/></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    assert texts(pages[0])[0][3] == "\u03b1\u03b2\u03b3 and \u2022 \u2714\u2265"


# ---- endnote numbering ---------------------------------------------------------------------

ENDNOTES = part("w:endnotes", '<w:endnote w:id="-1"><w:p/></w:endnote>'
                '<w:endnote w:id="2"><w:p><w:r><w:t>First end.</w:t></w:r></w:p></w:endnote>'
                '<w:endnote w:id="5"><w:p><w:r><w:t>Second end.</w:t></w:r></w:p></w:endnote>')


@pytest.mark.parametrize("settings, section, marks", [
    (None, "", ("i", "ii")),
    ('<w:endnotePr><w:numFmt w:val="decimal"/></w:endnotePr>', "", ("1", "2")),
    ('<w:endnotePr><w:numFmt w:val="decimal"/></w:endnotePr>',
     '<w:endnotePr><w:numFmt w:val="upperLetter"/></w:endnotePr>', ("A", "B")),
    (None, '<w:endnotePr><w:numFmt w:val="chicago"/></w:endnotePr>', ("*", "\u2020")),
])
def test_endnotes_are_numbered_in_lower_roman_unless_the_document_says_otherwise(tmp_path, settings, section, marks):
    body = ('<w:p><w:r><w:t>Alpha</w:t></w:r><w:r><w:endnoteReference w:id="2"/></w:r>'
            '<w:r><w:t xml:space="preserve"> beta</w:t></w:r><w:r><w:endnoteReference w:id="5"/></w:r>'
            '<w:r><w:t xml:space="preserve"> again</w:t></w:r><w:r><w:endnoteReference w:id="2"/></w:r></w:p>'
            + sect(section))
    parts = {"word/endnotes.xml": ENDNOTES}
    if settings is not None:
        parts["word/settings.xml"] = part("w:settings", settings)
    _, pages = convert(tmp_path, package(body, parts))
    lines = [t[3] for t in texts(pages[0])]
    first, second = marks
    assert lines[0] == f"Alpha{first} beta{second} again{first}"
    assert f"{first} First end." in lines and f"{second} Second end." in lines


def test_footnotes_keep_decimal_numbers_in_reference_order(tmp_path):
    notes = part("w:footnotes", '<w:footnote w:id="7"><w:p><w:r><w:t>Seven.</w:t></w:r></w:p></w:footnote>'
                 '<w:footnote w:id="3"><w:p><w:r><w:t>Three.</w:t></w:r></w:p></w:footnote>')
    body = ('<w:p><w:r><w:t>A</w:t></w:r><w:r><w:footnoteReference w:id="7"/></w:r>'
            '<w:r><w:t xml:space="preserve"> B</w:t></w:r><w:r><w:footnoteReference w:id="3"/></w:r></w:p>')
    _, pages = convert(tmp_path, package(body, {"word/footnotes.xml": notes}))
    lines = [t[3] for t in texts(pages[0])]
    assert lines[0] == "A1 B2" and "1 Seven." in lines and "2 Three." in lines


# ---- text boxes in headers and footers ----------------------------------------------------------


def drawing_paragraph(graphic, cx, cy, anchor=None, name="Shape"):
    """A paragraph holding one drawing of `graphic`, inline or, with anchor =
    (relative_h, x_emu, relative_v, y_emu), anchored."""
    if anchor is None:
        inner = f'<wp:inline><wp:extent cx="{cx}" cy="{cy}"/><wp:docPr id="4" name="{name}"/>{graphic}</wp:inline>'
    else:
        h, x, v, y = anchor
        inner = (f'<wp:anchor><wp:positionH relativeFrom="{h}"><wp:posOffset>{x}</wp:posOffset></wp:positionH>'
                 f'<wp:positionV relativeFrom="{v}"><wp:posOffset>{y}</wp:posOffset></wp:positionV>'
                 f'<wp:extent cx="{cx}" cy="{cy}"/><wp:docPr id="5" name="{name}"/>{graphic}</wp:anchor>')
    return f'<w:p><w:r><w:drawing>{inner}</w:drawing></w:r></w:p>'


def text_box(text, anchor):
    """A DrawingML text box of 100 x 20 points."""
    shape = ('<a:graphic><a:graphicData><wps:wsp><wps:spPr><a:solidFill><a:srgbClr w:val="FFF2CC"/></a:solidFill>'
             '</wps:spPr><wps:txbx><w:txbxContent>' + para(text) + '</w:txbxContent></wps:txbx></wps:wsp>'
             '</a:graphicData></a:graphic>')
    return drawing_paragraph(shape, 1270000, 254000, anchor)


def test_text_boxes_in_headers_and_footers_are_drawn_on_every_page(tmp_path):
    header = part("w:hdr", text_box("Boxed header", ("page", 4572000, "page", 127000)))
    footer = part("w:ftr", text_box("Boxed footer", None) + para("after the box"))
    body = (para("one") + para("two", ppr="<w:pageBreakBefore/>")
            + sect('<w:headerReference w:type="default" r:id="rH"/><w:footerReference w:type="default" r:id="rF"/>'))
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml"), ("rF", "footer1.xml")),
             "word/header1.xml": header, "word/footer1.xml": footer}
    report, pages = convert(tmp_path, package(body, parts))
    assert len(pages) == 2 and report["warnings"] == []
    for page in pages:
        boxes = [rect_of(p) for p in by_kind(page, "floating-text-box")]
        assert boxes[0] == pytest.approx((360, 10, 460, 30))
        # The footer's inline box starts at its paragraph, and the next paragraph follows it:
        # the two end at the footer distance.
        assert boxes[1][:2] == pytest.approx((72, 792 - 36 - 11 * TNR_LINE - 24))
        lines = by_text(page)
        assert lines["Boxed header"][1] == pytest.approx(360 + 7.2)  # the box's left inset
        assert lines["after the box"][2] > boxes[1][3]


# ---- charts ----------------------------------------------------------------------------------

C_NS = "http://schemas.openxmlformats.org/drawingml/2006/chart"


def chart_drawing(rel_id, cx, cy, anchor=None):
    graphic = (f'<a:graphic><a:graphicData uri="{C_NS}"><c:chart xmlns:c="{C_NS}" r:id="{rel_id}"/>'
               '</a:graphicData></a:graphic>')
    return drawing_paragraph(graphic, cx, cy, anchor, name="Chart")


def chart_nodes(page, prefix):
    return [e for e in page.iter() if (e.get("id") or "").startswith(prefix)]


def test_inline_and_anchored_charts_are_drawn_with_the_chart_renderer(tmp_path):
    from chart_builder import chart_xml, plot, series
    chart = chart_xml(plot("barChart", series("Sales", [3, 5, 2], categories=["a", "b", "c"]),
                           settings='<c:barDir val="col"/>'), title="Quarterly sales")
    body = (para("Before") + chart_drawing("rC", 3175000, 1905000)
            + chart_drawing("rC", 1270000, 1270000, anchor=("page", 5080000, "page", 6350000)) + para("After"))
    parts = {"word/_rels/document.xml.rels": rels(("rC", "charts/chart1.xml")), "word/charts/chart1.xml": chart}
    report, pages = convert(tmp_path, package(body, parts))
    page = pages[0]
    lines = by_text(page)
    assert "Quarterly sales" in lines and "a" in lines and "Sales" in lines
    ids = sorted({e.get("id").split("-")[2] for e in chart_nodes(page, "docx-chart-")})
    assert len(ids) == 2
    first, second = (chart_nodes(page, f"docx-chart-{n}") for n in ids)
    # The inline chart sits in the flow between the two paragraphs and pushes "After" down by
    # its 150 points; the anchored one is drawn in its box at (400, 500) from the page corner.
    before_y = lines["Before"][2]
    assert lines["After"][2] > before_y + 150
    title = next(t for t in texts(page) if t[3] == "Quarterly sales")
    assert before_y < title[2] < before_y + 150
    xs = [float(e.get("x")) for e in second if e.tag == SVG + "text"]
    assert xs and all(400 <= x <= 500 for x in xs)
    assert report["warnings"] == []


def test_missing_chart_part_is_a_warning(tmp_path):
    body = chart_drawing("rC", 1270000, 1270000) + para("text")
    report, pages = convert(tmp_path, package(body, {"word/_rels/document.xml.rels": rels(("rC", "charts/none.xml"))}))
    assert "chart part word/charts/none.xml is missing" in report["warnings"]
    assert by_text(pages[0])["text"]


# ---- tables: vertical merges, styles, alignment ---------------------------------------------------


def tc(text, props="", ppr="", rpr=""):
    return f'<w:tc><w:tcPr>{props}</w:tcPr>{para(text, ppr=ppr, rpr=rpr)}</w:tc>'


def table(rows, grid=(2000, 2000, 2000), tblpr=""):
    cols = "".join(f'<w:gridCol w:w="{w}"/>' for w in grid)
    return (f'<w:tbl><w:tblPr>{tblpr}</w:tblPr><w:tblGrid>{cols}</w:tblGrid>'
            + "".join(f"<w:tr>{''.join(r)}</w:tr>" for r in rows) + '</w:tbl>')


def cells(page):
    """{source id: (x, y, x2, y2, fill)} of the table cells."""
    return {p.get("data-source-id"): rect_of(p) + (p.get("fill"),) for p in by_kind(page, "table-cell")}


def test_vertical_merge_gives_one_cell_over_its_rows(tmp_path):
    rows = [[tc("Region", '<w:vMerge w:val="restart"/>'), tc("Q1"), tc("Q2")],
            [tc("", "<w:vMerge/>"), tc("10"), tc("12")],
            [tc("", '<w:vMerge w:val="continue"/>'), tc("11"), tc("13")],
            [tc("Total"), tc("21"), tc("25")]]
    _, pages = convert(tmp_path, package(table(rows)))
    found = cells(pages[0])
    assert "R2C1" not in found and "R3C1" not in found
    merged, q1, last_q1, total = found["R1C1"], found["R1C2"], found["R3C2"], found["R4C1"]
    assert merged[1] == q1[1] and merged[3] == last_q1[3] == total[1]
    assert len(by_kind(pages[0], "table-cell")) == 10


def test_merged_cell_text_taller_than_its_rows_grows_the_last_row(tmp_path):
    tall = "".join(f'<w:p><w:r><w:t>line {i}</w:t></w:r></w:p>' for i in range(6))
    rows = [[f'<w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>{tall}</w:tc>', tc("a")],
            [tc("", "<w:vMerge/>"), tc("b")], [tc("after"), tc("c")]]
    _, pages = convert(tmp_path, package(table(rows, grid=(3000, 3000))))
    found = cells(pages[0])
    # Six lines of 11-point text need six line heights; the two rows give them that.
    assert found["R1C1"][3] - found["R1C1"][1] == pytest.approx(6 * 11 * TNR_LINE)
    assert found["R2C2"][3] == found["R1C1"][3] == found["R3C1"][1]
    lines = by_text(pages[0])
    assert lines["line 5"][2] < found["R1C1"][3] < lines["after"][2]


def test_merge_crossing_a_page_break_is_drawn_on_both_pages(tmp_path):
    rows = [[tc("merged", '<w:vMerge w:val="restart"/>'), tc("r0")]]
    rows += [[tc("", "<w:vMerge/>"), tc(f"r{i}")] for i in range(1, 60)]
    _, pages = convert(tmp_path, package(table(rows, grid=(3000, 3000))))
    assert len(pages) == 2
    first, second = cells(pages[0]), cells(pages[1])
    assert first["R1C1"][3] == pytest.approx(max(c[3] for c in first.values()))
    head = next(k for k in second if k.endswith("C1"))
    assert second[head][1] == pytest.approx(72) and second[head][3] == pytest.approx(max(c[3] for c in second.values()))
    assert "merged" in by_text(pages[0]) and "merged" not in by_text(pages[1])


TABLE_STYLES = part("w:styles", (
    '<w:style w:type="table" w:styleId="Base"><w:tblPr><w:tblStyleRowBandSize w:val="1"/></w:tblPr>'
    '<w:tcPr><w:shd w:val="clear" w:fill="FFFFFF"/></w:tcPr>'
    '<w:tblStylePr w:type="band1Horz"><w:tcPr><w:shd w:val="clear" w:fill="DDEBF7"/></w:tcPr></w:tblStylePr>'
    '</w:style>'
    '<w:style w:type="table" w:styleId="Fancy"><w:basedOn w:val="Base"/>'
    '<w:rPr><w:color w:val="333333"/></w:rPr>'
    '<w:tblStylePr w:type="firstRow"><w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:color w:val="FFFFFF"/>'
    '</w:rPr><w:tcPr><w:shd w:val="clear" w:fill="4472C4"/></w:tcPr></w:tblStylePr>'
    '<w:tblStylePr w:type="lastRow"><w:rPr><w:i/></w:rPr><w:tcPr><w:shd w:fill="FCE4D6"/></w:tcPr></w:tblStylePr>'
    '<w:tblStylePr w:type="firstCol"><w:rPr><w:b/></w:rPr></w:tblStylePr>'
    '<w:tblStylePr w:type="lastCol"><w:pPr><w:jc w:val="right"/></w:pPr></w:tblStylePr>'
    '<w:tblStylePr w:type="band1Vert"><w:rPr><w:sz w:val="18"/></w:rPr></w:tblStylePr>'
    '<w:tblStylePr w:type="nwCell"><w:tcPr><w:shd w:fill="000000"/></w:tcPr></w:tblStylePr>'
    '</w:style>'))


def header_table(flags, body_rows=130):
    """Heading rows (one per trPr text in `flags`) over numbered body rows of two cells."""
    shaded = '<w:shd w:fill="DDEBF7"/>'
    heads = "".join(f'<w:tr><w:trPr>{flag}</w:trPr>{tc(f"Head {i + 1}", shaded)}{tc("Value")}</w:tr>'
                    for i, flag in enumerate(flags))
    rows = "".join(f"<w:tr>{tc(f'Item {n}')}{tc(str(n * 7))}</w:tr>" for n in range(1, body_rows + 1))
    return ('<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>' + heads + rows
            + '</w:tbl>')


def first_texts(page, count):
    table_texts = [t for t in texts(page) if t[4].get("data-content-kind") == "table-text"]
    return [t[3] for t in table_texts[:count]]


@pytest.mark.parametrize("flags, rows, repeated", [
    (["<w:tblHeader/>"], 130, ["Head 1", "Value"]),
    (["<w:tblHeader/>", '<w:tblHeader w:val="true"/>'], 130, ["Head 1", "Value", "Head 2", "Value"]),
    (['<w:tblHeader w:val="0"/>'], 130, None),
    (["", "<w:tblHeader/>"], 130, None),  # only a leading run of heading rows repeats
    (["<w:tblHeader/>"], 10, None),  # a table on one page shows its heading once
])
def test_heading_rows_repeat_on_every_page_the_table_continues_on(tmp_path, flags, rows, repeated):
    _, pages = convert(tmp_path, package(header_table(flags, rows)))
    heads = [t for page in pages for t in texts(page) if t[3].startswith("Head")]
    if repeated is None:
        assert len(heads) == len(flags)
        assert all(not first_texts(page, 1)[0].startswith("Head") for page in pages[1:])
        return
    assert len(pages) >= 3
    for number, page in enumerate(pages):
        assert first_texts(page, len(repeated)) == repeated
        head = cells(page)["R1C1"]
        assert head[1] == 72 and head[4] == "#DDEBF7"  # at the top of the body, shaded as it was
        if number:
            # The body rows go on where the previous page stopped, below the heading.
            previous = [t[3] for t in texts(pages[number - 1]) if t[3].startswith("Item")][-1]
            following = [t[3] for t in texts(page) if t[3].startswith("Item")][0]
            assert int(following.split()[1]) == int(previous.split()[1]) + 1
    items = [t[3] for page in pages for t in texts(page) if t[3].startswith("Item")]
    assert items == [f"Item {n}" for n in range(1, rows + 1)]


def style_rows():
    return [[tc(f"h{c}") for c in range(3)], [tc(f"a{c}") for c in range(3)], [tc(f"b{c}") for c in range(3)],
            [tc(f"c{c}") for c in range(3)], [tc(f"t{c}") for c in range(3)]]


def run_style(line):
    span = line[4].find(SVG + "tspan")
    return (span.get("font-weight") == "700", span.get("font-style") == "italic", span.get("fill"),
            float(span.get("font-size")), line[4].get("text-anchor"))


@pytest.mark.parametrize("look, expect", [
    ('w:firstRow="1" w:lastRow="1" w:firstColumn="1" w:lastColumn="1" w:noHBand="0" w:noVBand="0"', {
        "R1C1": "#000000", "R1C2": "#4472C4", "R2C2": "#DDEBF7", "R3C2": "#FFFFFF", "R4C2": "#DDEBF7",
        "R5C2": "#FCE4D6"}),
    ('w:val="04A0"', {"R1C1": "#000000", "R1C2": "#4472C4", "R2C2": "#DDEBF7", "R3C2": "#FFFFFF",
                      "R4C2": "#DDEBF7", "R5C2": "#FFFFFF"}),
    ('w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"', {
        "R1C1": "#FFFFFF", "R1C2": "#FFFFFF", "R2C2": "#FFFFFF", "R5C2": "#FFFFFF"}),
])
def test_table_style_conditional_shading_follows_the_look(tmp_path, look, expect):
    body = table(style_rows(), tblpr=f'<w:tblStyle w:val="Fancy"/><w:tblLook {look}/>')
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": TABLE_STYLES}))
    found = cells(pages[0])
    assert {k: found[k][4] for k in expect} == expect


def test_table_style_text_formats_yield_to_the_runs_own(tmp_path):
    rows = style_rows()
    rows[2][1] = tc("own", rpr='<w:b w:val="0"/><w:color w:val="00B050"/>')
    rows[3][1] = tc("left", ppr='<w:jc w:val="left"/>')
    body = table(rows, tblpr='<w:tblStyle w:val="Fancy"/><w:tblLook w:firstRow="1" w:lastRow="1" '
                             'w:firstColumn="1" w:lastColumn="1" w:noHBand="0" w:noVBand="0"/>')
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": TABLE_STYLES}))
    lines = by_text(pages[0])
    # The header row's own format and the column band's size both reach the header cell.
    assert run_style(lines["h1"]) == (True, False, "#FFFFFF", 9, "middle")
    assert run_style(lines["a0"]) == (True, False, "#333333", 11, "start")
    assert run_style(lines["a1"]) == (False, False, "#333333", 9, "start")
    assert run_style(lines["a2"])[4] == "end"
    assert run_style(lines["own"]) == (False, False, "#00B050", 9, "start")
    assert run_style(lines["left"])[4] == "start"
    assert run_style(lines["t1"])[:2] == (False, True)
    found = cells(pages[0])
    h1, a2 = lines["h1"], lines["a2"]
    assert h1[1] == pytest.approx((found["R1C2"][0] + found["R1C2"][2]) / 2)
    assert a2[1] == pytest.approx(found["R2C3"][2] - 5.4)  # the cell's right margin


def test_cell_shading_and_alignment_of_the_cell_win_over_the_style(tmp_path):
    rows = [[tc("own", '<w:shd w:val="clear" w:fill="FF0000"/><w:vAlign w:val="bottom"/>'),
             '<w:tc>' + "".join(para(f"l{i}") for i in range(3)) + '</w:tc>',
             tc("mid", '<w:vAlign w:val="center"/>', ppr='<w:jc w:val="center"/>')]]
    body = table(rows, tblpr='<w:tblStyle w:val="Fancy"/><w:tblLook w:firstRow="1" w:noVBand="1"/>')
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": TABLE_STYLES}))
    found, lines = cells(pages[0]), by_text(pages[0])
    assert found["R1C1"][4] == "#FF0000" and found["R1C2"][4] == "#4472C4"
    top, bottom = found["R1C1"][1], found["R1C1"][3]
    # Three lines of 13.2: "own" sits on the last line, "mid" on the middle one.
    assert lines["own"][2] == pytest.approx(lines["l2"][2])
    assert lines["mid"][2] == pytest.approx(lines["l1"][2])
    assert lines["mid"][4].get("text-anchor") == "middle"
    assert top < lines["l0"][2] < lines["l2"][2] < bottom


def test_run_shading_does_not_fill_its_cell(tmp_path):
    rows = [[tc("text", rpr='<w:shd w:val="clear" w:fill="00FF00"/>'), tc("x")]]
    _, pages = convert(tmp_path, package(table(rows, grid=(3000, 3000))))
    assert cells(pages[0])["R1C1"][4] in (None, "none")


# ---- highlight ----------------------------------------------------------------------------------


def test_highlight_is_a_box_behind_its_run(tmp_path):
    body = ('<w:p><w:r><w:t xml:space="preserve">plain </w:t></w:r><w:r><w:rPr><w:highlight w:val="yellow"/></w:rPr>'
            '<w:t>marked</w:t></w:r><w:r><w:t xml:space="preserve"> tail</w:t></w:r></w:p>'
            '<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:highlight w:val="darkBlue"/>'
            '<w:color w:val="FFFFFF"/></w:rPr><w:t>right</w:t></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    page = pages[0]
    boxes = by_kind(page, "highlight")
    assert [b.get("fill") for b in boxes] == ["#FFFF00", "#000080"]
    lines = by_text(page)
    assert "plain marked tail" in lines and "right" in lines
    assert "\ue002" not in "".join(lines)
    first = rect_of(boxes[0])
    line = lines["plain marked tail"]
    assert line[1] < first[0] < first[2] and first[1] < line[2] < first[3]
    # The box comes before its text so the text is drawn over it.
    order = [e.get("id") for e in page.iter() if e.get("id")]
    assert order.index(boxes[0].get("id")) < order.index(line[0])
    right = rect_of(boxes[1])
    assert right[2] == pytest.approx(612 - 72)


# ---- underline, strikethrough and capitals -----------------------------------------------------


def decoration_lines(page):
    """(y, x from, x to, stroke, width, dashed) of every decoration line, top to bottom."""
    found = []
    for path in by_kind(page, "text-decoration"):
        _, x, y, _, x2 = path.get("d").split()
        found.append((float(y), float(x), float(x2), path.get("stroke"), float(path.get("stroke-width")),
                      path.get("stroke-dasharray") is not None))
    return sorted(found)


@pytest.mark.parametrize("rpr, under, through, dashed", [
    ('<w:u w:val="single"/>', 1, 0, False),
    ('<w:u/>', 1, 0, False),
    ('<w:u w:val="double"/>', 2, 0, False),
    ('<w:u w:val="dotted"/>', 1, 0, True),
    ('<w:u w:val="dash"/>', 1, 0, True),
    ('<w:u w:val="thick"/>', 1, 0, False),
    ('<w:strike/>', 0, 1, False),
    ('<w:dstrike/>', 0, 2, False),
    ('<w:u w:val="single"/><w:strike/>', 1, 1, False),
    ('<w:u w:val="none"/>', 0, 0, False),
    ('<w:strike w:val="0"/>', 0, 0, False),
])
def test_underline_and_strikethrough_are_lines_in_the_run_colour(tmp_path, rpr, under, through, dashed):
    body = ('<w:p><w:r><w:t xml:space="preserve">plain </w:t></w:r><w:r><w:rPr>' + rpr +
            '<w:color w:val="C00000"/><w:sz w:val="24"/></w:rPr><w:t>marked</w:t></w:r>'
            '<w:r><w:t xml:space="preserve"> tail</w:t></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    lines = by_text(pages[0])
    line = lines["plain marked tail"]
    found = decoration_lines(pages[0])
    assert len(found) == under + through
    baseline = line[2]
    assert sum(1 for f in found if f[0] > baseline) == under
    assert sum(1 for f in found if f[0] < baseline - 2) == through
    for y, x, x2, stroke, width, is_dashed in found:
        # Under "marked" only, after "plain " and before " tail".
        assert line[1] + 15 < x < x2 < line[1] + 80
        assert stroke == "#C00000" and is_dashed == dashed
    if rpr == '<w:u w:val="thick"/>':
        assert found[0][4] > 1
    assert not any(c in "".join(lines) for c in "\ue005\ue006")


def test_a_decorated_run_that_wraps_is_decorated_on_both_lines(tmp_path):
    words = " ".join(["struck"] * 40)
    body = f'<w:p><w:r><w:rPr><w:strike/></w:rPr><w:t>{words}</w:t></w:r></w:p>'
    _, pages = convert(tmp_path, package(body))
    rows = sorted({t[2] for t in texts(pages[0])})
    assert len(rows) >= 2
    lines = decoration_lines(pages[0])
    assert len(lines) == len(rows)


def test_underline_from_a_character_style(tmp_path):
    styles = part("w:styles", '<w:style w:type="character" w:styleId="Hyperlink"><w:rPr><w:u w:val="single"/>'
                  '<w:color w:val="0563C1"/></w:rPr></w:style>')
    body = ('<w:p><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>link</w:t></w:r></w:p>')
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": styles}))
    [(_, _, _, stroke, _, _)] = decoration_lines(pages[0])
    assert stroke == "#0563C1"


@pytest.mark.parametrize("rpr, text, pieces", [
    ('<w:caps/>', "Column head", [("COLUMN HEAD", 12)]),
    ('<w:smallCaps/>', "Column head", [("C", 12), ("OLUMN HEAD", 9.6)]),
    ('<w:smallCaps/>', "Table 4 Total", [("T", 12), ("ABLE 4 ", 9.6), ("T", 12), ("OTAL", 9.6)]),
    ('<w:caps/><w:smallCaps/>', "Column head", [("COLUMN HEAD", 12)]),
    ('<w:caps w:val="false"/>', "Column head", [("Column head", 12)]),
    ('<w:caps/>', "élan ωμέγα", [("ÉLAN ΩΜΈΓΑ", 12)]),
])
def test_caps_and_small_caps(tmp_path, rpr, text, pieces):
    body = f'<w:p><w:r><w:rPr>{rpr}<w:sz w:val="24"/></w:rPr><w:t>{text}</w:t></w:r></w:p>'
    _, pages = convert(tmp_path, package(body))
    [(_, _, _, text, node)] = texts(pages[0])
    spans = [t for t in node.iter(SVG + "tspan") if t.text]
    assert text == "".join(p[0] for p in pieces)
    sizes = [float(t.get("font-size") or node.get("font-size")) for t in spans]
    if len(pieces) > 1:
        assert [(t.text, size) for t, size in zip(spans, sizes)] == pieces


# ---- tabs -------------------------------------------------------------------------------------


def test_positional_tabs_in_a_footer_centre_and_right_align(tmp_path):
    footer = part("w:ftr", '<w:p><w:r><w:t>Left</w:t></w:r><w:r><w:ptab w:relativeTo="margin" w:alignment="center" '
                  'w:leader="none"/></w:r><w:r><w:t>Middle</w:t></w:r><w:r><w:ptab w:relativeTo="margin" '
                  'w:alignment="right" w:leader="dot"/></w:r><w:r><w:t xml:space="preserve">Page </w:t></w:r>'
                  '<w:fldSimple w:instr="PAGE"/></w:p>')
    body = para("body") + sect('<w:footerReference w:type="default" r:id="rF"/>')
    parts = {"word/_rels/document.xml.rels": rels(("rF", "footer1.xml")), "word/footer1.xml": footer}
    _, pages = convert(tmp_path, package(body, parts))
    lines = by_text(pages[0])
    left, middle, page = lines["Left"], lines["Middle"], lines["Page 1"]
    assert left[1] == 72 and left[2] == middle[2] == page[2]
    assert all(e.get("text-anchor") == "start" for e in (left[4], middle[4], page[4]))
    # Centred on the text column and ending at the right margin (by the layout's estimate).
    middle_width = 2 * (306 - middle[1])
    assert 20 < middle_width < 45
    leader = next(t for t in texts(pages[0]) if t[4].get("data-content-kind") == "tab-leader")
    assert set(leader[3]) == {"."} and leader[1] <= page[1] + 0.01
    assert "\ue004" not in "".join(t[3] for t in texts(pages[0]))


@pytest.mark.parametrize("stop, text, check", [
    ('<w:tab w:val="left" w:pos="2880"/>', "value", lambda x, w, dot: x == 72 + 144),
    ('<w:tab w:val="center" w:pos="2880"/>', "value", lambda x, w, dot: x == pytest.approx(72 + 144 - w / 2)),
    ('<w:tab w:val="right" w:pos="2880"/>', "value", lambda x, w, dot: x == pytest.approx(72 + 144 - w)),
    ('<w:tab w:val="decimal" w:pos="2880"/>', "12.50", lambda x, w, dot: x == pytest.approx(72 + 144 - dot)),
    ('<w:tab w:val="clear" w:pos="2880"/>', "value", lambda x, w, dot: x == 72 + 36),
])
def test_tab_stops_place_the_text_after_the_tab(tmp_path, stop, text, check):
    styles = part("w:styles", '<w:style w:styleId="Tabbed"><w:pPr><w:tabs><w:tab w:val="left" w:pos="2880"/>'
                  '</w:tabs></w:pPr></w:style>')
    ppr = f'<w:pStyle w:val="Tabbed"/><w:tabs>{stop}</w:tabs>'
    body = f'<w:p><w:pPr>{ppr}</w:pPr><w:r><w:t>a</w:t><w:tab/><w:t>{text}</w:t></w:r></w:p>'
    _, pages = convert(tmp_path, package(body, {"word/styles.xml": styles}))
    found = texts(pages[0])
    assert found[0][3] == "a"
    placed = found[1]
    assert placed[3] == text
    # Widths by the layout's own measure.
    assert check(placed[1], _native_width(tmp_path / "w1", text), _native_width(tmp_path / "w2", text.split(".")[0]))


def _native_width(folder, text):
    """The layout's estimate of the text's width: right-aligned against a stop five inches
    in, the text starts that width before it."""
    folder.mkdir()
    body = (f'<w:p><w:pPr><w:tabs><w:tab w:val="right" w:pos="7200"/></w:tabs></w:pPr><w:r><w:tab/>'
            f'<w:t>{text}</w:t></w:r></w:p>')
    _, pages = convert(folder, package(body))
    placed = texts(pages[0])[0]
    return 72 + 360 - placed[1]


def test_tab_leader_fills_the_gap_before_a_right_stop(tmp_path):
    body = ('<w:p><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9000"/></w:tabs></w:pPr>'
            '<w:r><w:t>Chapter one</w:t><w:tab/><w:t>7</w:t></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    found = texts(pages[0])
    chapter, leader, seven = found
    assert leader[4].get("data-content-kind") == "tab-leader" and set(leader[3]) == {"."}
    assert chapter[1] == 72 and seven[1] > 400 and leader[1] == pytest.approx(seven[1])
    assert leader[4].get("text-anchor") == "end"


# ---- font lists ---------------------------------------------------------------------------------


@pytest.mark.parametrize("font, table, shown", [
    ("Cambria", None, "Cambria, Caladea, serif"),
    ("Calibri", None, "Calibri, Carlito, sans-serif"),
    ("Consolas", None, "Consolas, 'Liberation Mono', monospace"),
    ("House Serif", '<w:font w:name="House Serif"><w:family w:val="roman"/></w:font>', "'House Serif', serif"),
    ("Shop Mono", '<w:font w:name="Shop Mono"><w:family w:val="modern"/></w:font>', "'Shop Mono', monospace"),
    ("Unknown Face", None, "'Unknown Face', sans-serif"),
])
def test_font_lists_end_in_the_generic_family_of_the_font_kind(tmp_path, font, table, shown):
    parts = {"word/fontTable.xml": part("w:fonts", table)} if table else {}
    body = para("words", rpr=f'<w:rFonts w:ascii="{font}" w:hAnsi="{font}"/>')
    _, pages = convert(tmp_path, package(body, parts))
    span = texts(pages[0])[0][4].find(SVG + "tspan")
    assert span.get("font-family") == shown


# ---- golden pages -------------------------------------------------------------------------------


def golden_styled_table():
    """A styled table with a vertically merged cell, a header row, banded rows, a total row and
    cell alignment, after a list bulleted in the Symbol and Wingdings fonts, a highlighted run
    and a footer with positional tabs."""
    lists = numbering(("bullet", "\uf0b7", "Symbol"), ("bullet", "\uf0a7", "Wingdings"))
    rows = [[tc("Region"), tc("Product"), tc("Units", ppr='<w:jc w:val="right"/>')],
            [tc("North", '<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>'), tc("Lamps"),
             tc("120", ppr='<w:jc w:val="right"/>')],
            [tc("", "<w:vMerge/>"), tc("Quills"), tc("75", ppr='<w:jc w:val="right"/>')],
            [tc("South", '<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>'), tc("Lamps"),
             tc("98", ppr='<w:jc w:val="right"/>')],
            [tc("", "<w:vMerge/>"), tc("Quills"), tc("40", ppr='<w:jc w:val="right"/>')],
            [tc("Total", '<w:gridSpan w:val="2"/>'), tc("333", ppr='<w:jc w:val="right"/>')]]
    body = (para("Sales by region", rpr='<w:b/><w:sz w:val="32"/>')
            + item("Lamps sold best in the north", 1) + item("Quills held steady", 1)
            + item("Both lines ship from one warehouse", 2)
            + '<w:p><w:r><w:t xml:space="preserve">Figures are </w:t></w:r><w:r><w:rPr><w:highlight w:val="yellow"/>'
              '</w:rPr><w:t>provisional</w:t></w:r><w:r><w:t xml:space="preserve"> until audited.</w:t></w:r></w:p>'
            + table(rows, grid=(2400, 4000, 2000),
                    tblpr='<w:tblStyle w:val="Fancy"/><w:tblLook w:val="0260" w:firstRow="1" w:lastRow="1" '
                          'w:firstColumn="1" w:lastColumn="0" w:noHBand="0" w:noVBand="1"/>')
            + sect('<w:footerReference w:type="default" r:id="rF"/>'))
    footer = part("w:ftr", '<w:p><w:r><w:t>Lantern &amp; Quill</w:t></w:r><w:r><w:ptab w:relativeTo="margin" '
                  'w:alignment="right" w:leader="none"/></w:r><w:r><w:t xml:space="preserve">Page </w:t></w:r>'
                  '<w:fldSimple w:instr="PAGE"/></w:p>')
    return package(body, {"word/styles.xml": TABLE_STYLES, "word/numbering.xml": lists,
                          "word/_rels/document.xml.rels": rels(("rF", "footer1.xml")), "word/footer1.xml": footer})


def golden_decorated_runs():
    """Underlined, struck and capitalised runs, one kind beside plain text per line."""
    def line(rpr, text):
        return ('<w:p><w:r><w:t xml:space="preserve">Plain then </w:t></w:r><w:r><w:rPr>' + rpr + '</w:rPr>'
                f'<w:t>{text}</w:t></w:r><w:r><w:t xml:space="preserve"> and plain again.</w:t></w:r></w:p>')
    body = (line('<w:u w:val="single"/>', "underlined") + line('<w:u w:val="double"/>', "double underlined")
            + line('<w:u w:val="dotted"/><w:color w:val="2E74B5"/>', "dotted blue")
            + line('<w:u w:val="dash"/>', "dashed") + line('<w:u w:val="thick"/>', "thick")
            + line('<w:strike/><w:color w:val="C00000"/>', "struck red") + line('<w:dstrike/>', "struck twice")
            + line('<w:caps/>', "in capitals") + line('<w:smallCaps/>', "Small Capitals"))
    return package(body)


@pytest.mark.parametrize("case, build", [("styled-table", golden_styled_table),
                                         ("decorated-runs", golden_decorated_runs),
                                         ("office-faces", golden_office_faces), ("two-columns", golden_two_columns)])
def test_golden_pages(tmp_path, case, build, update_golden):
    family = GOLDEN / "docx"
    source = tmp_path / f"{case}.docx"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)


def test_highlight_that_wraps_goes_on_at_the_start_of_the_next_line(tmp_path):
    words = " ".join(["highlighted"] * 30)
    body = (f'<w:p><w:r><w:rPr><w:highlight w:val="green"/></w:rPr><w:t>{words}</w:t></w:r>'
            '<w:r><w:t xml:space="preserve"> plain end</w:t></w:r></w:p>')
    _, pages = convert(tmp_path, package(body))
    lines = texts(pages[0])
    boxes = by_kind(pages[0], "highlight")
    assert len(lines) >= 2 and len(boxes) == len(lines)
    assert all(rect_of(b)[0] == pytest.approx(72) for b in boxes)
    last = rect_of(boxes[-1])
    assert last[2] < 72 + 468 and lines[-1][3].endswith("plain end")


def test_header_tables_merge_rows_and_align_their_cells(tmp_path):
    rows = [[tc("Logo", '<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>'), tc("Title", ppr='<w:jc w:val="center"/>')],
            [tc("", "<w:vMerge/>"), tc("Ref 7", ppr='<w:jc w:val="right"/>')]]
    header = part("w:hdr", table(rows, grid=(3000, 6000)))
    body = para("body") + sect('<w:headerReference w:type="default" r:id="rH"/>')
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml")), "word/header1.xml": header}
    _, pages = convert(tmp_path, package(body, parts))
    found = {p.get("data-source-id"): rect_of(p) for p in by_kind(pages[0], "header-table-cell")}
    assert sorted(found) == ["R1C1", "R1C2", "R2C2"]
    assert found["R1C1"][1] == found["R1C2"][1] and found["R1C1"][3] == found["R2C2"][3]
    lines = by_text(pages[0])
    assert lines["Title"][4].get("text-anchor") == "middle" and lines["Ref 7"][4].get("text-anchor") == "end"
    assert lines["Ref 7"][1] == pytest.approx(found["R2C2"][2] - 5.4)
    # The merged cell's text sits in the middle of its two rows.
    middle = (found["R1C1"][1] + found["R1C1"][3]) / 2
    assert abs(lines["Logo"][2] - 3 - middle) < 6


def test_chart_in_a_table_cell_is_drawn_inside_its_cell(tmp_path):
    from chart_builder import chart_xml, plot, series
    chart = chart_xml(plot("barChart", series("S", [1, 2], categories=["p", "q"])), title="In cell")
    # A 400 x 150 point chart in a 150-point column is scaled to the column's text width.
    inner = chart_drawing("rC", 5080000, 1905000)
    rows = [[f'<w:tc>{inner}</w:tc>', tc("beside")]]
    parts = {"word/_rels/document.xml.rels": rels(("rC", "charts/chart1.xml")), "word/charts/chart1.xml": chart}
    report, pages = convert(tmp_path, package(table(rows, grid=(3000, 3000)), parts))
    found = cells(pages[0])
    cell = found["R1C1"]
    # The scaled chart (inside the 5.4-point cell margins) and 2 below it; the chart fills its
    # paragraph's line.
    assert cell[3] - cell[1] == pytest.approx((150 - 10.8) * 150 / 400 + 2)
    title = by_text(pages[0])["In cell"]
    assert cell[0] < title[1] < cell[2] and cell[1] < title[2] < cell[3]
    assert "DOCX pictures and text boxes inside table cells are not drawn" not in report["warnings"]


def test_a_chart_past_its_limits_is_left_out_and_the_document_keeps_the_rest(tmp_path):
    from chart_builder import chart_xml, plot, series
    huge = chart_xml(plot("barChart", '<c:ser><c:val><c:numRef><c:numCache><c:ptCount val="10000000"/>'
                                      '</c:numCache></c:numRef></c:val></c:ser>'))
    body = chart_drawing("rBig", 1270000, 1270000) + chart_drawing("rC", 1270000, 1270000) + para("text")
    parts = {"word/_rels/document.xml.rels": rels(("rBig", "charts/chart2.xml"), ("rC", "charts/chart1.xml")),
             "word/charts/chart1.xml": chart_xml(plot("barChart", series("Sales", [3, 5]))),
             "word/charts/chart2.xml": huge}
    report, pages = convert(tmp_path, package(body, parts))
    assert "chart part word/charts/chart2.xml was not drawn: chart point count 10000000 exceeds chart event " \
           "limit 5000000" in report["warnings"]
    assert len({e.get("id").split("-")[2] for e in chart_nodes(pages[0], "docx-chart-")}) == 1
    assert by_text(pages[0])["text"]
