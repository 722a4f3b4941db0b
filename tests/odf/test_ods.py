"""ODS packages and flat files built with zipfile and converted end to end: sheet headings,
cell tables with repeats and typed values, clipped trailing repeats, pictures, the notices
and the errors Python sees."""

import base64
import struct
import time
import zlib

import pytest

from odf_builder import cell, flat, gif, package, png, row, table
from odf_pages import all_text, convert, failure, images, lines, text_nodes

NOTICE = "ODS cell styles, number formats, conditional formatting, and print layout are not reproduced"
IMAGES_NOTICE = ("ODS package-linked PNG/JPEG images are rendered after the sheet table; cell anchors, frame "
                 "dimensions, and z-order are approximated")


WORDS = "word " * 6000
TEXT_BUDGET = "safety limit exceeded: ODS spreadsheet text expands beyond 134217728 bytes"


def ods(body, **kw):
    return package("spreadsheet", body, **kw)


def cells_by_role(pages, role):
    return [t[3] for page in pages for t in text_nodes(page) if t[4].get("data-semantic-role") == role]


def test_sheet_heading_header_row_typed_values_and_paragraphs(tmp_path):
    body = table(
        row(cell("Name"), cell("Share"), cell("Flag")),
        row(cell("a", attrs=' office:value-type="string"'),
            '<table:table-cell office:value-type="percentage" office:value="0.5"><text:p>50%</text:p></table:table-cell>',
            '<table:table-cell office:value-type="boolean" office:boolean-value="true"/>'),
        row('<table:table-cell office:value-type="float" office:value="0.5"/>',
            '<table:table-cell office:value-type="date" office:date-value="2024-01-02"><text:p> </text:p></table:table-cell>',
            '<table:table-cell><text:p>a</text:p><text:p>b</text:p></table:table-cell>'),
        name="Data")
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert cells_by_role(pages, "heading-2") == ["Data"]
    assert cells_by_role(pages, "table-header") == ["Name", "Share", "Flag"]
    assert all_text(pages).split()[4:] == ["a", "50%", "true", "0.5", "2024-01-02", "a", "b"]
    assert report["warnings"] == [NOTICE]


def test_repeats_header_rows_covered_cells_and_unnamed_sheets(tmp_path):
    spanned = '<table:table-cell table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell>'
    first = table(row(cell("x", repeat=3)), row(cell("y", repeat="+2")))
    second = table(row(spanned, "<table:covered-table-cell/>", cell("z")),
                   header=[row(cell("H"), repeat=2)])
    _, pages = convert(tmp_path, ods(first + second), "book.ods")
    assert cells_by_role(pages, "heading-2") == ["Sheet 1", "Sheet 3"]
    assert all_text(pages).split() == ["Sheet", "1", "x", "x", "x", "y", "y", "Sheet", "3", "H", "H", "wide", "z"]


def test_trailing_repeats_of_a_whole_sheet_convert_fast_without_empty_pages(tmp_path):
    body = table(row(cell("a"), cell("b"), cell(None, repeat=16382)),
                 row(cell(None, repeat=1024), repeat=1048570),
                 row(cell(None, repeat=16384)),
                 name="Big")
    start = time.monotonic()
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert time.monotonic() - start < 10
    assert report["page_count"] == 1
    assert all_text(pages).split() == ["Big", "a", "b"]


def test_empty_rows_past_the_repeat_limit_between_content_rows_stay_rows_under_the_row_bound(tmp_path):
    body = table(row(cell("top")), row(cell(None), repeat=10001), row(cell("bottom")))
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert lines(pages)[-1] == "bottom" and report["page_count"] > 1
    body = table(row(cell("top")), row(cell(None), repeat=200000), row(cell("bottom")))
    assert "ODS sheet exceeds 100000 rows" in failure(tmp_path, ods(body), "again.ods")


@pytest.mark.parametrize("body, message", [
    (table(row(cell("x", repeat=10001))), "ODS repeat count must be between 1 and 10000"),
    (table(row(cell("x", repeat=0))), "ODS repeat count must be between 1 and 10000"),
    (table(row(cell("x"), cell("y"), repeat=100001)), "ODS repeat count must be between 1 and 10000"),
    (table(row(cell("x", repeat="-1"))), "invalid ODS repeat count for 'number-columns-repeated'"),
    (table(row(cell("x", repeat=" 3"))), "invalid ODS repeat count for 'number-columns-repeated'"),
    (table(row(cell("x", repeat=""))), "invalid ODS repeat count for 'number-columns-repeated'"),
    (table(row(cell("x", repeat=21), repeat=10000)), "ODS sheet exceeds 200000 cells"),
    (table(row("<table:table-cell>" + table(row(cell("in"))) + "</table:table-cell>")),
     "nested OpenDocument spreadsheet tables are unsupported"),
    (table(row()) + table(), "OpenDocument Spreadsheet contains no renderable sheets"),
    # Each copy of a repeated cell or row shows the whole text: 30 KB drawn 100,000 times,
    # or 5,000 times in one row, is refused before the copies are made.
    (table(row(cell(WORDS, repeat=50), repeat=2000)), TEXT_BUDGET),
    (table(row(cell(WORDS, repeat=5000))), TEXT_BUDGET),
    (table(row(cell(WORDS), repeat=5000)), TEXT_BUDGET),
])
def test_sheet_errors(tmp_path, body, message):
    # Pages enough that the text budget, not the page estimate, is what refuses.
    assert message in failure(tmp_path, ods(body), "book.ods", max_pages=10**9)


@pytest.mark.parametrize("name, data, message", [
    ("book.ods", package("spreadsheet", "", mimetype="application/vnd.oasis.opendocument.text"),
     "unsupported OpenDocument spreadsheet mimetype 'application/vnd.oasis.opendocument.text'"),
    ("book.ods", package("spreadsheet", "", content="<!DOCTYPE x><x/>"),
     "OpenDocument spreadsheet must not contain a document type declaration"),
    ("book.ods", package("spreadsheet", "", content=b"<x>\xc3</x>"), "ODS content is not UTF-8: "),
])
def test_input_errors(tmp_path, name, data, message):
    assert message in failure(tmp_path, data, name)


def test_mimetype_with_a_line_feed_and_flat_files_by_any_case(tmp_path):
    body = table(row(cell("v")))
    convert(tmp_path, ods(body, mimetype="application/vnd.oasis.opendocument.spreadsheet\n"), "book.ods")
    (tmp_path / "flat").mkdir()
    report, pages = convert(tmp_path / "flat", flat("spreadsheet", body), "book.FODS")
    assert all_text(pages).split() == ["Sheet", "1", "v"]


def test_formula_and_drawing_notices_and_text_outside_cells(tmp_path):
    body = ('<table:named-expressions><table:named-range table:name="r">ignored</table:named-range>'
            '</table:named-expressions>'
            + table(row('<table:table-cell table:formula="of:=1+1" office:value-type="float" office:value="2">'
                        '<text:p>2</text:p></table:table-cell>'),
                    '<table:shapes><draw:rect svg:width="1cm" svg:height="1cm"/></table:shapes>'))
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert report["warnings"] == [NOTICE, "ODS formulas are not recalculated; cached cell values are shown",
                                  "ODS embedded charts, vector drawings, text boxes, and OLE objects are omitted; "
                                  "package-linked PNG/JPEG images are supported"]
    assert "ignored" not in all_text(pages)


def png_header(width, height):
    """A PNG whose header declares a size; the probe reads nothing further."""
    ihdr = b"IHDR" + struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr))


def frame(href=None, name=None, inline=None):
    name_attr = f' draw:name="{name}"' if name is not None else ""
    if inline is not None:
        return (f'<draw:frame{name_attr}><draw:image><office:binary-data>{inline}</office:binary-data>'
                '</draw:image></draw:frame>')
    return f'<draw:frame{name_attr}><draw:image xlink:href="{href}"/></draw:frame>'


def test_linked_and_inline_pictures_follow_their_sheet_table(tmp_path):
    inline = base64.b64encode(png(2, 5)).decode()
    inline = "\r\n".join(inline[i:i + 10] for i in range(0, len(inline), 10))
    shapes = (frame("Pictures/a.png", "Logo") + frame("./Pictures/a.png", " ") + frame("/Pictures/a.png")
              + frame(inline=inline))
    body = table(row(cell("v")), f"<table:shapes>{shapes}</table:shapes>", name="S")
    report, pages = convert(tmp_path, ods(body, entries={"Pictures/a.png": png(3, 4)}), "book.ods")
    pictures = images(pages)
    assert len(pictures) == 4
    assert [p.get("aria-label") for p in pictures] == ["Logo", "Embedded image", "Embedded image", "Embedded image"]
    assert [(p.get("width"), p.get("height")) for p in pictures] == [("3", "4")] * 3 + [("2", "5")]
    assert report["warnings"] == [NOTICE, IMAGES_NOTICE]


@pytest.mark.parametrize("entries, href, warning", [
    ({"Pictures/a.gif": gif()}, "Pictures/a.gif", "unsupported ODS image types were omitted; only PNG and JPEG are embedded"),
    ({}, "../a.png", "ODS image path escaped the package or was invalid and was omitted"),
    ({}, "file:a.png", "external ODS image resources are not fetched"),
    ({}, "C:\\a.png", "external ODS image resources are not fetched"),
    ({}, "//server/a.png", "external ODS image resources are not fetched"),
    ({}, "Pictures/missing.png", "missing ODS image parts were omitted"),
    ({"Pictures/big.png": png_header(8000, 5001)}, "Pictures/big.png",
     "ODS images exceeding the per-image or total pixel limit were omitted"),
])
def test_pictures_left_out(tmp_path, entries, href, warning):
    body = table(row(cell("v")), f"<table:shapes>{frame(href)}{frame(href)}</table:shapes>")
    report, pages = convert(tmp_path, ods(body, entries=entries), "book.ods")
    assert not images(pages)
    assert report["warnings"].count(warning) == 1


def test_flat_file_omits_linked_pictures_and_pictures_outside_sheets(tmp_path):
    inline = base64.b64encode(png()).decode()
    body = frame(inline=inline) + table(row(cell("v")), frame("Pictures/a.png") + frame(inline=inline))
    report, pages = convert(tmp_path, flat("spreadsheet", body), "book.fods")
    assert len(images(pages)) == 1
    assert "ODS image outside a supported sheet was omitted" in report["warnings"]
    assert ("flat OpenDocument images and external resources are omitted; package-linked PNG/JPEG images are "
            "supported") in report["warnings"]


def test_trailing_empty_cells_of_styled_rows_add_no_columns(tmp_path):
    body = table(row(cell("Region"), cell("Total"), cell(None, repeat=1022)),
                 row(cell("North"), cell(None), cell("7"), cell(None, repeat=1021)),
                 row(cell(None, repeat=1024), repeat=3), name="S")
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert cells_by_role(pages, "table-header") == ["Region", "Total"]
    # The empty cell between two values stays; the row is longer than the header.
    assert [text.strip() for text in cells_by_role(pages, "table-cell")] == ["North", "", "7"]
    assert report["page_count"] == 1


def test_a_sheet_of_empty_cells_only_shows_its_heading(tmp_path):
    body = table(row(cell(None, repeat=1024), repeat=1048576), name="Blank") + table(row(), name="None")
    report, pages = convert(tmp_path, ods(body), "book.ods")
    assert lines(pages) == ["Blank"]


def test_a_flat_file_of_repeated_long_cells_is_refused_by_the_text_budget(tmp_path):
    body = table(row(cell(WORDS, repeat=50), repeat=2000))
    assert failure(tmp_path, flat("spreadsheet", body), "book.fods", max_pages=10**9) == TEXT_BUDGET
    # Under the default page limit the pages its repeats imply refuse it first, before its
    # text is copied.
    assert failure(tmp_path, flat("spreadsheet", body), "book.fods") == (
        "safety limit exceeded: the ODF Spreadsheet conversion needs more pages than max_pages allows (10000)")


def page_layout(name, props):
    return f'<style:page-layout style:name="{name}"><style:page-layout-properties {props}/></style:page-layout>'


LETTER = 'fo:page-width="21.59cm" fo:page-height="27.94cm" fo:margin="2cm"'
LEGAL_LANDSCAPE = 'fo:page-width="14in" fo:page-height="8.5in" style:print-orientation="landscape"'
PORTRAIT_WRITTEN_LANDSCAPE = 'fo:page-width="8.5in" fo:page-height="11in" style:print-orientation="landscape"'


@pytest.mark.parametrize("layouts, masters, table_master, size", [
    # The sheet's table style names its master page, whose layout sets the page.
    ({"pm1": LETTER}, {"Default": "pm1"}, "Default", ("612pt", "792pt")),
    ({"pm1": LETTER, "pm2": LEGAL_LANDSCAPE}, {"Default": "pm1", "Wide": "pm2"}, "Wide", ("1008pt", "612pt")),
    # A landscape page written with its portrait size turns.
    ({"pm1": PORTRAIT_WRITTEN_LANDSCAPE}, {"Default": "pm1"}, "Default", ("792pt", "612pt")),
    # A table style without a master page prints on "Default".
    ({"pm1": LETTER}, {"Default": "pm1"}, None, ("612pt", "792pt")),
    # No page layouts at all: A4.
    ({}, {}, None, ("595pt", "842pt")),
])
def test_sheet_pages_take_their_master_pages_layout(tmp_path, layouts, masters, table_master, size):
    layout_xml = "".join(page_layout(n, p) for n, p in layouts.items())
    master_xml = "".join(f'<style:master-page style:name="{m}" style:page-layout-name="{l}"/>'
                         for m, l in masters.items())
    master_attr = f' style:master-page-name="{table_master}"' if table_master else ""
    automatic = f'<style:style style:name="ta1" style:family="table"{master_attr}/>'
    body = ('<table:table table:name="S" table:style-name="ta1">'
            + row(cell("a"), cell("b")) + row(cell("1"), cell("2")) + "</table:table>")
    from odf_builder import content_xml, styles_xml
    packaged = package("spreadsheet", "", styles=styles_xml(automatic=layout_xml, master=master_xml),
                       content=content_xml("spreadsheet", body, automatic))
    flat_doc = content_xml("spreadsheet", body, automatic + layout_xml,
                           styles=f"<office:styles/><office:master-styles>{master_xml}</office:master-styles>")
    for name, data in (("sheet.ods", packaged), ("sheet.fods", flat_doc.encode())):
        _, pages = convert(tmp_path, data, name)
        assert (pages[0].get("width"), pages[0].get("height")) == size, name
