"""Headers and footers of ODT documents, built with zipfile: the first master page that has
any shows its headers above the text area of every page and its footers below it, their page
fields numbering the pages; a part holding a table stands once before or after the body."""

import pytest

from odf_builder import flat, package, png, styles_xml
from odf_pages import convert, images, lines, text_nodes


def master(name, inner):
    return f'<style:master-page style:name="{name}" style:page-layout-name="pm1">{inner}</style:master-page>'


def p(text):
    return f"<text:p>{text}</text:p>"


HEADER_FOOTER = master("Standard", f"<style:header>{p('Top line')}</style:header>"
                                   f"<style:footer>{p('Page <text:page-number>3</text:page-number>')}</style:footer>")


@pytest.mark.parametrize("masters, expected", [
    (HEADER_FOOTER, ["Top line", "Body", "Page 1"]),
    # Left-page and first-page headers stand in only for a missing every-page header; a
    # hidden footer is not shown.
    (master("Standard", f"<style:header>{p('Right')}</style:header><style:header-left>{p('Left')}</style:header-left>"
                        f"<style:header-first>{p('First')}</style:header-first>"
                        f'<style:footer style:display="false">{p("Hidden")}</style:footer>'),
     ["Right", "Body"]),
    (master("Standard", f"<style:header-first>{p('First')}</style:header-first>"), ["First", "Body"]),
    # Only the first master page that has headers or footers is read.
    (master("Empty", "") + HEADER_FOOTER + master("Other", f"<style:header>{p('Other header')}</style:header>"),
     ["Top line", "Body", "Page 1"]),
    # A picture in a header is left out; a table in a footer reads as a table.
    (master("Standard", f'<style:header><text:p>Logo<draw:frame><draw:image xlink:href="Pictures/a.png"/>'
                        f"</draw:frame></text:p></style:header>"
                        "<style:footer><table:table><table:table-row><table:table-cell>" + p("Cell")
                        + "</table:table-cell></table:table-row></table:table></style:footer>"),
     ["Logo", "Body", "Cell"]),
])
def test_headers_and_footers_frame_every_page(tmp_path, masters, expected):
    data = package("text", p("Body"), styles=styles_xml(master=masters), entries={"Pictures/a.png": png()})
    _, pages = convert(tmp_path, data, "doc.odt")
    assert lines(pages) == expected
    assert images(pages) == []


def test_a_document_whose_only_text_is_its_header_converts(tmp_path):
    data = package("text", "<text:p/>", styles=styles_xml(master=HEADER_FOOTER))
    _, pages = convert(tmp_path, data, "doc.odt")
    assert lines(pages) == ["Top line", "Page 1"]


def test_flat_file_headers_come_from_its_own_master_styles(tmp_path):
    data = flat("text", p("Body"), styles=f"<office:styles/><office:master-styles>{HEADER_FOOTER}"
                                         "</office:master-styles>")
    _, pages = convert(tmp_path, data, "doc.fodt")
    assert lines(pages) == ["Top line", "Body", "Page 1"]


FIELDS = master("Standard", f"<style:header>{p('Report')}</style:header><style:footer>"
                            + p('Page <text:page-number text:select-page="current">12</text:page-number> of '
                                '<text:page-count>99</text:page-count>') + "</style:footer>")


def test_every_page_shows_its_own_number_and_the_page_count_in_its_margins(tmp_path):
    body = "".join(p(f"Paragraph {i} " + "word " * 60) for i in range(60))
    report, pages = convert(tmp_path, package("text", body, styles=styles_xml(master=FIELDS)), "doc.odt")
    count = len(pages)
    assert count >= 3
    for number, page in enumerate(pages, 1):
        nodes = text_nodes(page)
        header, footer = nodes[0], nodes[-1]
        assert (header[3], header[4].get("data-semantic-role")) == ("Report", "header")
        assert (footer[3], footer[4].get("data-semantic-role")) == (f"Page {number} of {count}", "footer")
        body_y = [n[2] for n in nodes[1:-1]]
        assert header[2] < 54 < min(body_y) and max(body_y) < 842 - 54 < footer[2] < 842
    assert "12" not in " ".join(t[3] for page in pages for t in text_nodes(page)[-1:])
