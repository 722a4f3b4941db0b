"""Table cells of ODT and ODS wrap onto as many lines as their text needs: no word is lost
to "…", rows grow with their lines, rows move to the next page whole when they fit there,
and a row taller than a page goes on over the next pages below the repeated header."""

import re

from odf_builder import cell, package, row, table
from odf_pages import convert, failure, lines, text_nodes

SVG = "{http://www.w3.org/2000/svg}"
BOTTOM = 788


def words(text):
    return re.findall(r"\w+", text)


def cell_lines(page):
    return [t for t in text_nodes(page) if t[4].get("data-semantic-role") == "table-cell"]


def row_boxes(page):
    """(top, height) of every body row background, from its "M x,y h w v h ..." path."""
    boxes = []
    for path in page.iter(SVG + "path"):
        if (path.get("id") or "").startswith("tbl_row_bg"):
            m = re.match(r"M [\d.]+,([\d.]+) h [\d.]+ v ([\d.]+)", path.get("d"))
            boxes.append((float(m.group(1)), float(m.group(2))))
    return boxes


LONG = " ".join(f"word{i}" for i in range(60))


def test_a_long_odt_cell_wraps_whole_and_its_row_grows(tmp_path):
    body = table(row(cell("Name"), cell("Description")), row(cell("first"), cell(LONG)), row(cell("next"), cell("x")))
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    assert len(pages) == 1
    texts = [t[3] for t in cell_lines(pages[0])]
    assert "\u2026" not in "".join(texts)
    description = [t for t in cell_lines(pages[0]) if t[3] not in ("first", "next", "x")]
    assert len(description) > 1
    # The lines hold every word in order, one line step apart.
    assert words(" ".join(t[3] for t in description)) == words(LONG)
    steps = {round(b[2] - a[2], 2) for a, b in zip(description, description[1:])}
    assert steps == {12.0}
    (top1, height1), (top2, height2) = row_boxes(pages[0])
    assert height1 == 24 + 12 * (len(description) - 1)
    assert top2 == top1 + height1 and height2 == 24
    # The next row's text sits below the last line of the long cell.
    assert [t for t in cell_lines(pages[0]) if t[3] == "next"][0][2] > description[-1][2]


def test_one_line_cells_keep_the_one_line_geometry(tmp_path):
    body = table(row(cell("A"), cell("B")), row(cell("1"), cell("2")), row(cell("3"), cell("4")))
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    boxes = row_boxes(pages[0])
    assert [h for _, h in boxes] == [24, 24]
    assert boxes[1][0] - boxes[0][0] == 24
    for t in cell_lines(pages[0]):
        top = [b for b in boxes if b[0] < t[2] < b[0] + b[1]][0][0]
        assert round(t[2] - top, 2) == 15.6


def test_a_row_that_does_not_fit_moves_whole_to_the_next_page(tmp_path):
    rows = [row(cell(f"r{i}"), cell("short")) for i in range(27)] + [row(cell("last"), cell(LONG))]
    _, pages = convert(tmp_path, package("text", table(row(cell("H1"), cell("H2")), *rows)), "doc.odt")
    assert len(pages) == 2
    second = cell_lines(pages[1])
    assert second[0][3] == "last"
    assert words(" ".join(t[3] for t in second[1:])) == words(LONG)
    assert [t[3] for t in text_nodes(pages[1]) if t[4].get("data-semantic-role") == "table-header"] == ["H1", "H2"]


def test_a_cell_taller_than_a_page_goes_on_over_the_next_pages(tmp_path):
    text = " ".join(f"w{i}" for i in range(3000))
    body = table(row(cell("Key"), cell("Value")), row(cell("k"), cell(text)), row(cell("after"), cell("end")))
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    assert len(pages) >= 3
    drawn = []
    for page in pages:
        assert [t[3] for t in text_nodes(page) if t[4].get("data-semantic-role") == "table-header"] == ["Key", "Value"]
        for _, _, y, content, _ in cell_lines(page):
            assert y <= BOTTOM
            drawn.append(content)
        for top, height in row_boxes(page):
            assert top + height <= BOTTOM + 0.01
    assert words(" ".join(d for d in drawn if d not in ("k", "after", "end"))) == words(text)
    assert drawn[-2:] == ["after", "end"]


def test_short_cells_beside_a_long_one_keep_their_words_whole(tmp_path):
    # Every column first gets room for its longest word and its insets; only the rest of
    # the width follows how much text a column holds.
    body = table(row(cell("Name"), cell("Description"), cell("Price"), cell("Quantity")),
                 row(cell("first"), cell(LONG), cell("3.50"), cell("12")),
                 row(cell("second"), cell(LONG), cell("1024.75"), cell("3")))
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    header = [t[3] for t in text_nodes(pages[0]) if t[4].get("data-semantic-role") == "table-header"]
    assert header == ["Name", "Description", "Price", "Quantity"]
    short = [t[3] for t in cell_lines(pages[0]) if not t[3].startswith("word")]
    assert short == ["first", "3.50", "12", "second", "1024.75", "3"]


def test_a_word_wider_than_its_column_is_cut_between_characters(tmp_path):
    word = "x" * 400
    body = table(row(cell("A"), cell("B"), cell("C")), row(cell("a"), cell(word), cell("c")))
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    pieces = [t[3] for t in cell_lines(pages[0]) if set(t[3]) == {"x"}]
    assert len(pieces) > 1 and "".join(pieces) == word


def test_a_wrapped_table_is_held_to_the_page_limit_as_it_grows(tmp_path):
    text = " ".join(f"w{i}" for i in range(20000))
    body = table(row(cell("Key"), cell("Value")), row(cell("k"), cell(text)))
    assert failure(tmp_path, package("text", body), "doc.odt", max_pages=3) == \
        "safety limit exceeded: the ODF Text conversion needs more pages than max_pages allows (3)"


def test_ods_cells_wrap_and_keep_their_paragraph_breaks(tmp_path):
    two = '<table:table-cell office:value-type="string"><text:p>first paragraph</text:p><text:p>second</text:p>' \
          '</table:table-cell>'
    body = ('<table:table table:name="S">' + row(cell("Head"), cell("Notes"))
            + "<table:table-row>" + cell("a") + two + "</table:table-row>"
            + row(cell("b"), cell(LONG)) + "</table:table>")
    _, pages = convert(tmp_path, package("spreadsheet", body), "book.ods")
    texts = lines(pages)
    assert "first paragraph" in texts and "second" in texts
    assert "\u2026" not in "".join(texts)
    assert words(" ".join(t for t in texts if t.startswith("word"))) == words(LONG)


WIDE = ["Date", "Agency", "Customer", "Campaign", "Publisher", "Format", "Inventory", "Impressions", "Clicks",
        "Revenue", "Conversion", "Placement"]


def wide_sheet(rows):
    return ('<table:table table:name="Wide">' + row(*[cell(h) for h in WIDE])
            + "".join(row(*[cell(f"{h[:3].lower()}{r}") for h in WIDE]) for r in range(rows)) + "</table:table>")


def test_a_sheet_wider_than_the_page_goes_on_in_bands_of_columns(tmp_path):
    # As a spreadsheet prints it: every row of the first columns, then from a fresh page
    # every row of the next ones, the first column repeated; no word is cut to make the
    # columns fit.
    _, pages = convert(tmp_path, package("spreadsheet", wide_sheet(3)), "book.ods")
    assert len(pages) == 2
    headers = [[t[3] for t in text_nodes(p) if t[4].get("data-semantic-role") == "table-header"] for p in pages]
    assert headers[1][0] == "Date" and headers[0] + headers[1][1:] == WIDE
    first = len(headers[0])
    for page, columns in zip(pages, (WIDE[:first], WIDE[:1] + WIDE[first:])):
        assert [t[3] for t in cell_lines(page)] == [f"{h[:3].lower()}{r}" for r in range(3) for h in columns]


def test_column_bands_keep_the_page_limit_and_odt_tables_go_on_in_bands_too(tmp_path):
    assert failure(tmp_path, package("spreadsheet", wide_sheet(3)), "book.ods", max_pages=1) == \
        "safety limit exceeded: the ODF Spreadsheet conversion needs more pages than max_pages allows (1)"
    # A text document's table too: every header whole, in bands that repeat the first.
    body = table(*[row(*[cell(h) for h in WIDE]), row(*[cell("x") for _ in WIDE])])
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    headers = [t[3] for p in pages for t in text_nodes(p) if t[4].get("data-semantic-role") == "table-header"]
    assert len(pages) > 1 and list(dict.fromkeys(headers)) == WIDE
    assert headers.count("Date") == len(pages)


def test_a_table_of_more_columns_than_fit_goes_on_in_bands_of_readable_columns(tmp_path):
    # Forty columns of long words in a text document: wrapped in forty slivers every line
    # would hold a character; in bands every column keeps room for a few characters a line.
    text = "y" * 3000
    body = table(row(*[cell(f"h{c}") for c in range(40)]), row(*[cell(text) for _ in range(40)]))
    _, pages = convert(tmp_path, package("text", body), "doc.odt", max_pages=10000)
    cells = [t[3] for page in pages for t in cell_lines(page)]
    assert min(len(c) for c in cells[:-1]) >= 4
    headers = [t[3] for page in pages for t in text_nodes(page) if t[4].get("data-semantic-role") == "table-header"]
    # The bands come in column order, each header drawn again on its continuation pages,
    # and every band after the first begins with the first column again.
    assert list(dict.fromkeys(headers)) == [f"h{c}" for c in range(40)]
    assert headers[:3] == ["h0", "h1", "h2"] and headers[3] == "h0"
    assert headers[headers.index("h3") - 1] == "h0"
    assert set("".join(cells)) == {"y"} and len("".join(cells)) % len(text) == 0
    assert len("".join(cells)) > len(text * 40)
