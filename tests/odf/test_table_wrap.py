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
        "safety limit exceeded: HTML pagination exceeded maximum pages"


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
