"""OpenOffice 1.x packages: their mimetypes are accepted and their office body holds the
content directly, without the text, spreadsheet or presentation element of later versions."""

import pytest

from odf_builder import NAMESPACES, cell, package, row, table
from odf_pages import all_text, convert

LEGACY = {
    "doc.sxw": ("text", "application/vnd.sun.xml.writer", "<text:h text:level=\"1\">Old</text:h><text:p>Writer text</text:p>",
                ["Old", "Writer", "text"]),
    "book.sxc": ("spreadsheet", "application/vnd.sun.xml.calc", table(row(cell("Calc"), cell("cells")), name="T"),
                 ["T", "Calc", "cells"]),
    "deck.sxi": ("presentation", "application/vnd.sun.xml.impress",
                 '<draw:page draw:name="S"><draw:text-box svg:width="5cm" svg:height="2cm"><text:p>Impress slide</text:p>'
                 '</draw:text-box></draw:page>', ["Impress", "slide"]),
    "plan.sxd": ("drawing", "application/vnd.sun.xml.draw",
                 '<draw:page draw:name="P"><draw:rect svg:width="5cm" svg:height="2cm"><text:p>Draw shape</text:p>'
                 '</draw:rect></draw:page>', ["Draw", "shape"]),
}


@pytest.mark.parametrize("name", sorted(LEGACY))
def test_legacy_package_bodies_convert(tmp_path, name):
    kind, mimetype, body, words = LEGACY[name]
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NAMESPACES}>'
               f'<office:body>{body}</office:body></office:document-content>')
    report, pages = convert(tmp_path, package(kind, "", mimetype=mimetype, content=content), name)
    assert all_text(pages).split() == words


def test_current_packages_keep_needing_their_body_element(tmp_path):
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NAMESPACES}>'
               '<office:body><text:p>Stray</text:p></office:body></office:document-content>')
    # Its stray text is not read: the document is one blank page.
    report, pages = convert(tmp_path, package("text", "", content=content), "doc.odt")
    assert report["page_count"] == 1 and all_text(pages).strip() == ""
