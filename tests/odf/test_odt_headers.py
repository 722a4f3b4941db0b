"""Headers and footers of ODT documents, built with zipfile: the first master page that has
any shows its headers once before the body and its footers once after it."""

import pytest

from odf_builder import flat, package, png, styles_xml
from odf_pages import convert, images, lines


def master(name, inner):
    return f'<style:master-page style:name="{name}" style:page-layout-name="pm1">{inner}</style:master-page>'


def p(text):
    return f"<text:p>{text}</text:p>"


HEADER_FOOTER = master("Standard", f"<style:header>{p('Top line')}</style:header>"
                                   f"<style:footer>{p('Page <text:page-number>3</text:page-number>')}</style:footer>")


@pytest.mark.parametrize("masters, expected", [
    (HEADER_FOOTER, ["Top line", "Body", "Page 3"]),
    # Left-page and first-page headers are the page's too; a hidden header is not.
    (master("Standard", f"<style:header>{p('Right')}</style:header><style:header-left>{p('Left')}</style:header-left>"
                        f"<style:header-first>{p('First')}</style:header-first>"
                        f'<style:footer style:display="false">{p("Hidden")}</style:footer>'),
     ["Right", "Left", "First", "Body"]),
    # Only the first master page that has headers or footers is read.
    (master("Empty", "") + HEADER_FOOTER + master("Other", f"<style:header>{p('Other header')}</style:header>"),
     ["Top line", "Body", "Page 3"]),
    # A picture in a header is left out; a table in a footer reads as a table.
    (master("Standard", f'<style:header><text:p>Logo<draw:frame><draw:image xlink:href="Pictures/a.png"/>'
                        f"</draw:frame></text:p></style:header>"
                        "<style:footer><table:table><table:table-row><table:table-cell>" + p("Cell")
                        + "</table:table-cell></table:table-row></table:table></style:footer>"),
     ["Logo", "Body", "Cell"]),
])
def test_headers_and_footers_frame_the_body_once(tmp_path, masters, expected):
    data = package("text", p("Body"), styles=styles_xml(master=masters), entries={"Pictures/a.png": png()})
    _, pages = convert(tmp_path, data, "doc.odt")
    assert lines(pages) == expected
    assert images(pages) == []


def test_a_document_whose_only_text_is_its_header_converts(tmp_path):
    data = package("text", "<text:p/>", styles=styles_xml(master=HEADER_FOOTER))
    _, pages = convert(tmp_path, data, "doc.odt")
    assert lines(pages) == ["Top line", "Page 3"]


def test_flat_file_headers_come_from_its_own_master_styles(tmp_path):
    data = flat("text", p("Body"), styles=f"<office:styles/><office:master-styles>{HEADER_FOOTER}"
                                         "</office:master-styles>")
    _, pages = convert(tmp_path, data, "doc.fodt")
    assert lines(pages) == ["Top line", "Body", "Page 3"]
