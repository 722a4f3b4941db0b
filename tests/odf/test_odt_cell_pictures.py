"""Pictures in table cells of text documents: drawn in their cells, above the cell's text,
never their frame's draw:name as text; the body's pictures as before."""

import base64

import pytest

from odf_builder import flat, package, png
from odf_pages import all_text, convert, images, text_nodes

NOTICE_GONE = "ODT images inside tables are represented by alt text because table-cell image layout is unavailable"


def frame(inside, name="graphics2"):
    return (f'<draw:frame draw:name="{name}" text:anchor-type="as-char" svg:width="1in" svg:height="0.5in">'
            f"{inside}</draw:frame>")


LINKED = frame('<draw:image xlink:href="Pictures/a.png"/>')
INLINE = frame(f"<draw:image><office:binary-data>{base64.b64encode(png(6, 3)).decode()}</office:binary-data>"
               "</draw:image>")


def cell(inner):
    return f"<table:table-cell>{inner}</table:table-cell>"


def table(*rows, header=()):
    columns = max(len(r) for r in (*rows, *header))
    head = ("<table:table-header-rows>" + "".join("<table:table-row>" + "".join(r) + "</table:table-row>"
                                                  for r in header) + "</table:table-header-rows>") if header else ""
    return (f'<table:table><table:table-column table:number-columns-repeated="{columns}"/>{head}'
            + "".join("<table:table-row>" + "".join(r) + "</table:table-row>" for r in rows) + "</table:table>")


def caption_cell(picture):
    return cell(f"<text:p>{picture}Caption</text:p>")


@pytest.mark.parametrize("body, kind", [
    # The recipe: a linked picture before its caption in a cell.
    (table([caption_cell(LINKED), cell("<text:p>Other</text:p>")]), "odt"),
    # In a header row, in a later row, and an inline picture of a flat file.
    (table([cell("<text:p>Body</text:p>"), cell("<text:p>x</text:p>")],
           header=[[caption_cell(LINKED), cell("<text:p>Other</text:p>")]]), "odt"),
    (table([cell("<text:p>Head</text:p>"), cell("<text:p>Other</text:p>")], [caption_cell(LINKED), cell("")]), "odt"),
    (table([caption_cell(INLINE), cell("<text:p>Other</text:p>")]), "fodt"),
    # In a table inside a cell.
    (table([cell("<text:p>Outer</text:p>" + table([caption_cell(LINKED)])), cell("<text:p>Other</text:p>")]), "odt"),
])
def test_pictures_in_cells_are_drawn_in_them(tmp_path, body, kind):
    if kind == "odt":
        report, pages = convert(tmp_path, package("text", body, entries={"Pictures/a.png": png(8, 4)}), "doc.odt")
    else:
        report, pages = convert(tmp_path, flat("text", body), "doc.fodt")
    drawn = images(pages)
    assert len(drawn) == 1
    words = all_text(pages)
    assert "Caption" in words and "graphics2" not in words and "[" not in words
    assert NOTICE_GONE not in report["warnings"]
    # The picture stands above its caption, in the caption's column.
    caption = next(t for t in text_nodes(pages[0]) if "Caption" in t[3])
    picture = drawn[0]
    assert float(picture.get("y")) + float(picture.get("height")) <= caption[2]
    assert abs(float(picture.get("x")) - caption[1]) < 20


def test_a_picture_keeps_its_frame_size_within_its_column(tmp_path):
    wide = frame('<draw:image xlink:href="Pictures/a.png"/>').replace('svg:width="1in"', 'svg:width="20in"')
    body = table([caption_cell(wide), cell("<text:p>Other</text:p>")])
    _, pages = convert(tmp_path, package("text", body, entries={"Pictures/a.png": png(8, 4)}), "doc.odt")
    other = next(t for t in text_nodes(pages[0]) if t[3] == "Other")
    picture = images(pages)[0]
    assert float(picture.get("x")) + float(picture.get("width")) <= other[1] + 0.01


def test_a_cell_picture_takes_its_description_as_alternative_text(tmp_path):
    described = frame('<draw:image xlink:href="Pictures/a.png"/><svg:desc>Logo of the firm</svg:desc>')
    body = table([caption_cell(described), cell("<text:p>Other</text:p>")])
    _, pages = convert(tmp_path, package("text", body, entries={"Pictures/a.png": png(8, 4)}), "doc.odt")
    assert [image.get("aria-label") for image in images(pages)] == ["Logo of the firm"]
    assert "Logo" not in all_text(pages)


def test_pictures_outside_tables_are_drawn_as_before(tmp_path):
    body = f"<text:p>Before</text:p><text:p>{LINKED}</text:p><text:p>After</text:p>"
    _, pages = convert(tmp_path, package("text", body, entries={"Pictures/a.png": png(8, 4)}), "doc.odt")
    assert len(images(pages)) == 1 and "graphics2" not in all_text(pages)
