"""ODT packages and flat files built with zipfile and converted end to end: paragraphs,
headings, lists, styled runs, notes, tables with repeats, pictures, the notices and the
errors Python sees."""

import base64
import time

import pytest

from odf_builder import cell, content_xml, flat, gif, package, png, row, styles_xml, table, text_style
from odf_pages import all_text, convert, failure, images, lines, text_nodes

NOTICE = ("ODT bold, italic, text color, font size, and font family text styles are applied where supported; "
          "paragraph spacing/alignment, table styles, exact page geometry, and pagination are approximated")


def odt(body, automatic="", **kw):
    return package("text", body, automatic, **kw)


def roles(pages):
    return [(t[4].get("data-semantic-role"), t[3]) for page in pages for t in text_nodes(page)]


def test_headings_paragraphs_and_list_items(tmp_path):
    body = ('<text:h text:outline-level="9">Deep</text:h><text:h text:outline-level="0">Zero</text:h>'
            '<text:h text:outline-level="x">Word</text:h><text:h text:outline-level="3">Three</text:h>'
            '<text:p>Plain text</text:p>'
            '<text:list><text:list-item><text:list><text:list-item><text:p>Nested</text:p></text:list-item>'
            '</text:list></text:list-item></text:list><text:p>After</text:p>')
    report, pages = convert(tmp_path, odt(body), "doc.odt")
    assert roles(pages) == [("heading-6", "Deep"), ("heading-1", "Zero"), ("heading-1", "Word"),
                            ("heading-3", "Three"), ("paragraph", "Plain text"), ("list-item", "\u2022 Nested"),
                            ("paragraph", "After")]
    assert report["warnings"] == [NOTICE]


def test_bold_span_makes_rich_text_of_three_runs_and_equal_spans_merge(tmp_path):
    automatic = (text_style("B", "text", 'fo:font-weight="700"') + text_style("B2", "text", 'fo:font-weight="bold"')
                 + text_style("I", "text", 'fo:font-style="italic" fo:color="#1a2b3c" fo:font-size="0.25in"'))
    body = ('<text:p>one <text:span text:style-name="B">two</text:span><text:span text:style-name="B2"> more'
            '</text:span> three</text:p><text:p><text:span text:style-name="I">ital</text:span></text:p>')
    _, pages = convert(tmp_path, odt(body, automatic), "doc.odt")
    spans = [(s.text, s.get("font-weight")) for t in text_nodes(pages[0]) for s in t[4]]
    assert spans[:3] == [("one ", "400"), ("two more", "700"), (" three", "400")]
    italic = [s for t in text_nodes(pages[0]) for s in t[4] if s.text == "ital"][0]
    assert (italic.get("font-style"), italic.get("fill"), italic.get("font-size")) == ("italic", "#1A2B3C", "18")


def test_styles_xml_chain_font_faces_and_missing_style_warning(tmp_path):
    styles = styles_xml(
        '<style:default-style style:family="paragraph"><style:text-properties fo:font-size="9pt"/></style:default-style>'
        + text_style("Base", props='style:font-name="Serif Face"')
        + text_style("Child", props='fo:font-weight="bold"', parent="Base"),
        automatic='<office:font-face-decls/>')
    automatic = ('<style:font-face style:name="Serif Face" svg:font-family="\'Liberation Serif\'"/>'
                 + text_style("P1", props='fo:language="en"', parent="Child"))
    body = ('<text:p text:style-name="P1">Styled</text:p><text:p text:style-name="Nope">Missing</text:p>'
            '<text:p><text:span text:style-name="Gone">also</text:span></text:p>')
    report, pages = convert(tmp_path, odt(body, automatic, styles=styles), "doc.odt")
    styled = text_nodes(pages[0])[0][4][0]
    assert (styled.get("font-family"), styled.get("font-weight"), styled.get("font-size")) == \
        ("'Liberation Serif', 'Times New Roman', Times, serif", "700", "9")
    assert report["warnings"][1:] == [
        "some ODT character style properties are not rendered",
        "some ODT paragraph styles were missing or had cyclic/deep inheritance; default text properties were used"]


def test_footnote_keeps_the_paragraph_whole_and_shows_the_note_after_it(tmp_path):
    body = ('<text:p>Before note<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>'
            '<text:note-body><text:p>The note says this.</text:p></text:note-body></text:note> after note.</text:p>'
            '<text:p>Next paragraph<office:annotation><text:p>A comment</text:p></office:annotation> goes on.</text:p>')
    _, pages = convert(tmp_path, odt(body), "doc.odt")
    # The citation mark stands where the note is cited and before the note's own text.
    assert lines(pages) == ["Before note1 after note.", "1 The note says this.", "Next paragraph goes on.",
                            "A comment"]


def test_text_box_and_shape_text_inside_a_paragraph_do_not_swallow_its_text(tmp_path):
    body = ('<text:p>Left <draw:frame draw:name="Box"><draw:text-box><text:p>Boxed</text:p></draw:text-box>'
            '</draw:frame>right <draw:custom-shape><text:p>Shape</text:p></draw:custom-shape>end</text:p>')
    _, pages = convert(tmp_path, odt(body), "doc.odt")
    assert lines(pages) == ["Left right end", "Boxed", "Shape"]


def test_picture_inside_a_paragraph_splits_it_in_order(tmp_path):
    body = ('<text:p>Text before<draw:frame draw:name="Picture 1"><draw:image xlink:href="Pictures/a.png"/>'
            '</draw:frame>text after</text:p>')
    report, pages = convert(tmp_path, odt(body, entries={"Pictures/a.png": png(4, 3)}), "doc.odt")
    order = [child.tag.split("}")[1] for child in pages[0] if child.tag.endswith(("text", "image"))]
    assert order == ["text", "image", "text"]
    assert lines(pages) == ["Text before", "text after"]
    image = images(pages)[0]
    assert image.get("href").startswith("data:image/png;base64,")
    assert (image.get("aria-label"), image.get("width"), image.get("height")) == ("Picture 1", "4", "3")
    assert "ODT inline image anchors, wrapping, and frame placement are approximated as centered flow blocks" in \
        report["warnings"]


@pytest.mark.parametrize("flat_file", [False, True])
def test_page_anchored_picture_as_the_last_body_element_converts(tmp_path, flat_file):
    data = base64.b64encode(png(3, 3)).decode()
    frame = (f'<draw:frame text:anchor-type="page" draw:name="Logo"><draw:image><office:binary-data>{data}'
             '</office:binary-data></draw:image></draw:frame>')
    body = "<text:p>Only text</text:p>" + frame
    source = flat("text", body) if flat_file else odt(body)
    report, pages = convert(tmp_path, source, "doc.fodt" if flat_file else "doc.odt")
    assert lines(pages) == ["Only text"]
    assert len(images(pages)) == 1
    # A picture before the first paragraph opens no paragraph that the text could replace.
    (tmp_path / "first").mkdir()
    report, pages = convert(tmp_path / "first", odt(frame + "<text:p>After</text:p>"), "doc.odt")
    assert lines(pages) == ["After"] and len(images(pages)) == 1


@pytest.mark.parametrize("entries, href, warning", [
    ({"Pictures/a.pcx": b"\x0a\x05\x01\x08" + bytes(124)}, "Pictures/a.pcx",
     "unsupported ODT image types were omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn"),
    # A GIF without an image in it does not decode.
    ({"Pictures/a.gif": gif(), "Pictures/b.gif": gif()}, "Pictures/a.gif", "invalid ODT GIF/BMP/TIFF images were omitted"),
    ({}, "https://example.invalid/a.png", "external ODT image resources are not fetched"),
    ({}, "C:\\a.png", "external ODT image resources are not fetched"),
    ({}, "../a.png", "ODT image path escaped the package or was invalid and was omitted"),
    ({}, "Pictures/none.png", "missing ODT image parts were omitted"),
    ({}, " ", "ODT image without a package href was omitted"),
])
def test_pictures_left_out_give_one_warning_each(tmp_path, entries, href, warning):
    frame = f'<draw:frame><draw:image xlink:href="{href}"/></draw:frame>'
    report, pages = convert(tmp_path, odt(f"<text:p>x{frame}{frame}</text:p>", entries=entries), "doc.odt")
    assert not images(pages)
    assert report["warnings"].count(warning) == 1


def test_flat_file_embeds_inline_data_and_omits_linked_pictures(tmp_path):
    data = base64.b64encode(png()).decode()
    wrapped = "\n".join(data[i:i + 8] for i in range(0, len(data), 8))
    body = (f'<text:p>x<draw:frame><draw:image><office:binary-data>{wrapped}</office:binary-data></draw:image>'
            '</draw:frame><draw:frame><draw:image xlink:href="Pictures/a.png"/></draw:frame>'
            '<draw:frame><draw:image><office:binary-data>iVBORw0KGgo</office:binary-data></draw:image>'
            '</draw:frame></text:p>')
    report, pages = convert(tmp_path, flat("text", body), "Report.FODT")
    assert len(images(pages)) == 1
    assert "flat OpenDocument images and external resources are omitted; package-linked PNG/JPEG images are supported" \
        in report["warnings"]
    assert "malformed ODT inline office:binary-data image was omitted" in report["warnings"]


def test_tables_repeats_covered_cells_and_pictures_in_cells(tmp_path):
    spanned = '<table:table-cell table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell>'
    picture = '<draw:frame draw:name="Chart"><draw:image xlink:href="Pictures/a.png"/></draw:frame>'
    body = table(row(cell("H1"), cell("H2"), cell("H3")),
                 row(cell("r"), repeat=3),
                 row(spanned + "<table:covered-table-cell/>", cell(None, repeat=2)),
                 row(f"<table:table-cell><text:p>A</text:p><text:p>B{picture}</text:p></table:table-cell>"))
    report, pages = convert(tmp_path, odt(body, entries={"Pictures/a.png": png()}), "doc.odt")
    assert all_text(pages).split() == ["H1", "H2", "H3", "r", "r", "r", "wide", "A", "B"]
    # A table holding a picture is drawn in its styles, where a cell spans its columns.
    assert "ODT merged table cells are not expanded in the preview" not in report["warnings"]
    # The picture is drawn in its cell; the frame's name is no text.
    assert len(images(pages)) == 1


@pytest.mark.parametrize("body, message", [
    (table(row(cell("x"), repeat=10001)), "OpenDocument repeat count must be between 1 and 10000"),
    (table(row(cell("x"), repeat="2x")), "invalid OpenDocument repeat count for 'number-rows-repeated'"),
    (table(row(cell("x", repeat=0))), "OpenDocument repeat count must be between 1 and 10000"),
    ('<text:p>a<text:s text:c="0"/></text:p>', "OpenDocument repeat count must be between 1 and 10000"),
    # Cut short: the style scan of content.xml, which runs first, meets the end.
    ("<text:p>open", "ODT style XML ended with an incomplete element"),
])
def test_body_errors(tmp_path, body, message):
    data = odt(body) if not body.endswith("open") else odt("", content=content_xml("text", "")[:-40] + body)
    assert message in failure(tmp_path, data, "doc.odt")


def test_ten_thousand_by_ten_thousand_repeats_fail_at_once(tmp_path):
    body = table(row(cell(None, repeat=10000), repeat=10000))
    start = time.monotonic()
    assert "ODT table exceeds 200000 cells" in failure(tmp_path, odt(body), "doc.odt")
    assert time.monotonic() - start < 5


def test_spaces_tabs_and_line_breaks(tmp_path):
    # The renderer draws runs of spaces as one; the space itself must be there.
    _, pages = convert(tmp_path, odt('<text:p>a<text:s text:c="3"/>b<text:line-break/>c<text:s/>d</text:p>'), "doc.odt")
    assert [line.split() for line in lines(pages)] == [["a", "b"], ["c", "d"]]


@pytest.mark.parametrize("name, data, message", [
    ("doc.odt", package("text", "<text:p>x</text:p>", mimetype="application/vnd.oasis.opendocument.spreadsheet"),
     "unsupported OpenDocument text mimetype 'application/vnd.oasis.opendocument.spreadsheet'"),
    ("doc.odt", package("text", "<text:p>x</text:p>", mimetype="a" * 257), "ZIP entry mimetype is 257 bytes"),
    ("doc.odt", package("text", "<text:p>x</text:p>", mimetype=False), "mimetype"),
    ("doc.odt", flat("text", "<text:p>x</text:p>"), "ZIP"),
    ("doc.odt", package("text", "<text:p>x</text:p>", styles='<!DOCTYPE x><x/>'),
     "ODT style XML must not contain a document type declaration"),
    ("doc.odt", package("text", "", content='<!DOCTYPE x><x/>'),
     "OpenDocument content must not contain a document type declaration"),
    ("doc.fodt", b'<?xml version="1.0"?><!DOCTYPE x><x/>',
     "OpenDocument content must not contain a document type declaration"),
    ("doc.odt", package("text", "", content=b"<x>\xff</x>"), "ODT content is not UTF-8: 1 byte at offset"),
])
def test_input_errors(tmp_path, name, data, message):
    assert message in failure(tmp_path, data, name)


def test_flat_size_cap_and_event_budget(tmp_path):
    data = flat("text", "<text:p>x</text:p>")
    for sub in "abcd":
        (tmp_path / sub).mkdir()
    convert(tmp_path / "a", data, "exact.fodt", max_input_bytes=len(data))
    # One byte less is refused by the driver's own input check before the reader runs.
    packaged = odt("<text:p>x</text:p>", styles=styles_xml())
    assert "ODT style XML exceeds 0 parser events" in failure(tmp_path / "c", packaged, "doc.odt", max_xml_events=0)
    # A flat file's one document is its content document.
    assert "ODT content.xml exceeds 0 parser events" in failure(tmp_path / "d", data, "doc.fodt", max_xml_events=0)


@pytest.mark.parametrize("data, name, message", [
    # styles.xml fits the budget; the content document is scanned for its automatic styles
    # before the body walk and meets the budget there: the limit names the content.
    (odt("<text:p>x</text:p>" * 100, styles=styles_xml()), "doc.odt", "ODT content.xml exceeds 60 parser events"),
    (odt("<text:p>x</text:p>" * 100), "doc.odt", "ODT content.xml exceeds 60 parser events"),
    (flat("text", "<text:p>x</text:p>" * 100), "doc.fodt", "ODT content.xml exceeds 60 parser events"),
    # A styles.xml over the budget is still the style part's limit.
    (odt("<text:p>x</text:p>", styles=styles_xml(styles="<x/>" * 100)), "doc.odt",
     "ODT style XML exceeds 60 parser events"),
], ids=["content-after-styles", "content-alone", "flat", "styles"])
def test_event_limit_names_its_part(tmp_path, data, name, message):
    assert failure(tmp_path, data, name, max_xml_events=60) == "safety limit exceeded: " + message


@pytest.mark.parametrize("deep, message", [
    # Nesting in the content document is the content's limit, whichever scan meets it first.
    (lambda d: odt("<text:span>" * d + "</text:span>" * d), "ODT XML nesting exceeds 256 elements"),
    (lambda d: odt("<text:p>x</text:p>",
                   styles=styles_xml().replace("<office:styles>", "<office:styles>" + "<x>" * d + "</x>" * d)),
     "ODT style XML nesting exceeds 256 elements"),
], ids=["content", "styles"])
def test_nesting_limit_names_its_part(tmp_path, deep, message):
    assert failure(tmp_path, deep(300), "doc.odt") == "safety limit exceeded: " + message


def page_layout(name, props):
    return f'<style:page-layout style:name="{name}"><style:page-layout-properties {props}/></style:page-layout>'


LETTER = page_layout("Letter", 'fo:page-width="8.5in" fo:page-height="11in"')
NARROW = page_layout("Narrow", 'fo:page-width="4in" fo:page-height="6in" fo:margin="0.5in" fo:margin-left="2cm"')
MASTERS = ('<style:master-page style:name="Standard" style:page-layout-name="Letter"/>'
           '<style:master-page style:name="Small" style:page-layout-name="Narrow"/>')
LONG = "<text:p>" + "word " * 400 + "</text:p>"


# The body is laid out on the page of the master page it starts with: its first paragraph
# style's master page, else "Standard", else the first; A4 when no layout is given or the
# one given is no page.
@pytest.mark.parametrize("styles, automatic, body, size, left", [
    (styles_xml(automatic=LETTER + NARROW, master=MASTERS), "", "<text:p>One paragraph.</text:p>", (612, 792), 54),
    (styles_xml(automatic=LETTER + NARROW, master=MASTERS),
     '<style:style style:name="P1" style:family="paragraph" style:master-page-name="Small"/>',
     '<text:p text:style-name="P1">Small page.</text:p>', (288, 432), 56.69),
    (styles_xml(automatic=NARROW, master='<style:master-page style:name="Other" style:page-layout-name="Narrow"/>'),
     "", "<text:p>First master.</text:p>", (288, 432), 56.69),
    (None, "", "<text:p>No styles.</text:p>", (595, 842), 54),
    (styles_xml(automatic=page_layout("Letter", 'fo:page-width="0in" fo:page-height="11in"'), master=MASTERS),
     "", "<text:p>No page.</text:p>", (595, 842), 54),
    (styles_xml(automatic=page_layout("Letter", 'fo:page-width="2in" fo:page-height="11in" fo:margin="1in"'),
                master=MASTERS), "", "<text:p>No text area.</text:p>", (595, 842), 54),
])
def test_page_size_and_margins_come_from_the_page_layout(tmp_path, styles, automatic, body, size, left):
    report, pages = convert(tmp_path, odt(body, automatic, styles=styles), "doc.odt")
    assert {(p["width_points"], p["height_points"]) for p in report["pages"]} == {size}
    assert text_nodes(pages[0])[0][1] == pytest.approx(left, abs=0.01)


def test_a_narrow_page_wraps_its_text_and_tables_to_its_own_text_area(tmp_path):
    styles = styles_xml(automatic=NARROW, master='<style:master-page style:name="Standard" '
                        'style:page-layout-name="Narrow"/>')
    body = LONG + table(row(cell("Name"), cell("Value")), row(cell("a"), cell("b")), name="T")
    report, pages = convert(tmp_path, odt(body, styles=styles), "doc.odt")
    _, a4 = convert(tmp_path, odt(body), "doc.odt")
    # 2 cm and half an inch of margins leave 181.3 points of text between them, 396 of height.
    cm = 72 / 2.54
    for page in pages:
        for _, x, y, text, _ in text_nodes(page):
            assert 2 * cm - 0.01 <= x < 288 - 36 and 36 <= y <= 432 - 36
    assert len(pages) > len(a4)
    box = next(p for page in pages for p in page.iter("{http://www.w3.org/2000/svg}path")
               if (p.get("id") or "").startswith("tbl_hdr_bg"))
    assert box.get("d").split()[3] == f"{288 - 36 - 2 * cm:.2f}"


def test_flat_text_reads_its_page_layout_from_its_one_document(tmp_path):
    styles = f"<office:styles/><office:master-styles>{MASTERS}</office:master-styles>"
    data = flat("text", "<text:p>Flat letter.</text:p>", LETTER + NARROW, styles)
    report, _ = convert(tmp_path, data, "doc.fodt")
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (612, 792)


def test_svg_picture_in_a_paragraph_is_embedded_at_its_size(tmp_path):
    picture = ('<svg xmlns="http://www.w3.org/2000/svg" width="40px" height="20px"><rect width="40" height="20"/>'
               '</svg>')
    body = '<text:p>Before<draw:frame><draw:image xlink:href="Pictures/a.svg"/></draw:frame>after</text:p>'
    _, pages = convert(tmp_path, odt(body, entries={"Pictures/a.svg": picture}), "doc.odt")
    image = images(pages)[0]
    assert image.get("href").startswith("data:image/svg+xml;base64,")
    assert (image.get("width"), image.get("height")) == ("40", "20")


A4_2CM = styles_xml(automatic=page_layout("A4", 'fo:page-width="21cm" fo:page-height="29.7cm" fo:margin="2cm"'),
                    master='<style:master-page style:name="Standard" style:page-layout-name="A4"/>')
SENTENCE = "The quick brown fox jumps over the lazy dog while the office suite sets its lines at full width. "


# Body lines are broken where the face itself would break them: the 481.9 points between
# 2 cm margins hold 19 words "aaaa" of 12 pt serif (a is 0.444 em, the space 0.25 em), 17 of
# its bold, 16 of sans-serif (0.556 and 0.278 em) and 13 of monospace (0.6 em each).
@pytest.mark.parametrize("props, words", [
    ('style:font-name="Liberation Serif"', 19),
    ('style:font-name="Liberation Serif" fo:font-weight="bold"', 17),
    ('style:font-name="Times New Roman" fo:font-style="italic"', 17),
    ('style:font-name="Liberation Sans"', 16),
    ('style:font-name="Liberation Mono"', 13),
], ids=["serif", "serif-bold", "serif-italic", "sans", "mono"])
def test_lines_are_as_long_as_the_face_sets_them(tmp_path, props, words):
    automatic = text_style("P1", props=props + ' fo:font-size="12pt"')
    body = '<text:p text:style-name="P1">' + "aaaa " * 100 + "</text:p>"
    _, pages = convert(tmp_path, odt(body, automatic, styles=A4_2CM), "doc.odt")
    counts = [len(line.split()) for line in lines(pages)]
    assert counts[:-1] == [words] * (len(counts) - 1) and sum(counts) == 100


def test_running_text_of_12pt_serif_fills_the_line_as_an_office_suite_does(tmp_path):
    automatic = ('<style:font-face style:name="Liberation Serif" svg:font-family="\'Liberation Serif\'"/>'
                 + text_style("P1", props='style:font-name="Liberation Serif" fo:font-size="12pt"'))
    body = '<text:p text:style-name="P1">' + SENTENCE * 20 + "</text:p>"
    _, pages = convert(tmp_path, odt(body, automatic, styles=A4_2CM), "doc.odt")
    full = lines(pages)[:-1]
    assert len(full) >= 15 and all(94 <= len(line) <= 106 for line in full)


LEFT = 72 / 2.54 * 2  # the 2 cm margin
TEXT_WIDTH = 595.2756 - 2 * LEFT


def wrapped_picture(tmp_path, graphic, frame_attrs, styles=A4_2CM, text="aaaa " * 200, parent=""):
    automatic = (f'<style:style style:name="fr1" style:family="graphic"{parent}><style:graphic-properties {graphic}/>'
                 '</style:style>' + text_style("P1", props='style:font-name="Liberation Serif" fo:font-size="12pt"'))
    body = (f'<text:p text:style-name="P1"><draw:frame draw:style-name="fr1" svg:width="2in" svg:height="1in" '
            f'{frame_attrs}><draw:image xlink:href="Pictures/a.png"/></draw:frame>{text}</text:p>')
    report, pages = convert(tmp_path, odt(body, automatic, styles=styles, entries={"Pictures/a.png": png(4, 2)}),
                            "doc.odt")
    return report, pages


# A picture whose frame style wraps text round it stands where its style puts it, at the
# frame's size, and the paragraph's first lines fill the room on the side the wrap gives;
# past the picture the lines take the whole width again. Without a wrap, or anchored as a
# character, it is a centred block the text goes on below.
@pytest.mark.parametrize("graphic, frame_attrs, image_x, text_x, beside", [
    ('style:wrap="right" style:horizontal-pos="left"', 'text:anchor-type="paragraph"', 0, 144 + 7.2, True),
    ('style:wrap="left" style:horizontal-pos="right"', 'text:anchor-type="paragraph"', TEXT_WIDTH - 144, 0, True),
    ('style:wrap="dynamic" style:horizontal-pos="from-left"', 'text:anchor-type="char" svg:x="4in"', 288, 0, True),
    ('style:wrap="parallel" style:horizontal-pos="from-left"', 'svg:x="0.5in"', 36, 36 + 144 + 7.2, True),
    ('style:wrap="run-through" style:horizontal-pos="center"', 'text:anchor-type="paragraph"',
     (TEXT_WIDTH - 144) / 2, 0, True),
    ('style:wrap="none"', 'text:anchor-type="paragraph"', (TEXT_WIDTH - 144) / 2, 0, False),
    ('style:wrap="parallel"', 'text:anchor-type="as-char"', (TEXT_WIDTH - 144) / 2, 0, False),
], ids=["right", "left", "dynamic-wider-side", "parallel-from-left", "run-through", "none", "as-char"])
def test_text_flows_round_a_picture_as_its_frame_style_wraps(tmp_path, graphic, frame_attrs, image_x, text_x,
                                                            beside):
    report, pages = wrapped_picture(tmp_path, graphic, frame_attrs)
    image = images(pages)[0]
    x, y = float(image.get("x")), float(image.get("y"))
    assert (float(image.get("width")), float(image.get("height"))) == (144, 72)
    assert x == pytest.approx(LEFT + image_x, abs=0.01)
    nodes = text_nodes(pages[0])
    assert nodes[0][1] == pytest.approx(LEFT + text_x, abs=0.01)
    assert (nodes[0][2] < y + 72) == beside
    below = [n for n in nodes if n[2] > y + 72 + 7.2 + 14]  # lines starting below the picture and its gap
    assert below and all(n[1] == pytest.approx(LEFT, abs=0.01) for n in below)
    counts = [len(n[3].split()) for n in nodes]
    if beside and "run-through" not in graphic:
        assert counts[0] < counts[len(counts) // 2]
    placed = "ODT inline image anchors, wrapping, and frame placement are approximated as centered flow blocks"
    assert (placed in report["warnings"]) != beside


def test_a_frame_style_takes_its_wrap_from_its_parent_and_the_default_graphic_style(tmp_path):
    graphics = ('<style:default-style style:family="graphic"><style:graphic-properties style:wrap="right"/>'
                '</style:default-style><style:style style:name="Graphics" style:family="graphic">'
                '<style:graphic-properties style:horizontal-pos="left"/></style:style>')
    styles = styles_xml(graphics, automatic=page_layout("A4", 'fo:page-width="21cm" fo:page-height="29.7cm" '
                                                              'fo:margin="2cm"'),
                        master='<style:master-page style:name="Standard" style:page-layout-name="A4"/>')
    _, pages = wrapped_picture(tmp_path, "", 'text:anchor-type="paragraph"', styles=styles,
                               parent=' style:parent-style-name="Graphics"')
    assert float(images(pages)[0].get("x")) == pytest.approx(LEFT, abs=0.01)
    assert text_nodes(pages[0])[0][1] == pytest.approx(LEFT + 144 + 7.2, abs=0.01)


# Lines set at face widths stand at the faces' line spacing (1.15 times 12 points), and
# paragraphs are as far apart as their style's margins say (none when it gives none).
@pytest.mark.parametrize("paragraph_props, gap", [
    ("", 0),
    ('fo:margin-top="0cm" fo:margin-bottom="0.25cm"', 0.25 * 72 / 2.54),
    ('fo:margin-top="6pt" fo:margin-bottom="4pt"', 10),
], ids=["no-margins", "bottom", "both"])
def test_lines_and_paragraphs_are_spaced_as_their_styles_say(tmp_path, paragraph_props, gap):
    automatic = ('<style:style style:name="P1" style:family="paragraph">'
                 f'<style:paragraph-properties {paragraph_props}/>'
                 '<style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/></style:style>')
    body = ('<text:p text:style-name="P1">' + "aaaa " * 40 + "</text:p>") * 2
    _, pages = convert(tmp_path, odt(body, automatic, styles=A4_2CM), "doc.odt")
    ys = [n[2] for n in text_nodes(pages[0])]
    assert len(ys) == 6
    steps = [b - a for a, b in zip(ys, ys[1:])]
    assert steps[0] == pytest.approx(13.8) and steps[1] == pytest.approx(13.8)
    assert steps[2] == pytest.approx(13.8 + gap)


def test_frame_lengths_past_any_page_are_no_place(tmp_path):
    automatic = ('<style:style style:name="fr1" style:family="graphic"><style:graphic-properties style:wrap="right" '
                 'style:horizontal-pos="from-left" style:vertical-pos="from-top"/></style:style>')
    body = ('<text:p><draw:frame draw:style-name="fr1" svg:width="1e308in" svg:height="1e308in" svg:x="1e308in" '
            'svg:y="-1e308in"><draw:image xlink:href="Pictures/a.png"/></draw:frame>text beside</text:p>')
    _, pages = convert(tmp_path, odt(body, automatic, entries={"Pictures/a.png": png(4, 2)}), "doc.odt")
    image = images(pages)[0]
    assert [float(image.get(k)) for k in ("x", "y", "width", "height")] == [54, 54, 4, 2]


LETTER_LAYOUT = ('<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" '
                 'fo:page-height="11in" fo:margin="1in"/></style:page-layout>')


@pytest.mark.parametrize("kind, body, styles", [
    # An empty template: one blank page of its page layout, as the office suite prints it.
    ("template", "<text:p/>", styles_xml(automatic=LETTER_LAYOUT,
                                         master='<style:master-page style:name="Standard" style:page-layout-name="pm1"/>')),
    ("blank paragraphs", "<text:p> \t </text:p><text:p/>", None),
    ("no body at all", "", None),
])
def test_a_document_without_text_is_one_blank_page_of_its_layout(tmp_path, kind, body, styles):
    mimetype = "application/vnd.oasis.opendocument.text-template" if kind == "template" else None
    report, pages = convert(tmp_path, package("text", body, styles=styles, mimetype=mimetype), "doc.ott")
    assert report["page_count"] == 1 and [line for line in lines(pages) if line.strip()] == []
    size = (pages[0].get("width"), pages[0].get("height"))
    assert size == (("612pt", "792pt") if styles else ("595pt", "842pt"))


def styles_only_package(styles):
    """A template of styles alone: mimetype and styles.xml, no content.xml (as the office
    suite's own style templates are)."""
    import io
    import zipfile
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text-template")
        if styles is not None:
            z.writestr("styles.xml", styles)
    return buffer.getvalue()


def test_a_template_of_styles_alone_is_one_blank_page_of_its_layout(tmp_path):
    styles = styles_xml(automatic=LETTER_LAYOUT,
                        master='<style:master-page style:name="Standard" style:page-layout-name="pm1"/>')
    report, pages = convert(tmp_path, styles_only_package(styles), "Default.ott")
    assert report["page_count"] == 1 and [line for line in lines(pages) if line.strip()] == []
    assert (pages[0].get("width"), pages[0].get("height")) == ("612pt", "792pt")
    # Without styles.xml either, the package is still refused for its missing content.
    assert "content.xml" in failure(tmp_path, styles_only_package(None), "Empty.ott")
