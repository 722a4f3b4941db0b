"""DOCX page-count fields, default styles, section starts and columns, text-box outlines and
hyphen breaks, each from the document a word processor saves:

- NUMPAGES and SECTIONPAGES, as simple or complex fields, show the document's and the
  section's page counts, never the cached result ("Page 3 of 1");
- a paragraph naming no style takes the default paragraph style (w:default="1"), a run
  the default character style, in the body, table cells, text boxes, headers and notes;
- a continuous section goes on on the same page, nextPage, evenPage and oddPage start the
  pages they name, and w:cols sets a section's text in columns (equal or given widths,
  column breaks, text running on into the next column);
- a DrawingML text box has the outline its spPr or style gives, none otherwise (a VML box
  keeps the default frame);
- a line may break after a hyphen between letters."""

import pytest

from docx_builder import package, para, part, rels
from test_docx import by_kind, convert, texts


def sect(props=""):
    return f"<w:sectPr>{props}</w:sectPr>"


def section_break(props):
    return f"<w:p><w:pPr>{sect(props)}</w:pPr></w:p>"


def by_text(page):
    return {t[3]: t for t in texts(page)}


# ---- page-count fields --------------------------------------------------------------------

SIMPLE_NUMPAGES = '<w:fldSimple w:instr=" NUMPAGES "><w:r><w:t>1</w:t></w:r></w:fldSimple>'
COMPLEX_NUMPAGES = ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> NUMPAGES '
                    '</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r>'
                    '<w:r><w:fldChar w:fldCharType="end"/></w:r>')


def page_of_footer(count_field):
    return part("w:ftr", '<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r>'
                '<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>'
                f'<w:r><w:t xml:space="preserve"> of </w:t></w:r>{count_field}</w:p>')


def footer_package(body, footer):
    return package(body, {"word/footer1.xml": footer, "word/_rels/document.xml.rels": rels(("rF", "footer1.xml"))})


PAGE_BREAK = '<w:r><w:br w:type="page"/></w:r>'
FOOTER_REF = '<w:footerReference w:type="default" r:id="rF"/>'


@pytest.mark.parametrize("field", [SIMPLE_NUMPAGES, COMPLEX_NUMPAGES], ids=["simple", "complex"])
def test_numpages_is_the_documents_page_count(tmp_path, field):
    body = (para("One") + f"<w:p>{PAGE_BREAK}<w:r><w:t>Two</w:t></w:r></w:p>"
            + f"<w:p>{PAGE_BREAK}<w:r><w:t>Three</w:t></w:r></w:p>" + sect(FOOTER_REF))
    _, pages = convert(tmp_path, footer_package(body, page_of_footer(field)))
    footers = [[t[3] for t in texts(page) if t[3].startswith("Page")] for page in pages]
    assert footers == [["Page 1 of 3"], ["Page 2 of 3"], ["Page 3 of 3"]]


def test_sectionpages_is_each_sections_page_count(tmp_path):
    field = ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> SECTIONPAGES \\* MERGEFORMAT'
             '</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>9</w:t></w:r>'
             '<w:r><w:fldChar w:fldCharType="end"/></w:r>')
    body = (para("A1") + f"<w:p>{PAGE_BREAK}<w:r><w:t>A2</w:t></w:r></w:p>" + section_break(FOOTER_REF)
            + para("B1") + sect(FOOTER_REF))
    _, pages = convert(tmp_path, footer_package(body, page_of_footer(field)))
    footers = [[t[3] for t in texts(page) if t[3].startswith("Page")] for page in pages]
    assert footers == [["Page 1 of 2"], ["Page 2 of 2"], ["Page 3 of 1"]]


# ---- default styles ---------------------------------------------------------------------

DEFAULT_STYLES = part("w:styles", '<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault><w:pPrDefault/></w:docDefaults>'
                      '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
                      '<w:pPr><w:spacing w:after="200" w:line="276" w:lineRule="auto"/></w:pPr>'
                      '<w:rPr><w:sz w:val="24"/></w:rPr></w:style>'
                      '<w:style w:type="character" w:default="1" w:styleId="Plain"><w:rPr><w:color w:val="112233"/>'
                      '</w:rPr></w:style>'
                      '<w:style w:type="character" w:styleId="Loud"><w:rPr><w:b/></w:rPr></w:style>')


def test_paragraphs_naming_no_style_take_the_default_paragraph_style_everywhere(tmp_path):
    row = '<w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr>'
    box = ('<w:p><w:r><w:pict><v:shape style="position:absolute;margin-left:300pt;margin-top:0;width:150pt;'
           'height:60pt"><v:textbox><w:txbxContent>' + para("boxed") + '</w:txbxContent></v:textbox></v:shape>'
           '</w:pict></w:r></w:p>')
    note = part("w:footnotes", '<w:footnote w:id="1"><w:p><w:r><w:t>noted</w:t></w:r></w:p></w:footnote>')
    body = (para("Para one") + '<w:p><w:r><w:t>Para two</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
            + f'<w:tbl><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>{row * 4}</w:tbl>' + box
            + sect('<w:headerReference w:type="default" r:id="rH"/>'))
    data = package(body, {"word/styles.xml": DEFAULT_STYLES, "word/footnotes.xml": note,
                          "word/header1.xml": part("w:hdr", para("headed")),
                          "word/_rels/document.xml.rels": rels(("rH", "header1.xml"))})
    _, [page] = convert(tmp_path, data)
    found = {t[3].rstrip("1"): t for t in texts(page)}
    sizes = {text: found[text][4].find("{http://www.w3.org/2000/svg}tspan").get("font-size")
             for text in ("Para one", "Para two", "cell", "boxed", "headed")}
    assert sizes == dict.fromkeys(sizes, "12")
    # 12-pt lines at 1.15 with 10 pt after: the baselines 25.9 pt apart, as the suites set them.
    assert found["Para two"][2] - found["Para one"][2] == pytest.approx(25.9, abs=0.1)
    cells = [t[2] for t in texts(page) if t[3] == "cell"]
    assert [round(b - a, 1) for a, b in zip(cells, cells[1:])] == [25.9] * 3
    # The default character style colours every run that names none.
    assert found["Para one"][4].find("{http://www.w3.org/2000/svg}tspan").get("fill") == "#112233"
    note_text = [t for t in texts(page) if t[3].endswith("noted")]
    assert note_text and note_text[0][4].findall("{http://www.w3.org/2000/svg}tspan")[-1].get("fill") == "#112233"


def test_a_run_naming_its_character_style_leaves_the_default_one(tmp_path):
    body = ('<w:p><w:r><w:t xml:space="preserve">plain </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Loud"/></w:rPr>'
            '<w:t>loud</w:t></w:r></w:p>')
    _, [page] = convert(tmp_path, package(body, {"word/styles.xml": DEFAULT_STYLES}))
    spans = {s.text: s for s in page.iter("{http://www.w3.org/2000/svg}tspan")}
    assert (spans["plain "].get("fill"), spans["plain "].get("font-weight")) == ("#112233", "400")
    assert (spans["loud"].get("fill"), spans["loud"].get("font-weight")) == ("#000000", "700")


# ---- sections and columns -------------------------------------------------------------------

LONG = "Words that run on and on to fill the column from its top to its foot. " * 40


@pytest.mark.parametrize("start, pages, second_page", [
    ("continuous", 1, 0),
    ("nextPage", 2, 1),
    ("evenPage", 2, 1),
    # The first section ends on page 1; an odd page start leaves page 2 blank.
    ("oddPage", 3, 2),
], ids=["continuous", "nextPage", "evenPage", "oddPage"])
def test_sections_start_where_their_type_says(tmp_path, start, pages, second_page):
    body = para("First") + section_break("") + para("Second") + sect(f'<w:type w:val="{start}"/>')
    _, found = convert(tmp_path, package(body))
    assert len(found) == pages
    where = {t[3]: (n, t[2]) for n, page in enumerate(found) for t in texts(page)}
    assert where["Second"][0] == second_page
    if start == "continuous":
        assert where["Second"][1] > where["First"][1]
    if pages == 3:
        assert texts(found[1]) == []


COLUMN_BREAK = '<w:r><w:br w:type="column"/></w:r>'


@pytest.mark.parametrize("cols, right_x", [
    ('<w:cols w:num="2" w:space="720"/>', 324),
    ('<w:cols w:num="3" w:space="360"/>', 234),
    ('<w:cols w:num="2" w:equalWidth="0"><w:col w:w="2880" w:space="720"/><w:col w:w="5040"/></w:cols>', 252),
], ids=["two-equal", "three-equal", "given-widths"])
def test_a_column_break_moves_the_text_to_the_next_column(tmp_path, cols, right_x):
    body = para("Left text") + f"<w:p>{COLUMN_BREAK}<w:r><w:t>Right text</w:t></w:r></w:p>" + sect(cols)
    _, [page] = convert(tmp_path, package(body))
    found = by_text(page)
    assert found["Left text"][1] == 72
    assert found["Right text"][1] == pytest.approx(right_x)
    assert found["Right text"][2] == found["Left text"][2]


def test_text_runs_on_into_the_next_column_then_the_next_page(tmp_path):
    body = para(LONG * 3) + sect('<w:cols w:num="2" w:space="720"/>')
    _, pages = convert(tmp_path, package(body))
    for page in pages[:-1]:
        xs = sorted({t[1] for t in texts(page)})
        assert xs == [72, 324]
        # Each column is 216 pt wide: no line of the first reaches the second.
        tops = {x: min(t[2] for t in texts(page) if t[1] == x) for x in xs}
        assert tops[72] == tops[324]
    assert len(pages) >= 2


def test_a_continuous_section_of_columns_goes_on_below_the_one_column_text(tmp_path):
    body = (para("Heading text") + section_break("") + para("Left text")
            + f"<w:p>{COLUMN_BREAK}<w:r><w:t>Right text</w:t></w:r></w:p>"
            + section_break('<w:type w:val="continuous"/><w:cols w:num="2" w:space="720"/>')
            + para("Closing text") + sect('<w:type w:val="continuous"/>'))
    _, [page] = convert(tmp_path, package(body))
    found = by_text(page)
    assert found["Heading text"][2] < found["Left text"][2] == found["Right text"][2] < found["Closing text"][2]
    assert (found["Left text"][1], found["Right text"][1], found["Closing text"][1]) == (72, 324, 72)


def test_headers_keep_the_page_width_in_a_section_of_columns(tmp_path):
    header = part("w:hdr", '<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t>Header right</w:t></w:r></w:p>')
    body = para(LONG * 2) + sect('<w:headerReference w:type="default" r:id="rH"/><w:cols w:num="2"/>')
    data = package(body, {"word/header1.xml": header, "word/_rels/document.xml.rels": rels(("rH", "header1.xml"))})
    _, pages = convert(tmp_path, data)
    assert by_text(pages[0])["Header right"][1] == 540


# ---- text-box outlines ----------------------------------------------------------------------


def shape_box(sppr, style=""):
    return ('<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="margin"><wp:posOffset>0</wp:posOffset>'
            '</wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>1270000</wp:posOffset></wp:positionV>'
            '<wp:extent cx="2540000" cy="635000"/><wp:docPr id="3" name="Box"/><a:graphic><a:graphicData>'
            f'<wps:wsp><wps:spPr>{sppr}</wps:spPr>{style}<wps:txbx><w:txbxContent>' + para("Boxed words")
            + '</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>')


WHITE = '<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'
LINE_STYLE = ('<wps:style><a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="1">'
              '<a:schemeClr val="accent1"/></a:fillRef></wps:style>')
VML_BOX = ('<w:p><w:r><w:pict><v:shape style="position:absolute;margin-left:0;margin-top:100pt;width:200pt;'
           'height:50pt"><v:textbox><w:txbxContent>' + para("Boxed words") + '</w:txbxContent></v:textbox>'
           '</v:shape></w:pict></w:r></w:p>')


@pytest.mark.parametrize("body, stroke", [
    (shape_box(WHITE), None),
    (shape_box(WHITE + '<a:ln w="12700"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln>'), "#C00000"),
    (shape_box(WHITE + '<a:ln w="12700"><a:noFill/></a:ln>', LINE_STYLE), None),
    (shape_box(WHITE, LINE_STYLE), "#4472C4"),
    (shape_box(WHITE + '<a:ln><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln>'), "#000000"),
    (VML_BOX, "#808080"),
], ids=["no-line", "own-line", "own-no-line-over-style", "style-line", "scheme-line", "vml-default"])
def test_text_boxes_have_the_outline_they_are_given(tmp_path, body, stroke):
    _, [page] = convert(tmp_path, package(body))
    rect, = by_kind(page, "floating-text-box")
    assert (rect.get("stroke") if rect.get("stroke") != "none" else None) == stroke


# ---- hyphen breaks --------------------------------------------------------------------------


def test_docx_lines_break_after_a_hyphen_between_letters(tmp_path):
    token = "Versionnpm-imagenpm-urlDownloadsdownloads-imagedownloads-url"
    body = para(token, rpr='<w:b/><w:sz w:val="72"/>') + sect('<w:pgSz w:w="12240" w:h="15840"/>')
    _, [page] = convert(tmp_path, package(body))
    lines = [t[3] for t in texts(page)]
    assert len(lines) > 1 and all(line.endswith("-") for line in lines[:-1])
    assert "".join(lines) == token


# ---- golden pages (compared in test_docx_office.py) -------------------------------------------


def golden_office_faces():
    """A Letter page of Cambria headings and Calibri paragraphs, 1-inch margins."""
    heading = '<w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:sz w:val="28"/>'
    text = '<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/>'
    body = (para("Quarterly notes", rpr=heading) + para(LONG[:600], rpr=text)
            + para("Outlook", rpr=heading) + para(LONG[:400], rpr=text.replace("Calibri", "Cambria")) + LETTER)
    return package(body)


def golden_two_columns():
    """A one-column heading, then a continuous section of two columns with a column break,
    then one column again."""
    body = (para("Two columns", rpr='<w:b/><w:sz w:val="28"/>') + section_break("")
            + para(LONG[:700]) + f"<w:p>{COLUMN_BREAK}<w:r><w:t>The second column starts here.</w:t></w:r></w:p>"
            + section_break('<w:type w:val="continuous"/><w:cols w:num="2" w:space="720"/>')
            + para("Below both columns.") + sect('<w:type w:val="continuous"/>'))
    return package(body)


LETTER = ('<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>'
          '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>')
