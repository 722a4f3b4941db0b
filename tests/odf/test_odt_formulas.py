"""Formula objects of text documents: a draw:object whose document is MathML (the package's
"Object N/content.xml", or inline in a flat file) is written in place by the MathML reader's
linear formula writer; otherwise the frame's replacement picture is drawn. A frame's
description and title are never page text."""

import pytest

from odf_builder import flat, package, png
from odf_pages import all_text, convert, images, lines

MATH = ('<math xmlns="http://www.w3.org/1998/Math/MathML" display="inline"><semantics><mrow><mi>\u03b2</mi>'
        '<mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac></mrow>'
        '<annotation encoding="StarMath 5.0">%beta = a over b</annotation></semantics></math>')


def frame(inside, replacement=True):
    picture = '<draw:image xlink:href="./ObjectReplacements/Object 1" xlink:type="simple"/>' if replacement else ""
    return ('<draw:frame draw:name="Object1" text:anchor-type="as-char" svg:width="1cm" svg:height="0.5cm">'
            f'{inside}{picture}<svg:title>Greek</svg:title><svg:desc>formula</svg:desc></draw:frame>')


LINKED = '<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed"/>'


def paragraph(inside):
    return f"<text:p>The Greek letter beta ({inside}) and more text after it.</text:p>"


def odt(body, entries):
    return package("text", body, entries=entries)


FORMULA_ENTRIES = {"Object 1/content.xml": '<?xml version="1.0" encoding="UTF-8"?>' + MATH,
                   "ObjectReplacements/Object 1": png(8, 8)}


@pytest.mark.parametrize("data, name", [
    # The recipe: a formula object of the package, its replacement picture beside it.
    (odt(paragraph(frame(LINKED)), FORMULA_ENTRIES), "doc.odt"),
    # The same without "./", and a flat file's inline MathML.
    (odt(paragraph(frame(LINKED.replace("./Object 1", "Object 1"))), FORMULA_ENTRIES), "doc.odt"),
    (flat("text", paragraph(frame(f"<draw:object>{MATH}</draw:object>", replacement=False))), "doc.fodt"),
    # As LibreOffice saves a flat file: the frame's children and the formula indented on
    # lines of their own, the replacement picture inline.
    (flat("text", paragraph(frame("\n      <draw:object>\n       " + MATH.replace("><", ">\n        <")
                                  + "\n      </draw:object>", replacement=False)
                            .replace("<svg:title>", '<draw:image><office:binary-data>iVBORw0KGgo=</office:binary-data>'
                                                    "</draw:image>\n     <svg:title>"))), "doc.fodt"),
])
def test_formula_objects_are_written_in_place(tmp_path, data, name):
    report, pages = convert(tmp_path, data, name)
    assert lines(pages) == ["The Greek letter beta (\u03b2 = (a)/(b)) and more text after it."]
    # Neither the description nor the replacement picture nor the annotation's source.
    assert images(pages) == []
    assert "formula" not in all_text(pages) and "over" not in all_text(pages)


def test_a_formula_in_a_table_cell_is_written_in_its_cell(tmp_path):
    body = ("<table:table><table:table-column/><table:table-row><table:table-cell><text:p>Head</text:p>"
            "</table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>"
            + frame(LINKED) + "</text:p></table:table-cell></table:table-row></table:table>")
    _, pages = convert(tmp_path, odt(body, FORMULA_ENTRIES), "doc.odt")
    assert "\u03b2 = (a)/(b)" in lines(pages)
    assert "formula" not in all_text(pages) and "Object1" not in all_text(pages)


@pytest.mark.parametrize("entries", [
    # No document of the object in the package.
    {"ObjectReplacements/Object 1": png(8, 8)},
    # An object that is no formula (a chart's document).
    {"Object 1/content.xml": '<?xml version="1.0"?><office:document-content '
                             'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>',
     "ObjectReplacements/Object 1": png(8, 8)},
    # A formula document that does not read.
    {"Object 1/content.xml": "<math xmlns='http://www.w3.org/1998/Math/MathML'><mi>x</mi>",
     "ObjectReplacements/Object 1": png(8, 8)},
])
def test_other_objects_draw_their_replacement_picture(tmp_path, entries):
    _, pages = convert(tmp_path, odt(paragraph(frame(LINKED)), entries), "doc.odt")
    assert len(images(pages)) == 1
    words = all_text(pages)
    assert "The Greek letter beta (" in words and "and more text after it." in words
    assert "formula" not in words and "Greek)" not in words


def test_picture_descriptions_and_titles_are_no_page_text(tmp_path):
    body = ('<text:p>Look<draw:frame draw:name="graphics1" text:anchor-type="as-char" svg:width="1cm" '
            'svg:height="1cm"><draw:image xlink:href="Pictures/a.png"/><svg:title>A title</svg:title>'
            '<svg:desc>A long description</svg:desc></draw:frame> here.</text:p>')
    _, pages = convert(tmp_path, odt(body, {"Pictures/a.png": png(8, 8)}), "doc.odt")
    words = all_text(pages)
    assert "Look" in words and "here." in words
    assert "title" not in words and "description" not in words and "graphics1" not in words
    # The title, not the frame's name, is the picture's alternative text.
    assert [image.get("aria-label") for image in images(pages)] == ["A title"]


def test_line_feeds_in_character_data_are_spaces(tmp_path):
    # ODF's white space: a line feed, return or tab in the text is a space; text:line-break
    # and text:tab are the document's own.
    body = "<text:p>alpha\n  beta\t<text:span>gamma</text:span>\r\n delta<text:line-break/>epsilon</text:p>"
    _, pages = convert(tmp_path, flat("text", body), "doc.fodt")
    assert lines(pages) == ["alpha beta gamma delta", "epsilon"]
