"""Word layout as word processors set it: theme fonts, the faces' line pitch and the line
rules, contextual spacing, header and footer distances, table borders, widths and heights,
text boxes that align and fit their text, character styles in notes, and comments left out.
The expected positions are those LibreOffice prints for the same documents."""

import pytest

from docx_builder import package, para, part, rels
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from test_docx import SVG, by_kind, convert, texts

SERIF_12 = ('<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/>'
            '<w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>')
# Liberation Serif: ascent 1825, descent 443 and line gap 87 of 2048 units to the em.
LINE_12 = (1825 + 443 + 87) / 2048 * 12
ASCENT_12 = (1825 + 87) / 2048 * 12
THEME_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme"


def styled(body, styles=SERIF_12, parts=None):
    extra = {"word/styles.xml": part("w:styles", styles)}
    extra.update(parts or {})
    return package(body, extra)


def theme(minor="Cambria", major="Georgia", east=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/'
            '2006/main"><a:themeElements><a:fontScheme name="t">'
            f'<a:majorFont><a:latin typeface="{major}"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
            f'<a:minorFont><a:latin typeface="{minor}"/><a:ea typeface="{east}"/><a:cs typeface=""/></a:minorFont>'
            '</a:fontScheme></a:themeElements></a:theme>')


def theme_rels(*others):
    """The document's relationships: its theme part (word/theme/theme1.xml) and the others given."""
    items = [f'<Relationship Id="rT" Type="{THEME_REL}" Target="theme/theme1.xml"/>']
    items += [f'<Relationship Id="{i}" Type="t" Target="{t}"/>' for i, t in others]
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships">' + "".join(items) + "</Relationships>")


def first_family(node):
    return node.find(SVG + "tspan").get("font-family").split(",")[0].strip("'\" ")


def baselines(page):
    return {t[3]: t[2] for t in texts(page)}


# ---- theme fonts ---------------------------------------------------------------------------------

THEMED_STYLES = ('<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi"'
                 ' w:eastAsiaTheme="minorEastAsia"/></w:rPr></w:rPrDefault></w:docDefaults>'
                 '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:rPr><w:rFonts w:asciiTheme="majorHAnsi"'
                 ' w:hAnsiTheme="majorHAnsi"/><w:sz w:val="32"/></w:rPr></w:style>')


@pytest.mark.parametrize("styles, theme_part, run_fonts, body_font, heading_font", [
    # The theme's minor font for the body, its major font for the heading.
    (THEMED_STYLES, theme(), "", "Cambria", "Georgia"),
    # The theme reference wins over a plain name beside it.
    (THEMED_STYLES.replace('w:asciiTheme="minorHAnsi"', 'w:ascii="Arial" w:asciiTheme="minorHAnsi"'), theme(), "",
     "Cambria", "Georgia"),
    # A run's own theme reference.
    (THEMED_STYLES, theme(), '<w:rFonts w:asciiTheme="majorAscii"/>', "Georgia", "Georgia"),
    # Without a theme part the built-in scheme stands in.
    (THEMED_STYLES, None, "", "Calibri", "Calibri Light"),
    # A document naming no font is set in Times New Roman.
    ('<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>', theme(), "",
     "Times New Roman", "Times New Roman"),
    (None, None, "", "Times New Roman", "Times New Roman"),
])
def test_theme_font_references_take_the_themes_fonts(tmp_path, styles, theme_part, run_fonts, body_font, heading_font):
    body = para("Heading", ppr='<w:pStyle w:val="Heading1"/>') + para("Body text", rpr=run_fonts)
    parts = {}
    if styles is not None:
        parts["word/styles.xml"] = part("w:styles", styles)
    if theme_part is not None:
        parts["word/theme/theme1.xml"] = theme_part
        parts["word/_rels/document.xml.rels"] = theme_rels()
    _, pages = convert(tmp_path, package(body, parts))
    lines = {t[3]: t[4] for t in texts(pages[0])}
    assert first_family(lines["Body text"]) == body_font
    assert first_family(lines["Heading"]) == heading_font


@pytest.mark.parametrize("target, related, family", [
    ("look/colours.xml", True, "Verdana"),
    # A theme part that the document does not relate to is not its theme.
    ("theme/theme1.xml", False, "Calibri"),
])
def test_the_theme_is_found_through_the_document_relationships(tmp_path, target, related, family):
    doc_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                f'package/2006/relationships"><Relationship Id="rT" Type="{THEME_REL}" Target="{target}"/>'
                '</Relationships>')
    parts = {"word/styles.xml": part("w:styles", THEMED_STYLES), f"word/{target}": theme(minor="Verdana")}
    if related:
        parts["word/_rels/document.xml.rels"] = doc_rels
    _, pages = convert(tmp_path, package(para("Body"), parts))
    assert first_family(texts(pages[0])[0][4]) == family


def test_east_asian_theme_font_follows_the_latin_one(tmp_path):
    parts = {"word/styles.xml": part("w:styles", THEMED_STYLES),
             "word/theme/theme1.xml": theme(east="MS Mincho"), "word/_rels/document.xml.rels": theme_rels()}
    _, pages = convert(tmp_path, package(para("Body"), parts))
    family = texts(pages[0])[0][4].find(SVG + "tspan").get("font-family")
    assert family.index("Cambria") < family.index("MS Mincho")


# ---- line pitch ------------------------------------------------------------------------------------


@pytest.mark.parametrize("spacing, step, first_top", [
    ('w:before="0" w:after="0"', LINE_12, 0),
    ('w:before="36" w:after="36"', LINE_12 + 3.6, 1.8),
    ('w:before="0" w:after="0" w:line="480" w:lineRule="auto"', 2 * LINE_12, 0),
    ('w:before="0" w:after="0" w:line="360"', 1.5 * LINE_12, 0),
    # Exact heights set the baseline at four fifths of the line.
    ('w:before="0" w:after="0" w:line="400" w:lineRule="exact"', 20, 16 - ASCENT_12),
    ('w:before="0" w:after="0" w:line="100" w:lineRule="exact"', 5, 4 - ASCENT_12),
    # A least height above the face's puts the room above the text; below it, it does nothing.
    ('w:before="0" w:after="0" w:line="400" w:lineRule="atLeast"', 20, 20 - LINE_12),
    ('w:before="0" w:after="0" w:line="100" w:lineRule="atLeast"', LINE_12, 0),
])
def test_lines_step_by_the_faces_line_height_and_the_line_rule(tmp_path, spacing, step, first_top):
    body = "".join(para(f"Line{k}", ppr=f"<w:spacing {spacing}/>") for k in range(4))
    _, pages = convert(tmp_path, styled(body))
    ys = [baselines(pages[0])[f"Line{k}"] for k in range(4)]
    assert ys[0] == pytest.approx(72 + ASCENT_12 + first_top, abs=0.05)
    assert [b - a for a, b in zip(ys, ys[1:])] == pytest.approx([step] * 3, abs=0.05)


def test_an_empty_paragraph_takes_one_line_of_its_font(tmp_path):
    spacing = '<w:spacing w:before="0" w:after="0"/>'
    body = para("Above", ppr=spacing) + f"<w:p><w:pPr>{spacing}</w:pPr></w:p>" + para("Below", ppr=spacing)
    _, pages = convert(tmp_path, styled(body))
    ys = baselines(pages[0])
    assert ys["Below"] - ys["Above"] == pytest.approx(2 * LINE_12, abs=0.05)


@pytest.mark.parametrize("ind, first_words, next_words", [
    ("", 11, 11),
    # A first-line indent narrows the first line; a hanging one widens it.
    ('<w:ind w:firstLine="720"/>', 10, 11),
    ('<w:ind w:left="720" w:hanging="720"/>', 11, 10),
])
def test_words_break_at_the_faces_advances(tmp_path, ind, first_words, next_words):
    # "mmmm" in 12-point serif is 37.3 points and a space 3: eleven fit in 468 points, ten
    # in 432, where the character estimate would place fewer.
    body = para(" ".join(["mmmm"] * 40), ppr='<w:spacing w:before="0" w:after="0"/>' + ind)
    _, pages = convert(tmp_path, styled(body))
    lines = [t[3] for t in texts(pages[0])]
    assert (len(lines[0].split()), len(lines[1].split())) == (first_words, next_words)


# ---- contextual spacing -----------------------------------------------------------------------------

CONTEXTUAL = SERIF_12 + ('<w:style w:type="paragraph" w:styleId="Li"><w:name w:val="List Item"/><w:pPr><w:spacing w:after="200"/>'
                         '<w:contextualSpacing/></w:pPr></w:style>')


def test_contextual_spacing_drops_the_gaps_between_paragraphs_of_one_style(tmp_path):
    item = lambda text: para(text, ppr='<w:pStyle w:val="Li"/>')
    body = item("One") + item("Two") + item("Three") + para("After") + item("Again") + para("End")
    _, pages = convert(tmp_path, styled(body, CONTEXTUAL))
    ys = baselines(pages[0])
    assert ys["Two"] - ys["One"] == pytest.approx(LINE_12, abs=0.05)
    assert ys["Three"] - ys["Two"] == pytest.approx(LINE_12, abs=0.05)
    # Another style follows: the spacing after stays.
    assert ys["After"] - ys["Three"] == pytest.approx(LINE_12 + 10, abs=0.05)
    assert ys["End"] - ys["Again"] == pytest.approx(LINE_12 + 10, abs=0.05)


# ---- headers and footers ---------------------------------------------------------------------------


def header_document(distance, header="Header line", footer="1"):
    sect = ('<w:sectPr><w:headerReference w:type="default" r:id="rH"/><w:footerReference w:type="default" r:id="rF"/>'
            '<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" '
            f'w:header="{distance}" w:footer="{distance}" w:gutter="0"/></w:sectPr>')
    parts = {"word/header1.xml": part("w:hdr", para(header)), "word/footer1.xml": part("w:ftr", para(footer)),
             "word/_rels/document.xml.rels": rels(("rH", "header1.xml"), ("rF", "footer1.xml"))}
    return styled(para("Body text") + sect, parts=parts)


@pytest.mark.parametrize("distance, header_top, body_top", [
    (720, 36, 72),
    (360, 18, 72),
    # A header reaching past the top margin pushes the body down.
    (1440, 72, 72 + LINE_12),
])
def test_the_header_starts_at_the_header_distance_and_the_footer_ends_at_the_footer_distance(
        tmp_path, distance, header_top, body_top):
    _, pages = convert(tmp_path, header_document(distance))
    ys = baselines(pages[0])
    assert ys["Header line"] == pytest.approx(header_top + ASCENT_12, abs=0.05)
    assert ys["Body text"] == pytest.approx(body_top + ASCENT_12, abs=0.05)
    assert ys["1"] == pytest.approx(792 - distance / 20 - LINE_12 + ASCENT_12, abs=0.05)


# ---- tables ------------------------------------------------------------------------------------------

RED = '<w:{edge} w:val="single" w:sz="24" w:color="FF0000"/>'
EDGES = ("top", "left", "bottom", "right", "insideH", "insideV")
GRID_STYLE = ('<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders>'
              + "".join(f'<w:{e} w:val="single" w:sz="4" w:space="0" w:color="auto"/>' for e in EDGES)
              + '</w:tblBorders></w:tblPr></w:style>')


def table(rows, tblpr="", grid=(2000, 2000), trpr="", tcpr=""):
    cols = "".join(f'<w:gridCol w:w="{w}"/>' for w in grid)
    body = "".join(f"<w:tr>{trpr}" + "".join(f'<w:tc><w:tcPr><w:tcW w:w="{grid[i]}" w:type="dxa"/>{tcpr}</w:tcPr>'
                                               f'{para(c)}</w:tc>' for i, c in enumerate(row)) + "</w:tr>"
                   for row in rows)
    return f"<w:tbl><w:tblPr>{tblpr}</w:tblPr><w:tblGrid>{cols}</w:tblGrid>{body}</w:tbl>"


def borders(page):
    return [(p.get("stroke"), float(p.get("stroke-width")), p.get("d")) for p in by_kind(page, "table-cell-border")]


@pytest.mark.parametrize("tblpr, tcpr, styles, expected", [
    ("<w:tblBorders>" + "".join(RED.format(edge=e) for e in EDGES) + "</w:tblBorders>", "", SERIF_12,
     {("#FF0000", 3.0)}),
    ('<w:tblStyle w:val="TableGrid"/>', "", SERIF_12 + GRID_STYLE, {("#000000", 0.5)}),
    # The table's own borders over its style's, "nil" for none.
    ('<w:tblStyle w:val="TableGrid"/><w:tblBorders>' + "".join(f'<w:{e} w:val="nil"/>' for e in EDGES)
     + "</w:tblBorders>", "", SERIF_12 + GRID_STYLE, set()),
    # A cell's own borders over the table's.
    ('<w:tblStyle w:val="TableGrid"/>', '<w:tcBorders><w:top w:val="single" w:sz="16" w:color="00FF00"/></w:tcBorders>',
     SERIF_12 + GRID_STYLE, {("#00FF00", 2.0), ("#000000", 0.5)}),
    # A table that names no border has none.
    ("", "", SERIF_12, set()),
])
def test_table_borders_come_from_the_style_the_table_and_the_cell(tmp_path, tblpr, tcpr, styles, expected):
    body = para("Before") + table([["A1", "B1"], ["A2", "B2"]], tblpr, tcpr=tcpr) + para("After")
    _, pages = convert(tmp_path, styled(body, styles))
    assert {(color, width) for color, width, _ in borders(pages[0])} == expected
    # Cells are shaded rectangles only; the lines are the borders.
    assert all(c.get("stroke") in (None, "none") for c in by_kind(pages[0], "table-cell"))


def test_tables_keep_their_grid_widths_and_rows_their_content_and_heights(tmp_path):
    red = "<w:tblBorders>" + "".join(RED.format(edge=e) for e in EDGES) + "</w:tblBorders>"
    body = (para("Before") + table([["A1", "B1"], ["A2", "B2"], ["", ""], ["A4", "B4"]], red) + para("After")
            + table([["C1", "D1"], ["C2", "D2"]], trpr='<w:trPr><w:trHeight w:val="800"/></w:trPr>') + para("End")
            + table([["E1", "F1"]], '<w:tblInd w:w="720" w:type="dxa"/>'))
    _, pages = convert(tmp_path, styled(body))
    lines = {t[3]: t for t in texts(pages[0])}
    # Cell text lines up with the margin; the 2000-twip columns are 100 points wide.
    assert lines["A1"][1] == pytest.approx(72)
    assert lines["B1"][1] - lines["A1"][1] == pytest.approx(100)
    assert lines["E1"][1] == pytest.approx(108)
    # Rows of one line and a 3-point border each; an empty row is as tall as a full one.
    row = LINE_12 + 3
    assert lines["A1"][2] - lines["Before"][2] == pytest.approx(row, abs=0.05)
    assert lines["A4"][2] - lines["A2"][2] == pytest.approx(2 * row, abs=0.05)
    assert lines["After"][2] - lines["A4"][2] == pytest.approx(LINE_12 + 3, abs=0.05)
    # Rows at least 40 points tall.
    assert lines["C2"][2] - lines["C1"][2] == pytest.approx(40, abs=0.05)
    assert lines["End"][2] - lines["C2"][2] == pytest.approx(40, abs=0.05)


def test_a_table_as_a_share_of_the_text_width_stretches_its_grid(tmp_path):
    body = table([["A", "B"]], '<w:tblW w:w="2500" w:type="pct"/>', grid=(1000, 3000))
    _, pages = convert(tmp_path, styled(body))
    cells = by_kind(pages[0], "table-cell")
    widths = [float(c.get("d").split()[4]) - float(c.get("d").split()[1]) for c in cells]
    assert widths == pytest.approx([468 * 0.5 / 4, 468 * 0.5 * 3 / 4])


# ---- text boxes ----------------------------------------------------------------------------------------


def vml_box(stroke, fill):
    return ('<w:p><w:r><w:pict><v:shape type="#_x0000_t202" style="width:120pt;height:30pt" '
            f'strokecolor="{stroke}" fillcolor="{fill}"><v:textbox><w:txbxContent>{para("Boxed")}</w:txbxContent>'
            '</v:textbox></v:shape></w:pict></w:r></w:p>')


@pytest.mark.parametrize("stroke, fill, want_stroke, want_fill", [
    ("white [3212]", "yellow", "#FFFFFF", "#FFFF00"),
    ("#ff0000", "#abc", "#FF0000", "#AABBCC"),
    ("red", "navy [23]", "#FF0000", "#000080"),
    ("Black", "lime", "#000000", "#00FF00"),
    ("not a colour", "#12", "#000000", "#FFFFFF"),
])
def test_vml_colours_read_names_and_palette_indices(tmp_path, stroke, fill, want_stroke, want_fill):
    _, pages = convert(tmp_path, styled(vml_box(stroke, fill)))
    box, = by_kind(pages[0], "floating-text-box")
    assert (box.get("stroke").upper(), box.get("fill").upper()) == (want_stroke, want_fill)


def anchored_box(text="One line", align="center", autofit=True, wrap=""):
    fit = "<a:spAutoFit/>" if autofit else ""
    return ('<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="column">'
            f'<wp:align>{align}</wp:align></wp:positionH><wp:positionV relativeFrom="paragraph">'
            '<wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="2374900" cy="1409700"/>' + wrap
            + '<wp:docPr id="1" name="Box"/><a:graphic><a:graphicData><wps:wsp><wps:spPr><a:ln w="6350"><a:solidFill>'
            '<a:prstClr val="black"/></a:solidFill></a:ln></wps:spPr><wps:txbx><w:txbxContent>'
            + para(text, ppr='<w:jc w:val="center"/>') + f'</w:txbxContent></wps:txbx><wps:bodyPr>{fit}</wps:bodyPr>'
            '</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>')


@pytest.mark.parametrize("align, left", [("center", 72 + (468 - 187) / 2), ("right", 540 - 187), ("left", 72)])
def test_an_aligned_auto_fit_text_box_is_placed_and_shrinks_to_its_lines(tmp_path, align, left):
    _, pages = convert(tmp_path, styled(anchored_box(align=align)))
    box, = by_kind(pages[0], "floating-text-box")
    parts = box.get("d").split()
    x, y, x2, y2 = (float(parts[k]) for k in (1, 2, 4, 6))
    assert x == pytest.approx(left, abs=0.01) and x2 - x == pytest.approx(187, abs=0.01)
    assert y2 - y == pytest.approx(LINE_12 + 7.2, abs=0.05)
    assert box.get("stroke") == "#000000" and float(box.get("stroke-width")) == pytest.approx(0.5)
    line, = [t for t in texts(pages[0]) if t[3] == "One line"]
    assert line[1] == pytest.approx(x + 187 / 2, abs=0.01)


def test_a_box_wrapped_top_and_bottom_keeps_the_text_below_it(tmp_path):
    body = anchored_box(wrap="<wp:wrapTopAndBottom/>") + para("Below")
    _, pages = convert(tmp_path, styled(body))
    box, = by_kind(pages[0], "floating-text-box")
    bottom = float(box.get("d").split()[6])
    assert baselines(pages[0])["Below"] == pytest.approx(bottom + LINE_12 + ASCENT_12, abs=0.05)


def test_a_box_without_auto_fit_keeps_its_height(tmp_path):
    _, pages = convert(tmp_path, styled(anchored_box(autofit=False)))
    box, = by_kind(pages[0], "floating-text-box")
    parts = box.get("d").split()
    assert float(parts[6]) - float(parts[2]) == pytest.approx(111, abs=0.01)


# ---- links in notes, comments ------------------------------------------------------------------------

LINK_STYLES = SERIF_12 + ('<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr>'
                          '<w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>')


def test_character_styles_apply_in_foot_notes(tmp_path):
    notes = part("w:footnotes", '<w:footnote w:id="1"><w:p><w:r><w:t xml:space="preserve">See </w:t></w:r>'
                 '<w:hyperlink r:id="rL"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>the site</w:t></w:r>'
                 '</w:hyperlink></w:p></w:footnote>')
    body = '<w:p><w:r><w:t>Text</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
    _, pages = convert(tmp_path, styled(body, LINK_STYLES, {"word/footnotes.xml": notes}))
    note, = [t for t in texts(pages[0]) if "the site" in t[3]]
    link = [s for s in note[4].iter(SVG + "tspan") if "site" in (s.text or "")]
    assert link and link[0].get("fill").upper() == "#0563C1"
    assert [p for p in pages[0].iter(SVG + "path") if p.get("data-content-kind") == "text-decoration"]


def test_comments_are_left_out_with_a_notice(tmp_path):
    comments = part("w:comments", '<w:comment w:id="0"><w:p><w:r><w:t>A tachyon walks into a bar.</w:t></w:r></w:p>'
                    '</w:comment><w:comment w:id="2"><w:p><w:r><w:t>Fin.</w:t></w:r></w:p></w:comment>')
    body = ('<w:p><w:r><w:t>Ouch</w:t></w:r><w:r><w:commentReference w:id="0"/></w:r><w:r><w:t>.</w:t></w:r>'
            '<w:r><w:commentReference w:id="2"/></w:r></w:p>')
    report, pages = convert(tmp_path, styled(body, parts={"word/comments.xml": comments}))
    assert [t[3] for t in texts(pages[0])] == ["Ouch."]
    assert "DOCX comments were left out of the pages" in report["warnings"]
    assert not by_kind(pages[0], "note-separator")


# ---- golden pages ------------------------------------------------------------------------------------------


def golden_themed():
    styles = THEMED_STYLES + GRID_STYLE + ('<w:style w:type="paragraph" w:styleId="Li"><w:name w:val="List Item"/>'
                                           '<w:pPr><w:spacing w:after="200"/><w:contextualSpacing/></w:pPr>'
                                           '</w:style>')
    sect = ('<w:sectPr><w:headerReference w:type="default" r:id="rH"/><w:pgSz w:w="12240" w:h="15840"/>'
            '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/>'
            '</w:sectPr>')
    body = (para("Quarterly notes", ppr='<w:pStyle w:val="Heading1"/>')
            + para("The figures below come from the ledger; the table has the grid style.")
            + "".join(para(f"Point {k}", ppr='<w:pStyle w:val="Li"/>') for k in range(3))
            + table([["Item", "Amount"], ["Paper", "12"], ["Ink", "7"]], '<w:tblStyle w:val="TableGrid"/>')
            + para("Done.") + sect)
    parts = {"word/styles.xml": part("w:styles", styles), "word/theme/theme1.xml": theme(),
             "word/header1.xml": part("w:hdr", para("Header line", ppr='<w:jc w:val="right"/>')),
             "word/_rels/document.xml.rels": theme_rels(("rH", "header1.xml"))}
    return package(body, parts)


def golden_box():
    return styled(para("A box sits centred under this line.")
                  + anchored_box("Centred and fitted", wrap="<wp:wrapTopAndBottom/>") + para("Text after the box."))


@pytest.mark.parametrize("case, build", [("themed-header-table", golden_themed), ("fitted-box", golden_box)])
def test_golden_layout_pages(tmp_path, case, build, update_golden):
    family = GOLDEN / "docx"
    source = tmp_path / f"{case}.docx"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)


# ---- list labels ----------------------------------------------------------------------------------------


@pytest.mark.parametrize("suffix, shown", [
    ("", [("1.", 90), ("first", 108)]),  # a tab to the hanging indent
    ('<w:suff w:val="tab"/>', [("1.", 90), ("first", 108)]),
    ('<w:suff w:val="space"/>', [("1. first", 90)]),
    ('<w:suff w:val="nothing"/>', [("1.first", 90)]),
])
def test_a_list_label_is_followed_by_its_suffix(tmp_path, suffix, shown):
    numbering = part("w:numbering", '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/>'
                     f'<w:lvlText w:val="%1."/>{suffix}<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>'
                     '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>')
    body = para("first", ppr='<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>')
    _, pages = convert(tmp_path, styled(body, parts={"word/numbering.xml": numbering}))
    assert [(t[3], pytest.approx(t[1])) for t in texts(pages[0])] == shown


@pytest.mark.parametrize("paragraph_spacing, row", [
    # The table style's spacing stands over the document defaults' ...
    ("", LINE_12 + 0.5),
    # ... and under the paragraph's own.
    ('<w:spacing w:after="200"/>', LINE_12 + 10 + 0.5),
])
def test_table_style_spacing_stands_over_the_defaults(tmp_path, paragraph_spacing, row):
    defaults = SERIF_12.replace("</w:docDefaults>", '<w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="276" '
                                'w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>')
    grid = GRID_STYLE.replace("<w:tblPr>", '<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>'
                              "<w:tblPr>")
    cells = "".join(f'<w:tr><w:tc>{para(f"R{k}", ppr=paragraph_spacing)}</w:tc></w:tr>' for k in range(2))
    body = f'<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/></w:tblPr>{cells}</w:tbl>'
    _, pages = convert(tmp_path, styled(body, defaults + grid))
    ys = baselines(pages[0])
    assert ys["R1"] - ys["R0"] == pytest.approx(row, abs=0.05)


@pytest.mark.parametrize("relative, width", [("margin", 0.4 * 468), ("page", 0.4 * 612)])
def test_a_box_width_as_a_share_of_the_column_or_page(tmp_path, relative, width):
    share = (f'<wp14:sizeRelH relativeFrom="{relative}"><wp14:pctWidth>40000</wp14:pctWidth></wp14:sizeRelH>'
             '</wp:anchor>')
    body = anchored_box().replace("</wp:anchor>", share)
    _, pages = convert(tmp_path, styled(body))
    box, = by_kind(pages[0], "floating-text-box")
    parts = box.get("d").split()
    assert float(parts[4]) - float(parts[1]) == pytest.approx(width, abs=0.01)


def test_a_centred_paragraph_anchored_picture_keeps_the_text_below_it(tmp_path):
    from test_docx import png
    picture = ('<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="column"><wp:align>center</wp:align>'
               '</wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
               '<wp:extent cx="1270000" cy="635000"/><wp:wrapTopAndBottom/><wp:docPr id="1" name="pic"/><a:graphic>'
               '<a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rImg"/></pic:blipFill></pic:pic>'
               '</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>')
    body = para("Caption above") + picture + para("List below")
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/a.png")), "word/media/a.png": png()}
    _, pages = convert(tmp_path, styled(body, parts=parts))
    image, = pages[0].iter(SVG + "image")
    x, y, w, h = (float(image.get(k)) for k in ("x", "y", "width", "height"))
    assert (x, w, h) == (pytest.approx(72 + (468 - 100) / 2), 100, 50)
    assert y == pytest.approx(72 + LINE_12, abs=0.05)
    # The text clears the picture: its own paragraph's empty line, then the next paragraph.
    assert baselines(pages[0])["List below"] == pytest.approx(y + h + LINE_12 + ASCENT_12, abs=0.05)


def test_an_empty_paragraph_written_as_one_tag_takes_its_line(tmp_path):
    spacing = '<w:spacing w:before="0" w:after="0"/>'
    body = para("Above", ppr=spacing) + "<w:p/>" + para("Below", ppr=spacing)
    _, pages = convert(tmp_path, styled(body))
    ys = baselines(pages[0])
    assert ys["Below"] - ys["Above"] == pytest.approx(2 * LINE_12, abs=0.05)
