"""List labels of ODT documents, built with zipfile: a list style (of the content's automatic
styles or of styles.xml) says per level whether items show a number or a bullet, and the
pages show each item's label before its text, as the document numbers it."""

import pytest

from odf_builder import package, styles_xml
from odf_pages import convert, lines


def list_style(name, *levels):
    """A list style of (level, kind, attributes) triples; kind is "number" or "bullet"."""
    rows = "".join(f'<text:list-level-style-{kind} text:level="{n}" {attrs}><style:list-level-properties/>'
                   f"</text:list-level-style-{kind}>" for n, kind, attrs in levels)
    return f'<text:list-style style:name="{name}">{rows}</text:list-style>'


def items(*texts, attrs=""):
    """A list whose items hold one paragraph each; a tuple is an item holding a paragraph and
    a nested list of its own."""
    out = []
    for text in texts:
        if isinstance(text, tuple):
            out.append(f"<text:list-item><text:p>{text[0]}</text:p>{items(*text[1])}</text:list-item>")
        else:
            out.append(f"<text:list-item><text:p>{text}</text:p></text:list-item>")
    return f"<text:list{attrs}>{''.join(out)}</text:list>"


DECIMAL = list_style("L1", (1, "number", 'style:num-format="1" style:num-suffix="."'),
                     (2, "number", 'style:num-format="a" style:num-suffix=")"'),
                     (3, "number", 'style:num-format="1" text:display-levels="3"'))
STYLED = ' text:style-name="L1"'


@pytest.mark.parametrize("automatic, body, expected", [
    # Numbers per level, each shown level in its own format; a deeper level counts again
    # after each item above it.
    (DECIMAL, items("A", ("B", ["B1", ("B2", ["x", "y"])]), ("C", ["C1"]), attrs=STYLED),
     ["1. A", "2. B", "a) B1", "b) B2", "2.b.1 x", "2.b.2 y", "3. C", "a) C1"]),
    # Roman numerals and letters with a prefix and a start value.
    (list_style("L1", (1, "number", 'style:num-format="i" style:num-prefix="(" style:num-suffix=")"'),
                (2, "number", 'style:num-format="A" text:start-value="3"')),
     items("One", ("Two", ["x", "y"]), attrs=STYLED), ["(i) One", "(ii) Two", "C x", "D y"]),
    # Bullets of the style; a symbol font's private-use dot shows as the usual bullet.
    (list_style("L1", (1, "bullet", 'text:bullet-char="\u2013"'), (2, "bullet", 'text:bullet-char="\uf0b7"')),
     items(("A", ["B"]), attrs=STYLED), ["\u2013 A", "\u2022 B"]),
    # A list that continues the one before it goes on counting; one that does not restarts;
    # a list named by its id is continued where it stopped.
    (DECIMAL, items("A", "B", attrs=STYLED + ' xml:id="first"') + "<text:p>Between</text:p>"
     + items("C", attrs=STYLED + ' text:continue-numbering="true"') + items("D", attrs=STYLED)
     + items("E", attrs=STYLED + ' text:continue-list="first"'),
     ["1. A", "2. B", "Between", "3. C", "1. D", "3. E"]),
    # A list header is neither counted nor marked; an item's own start value; an item's
    # second paragraph has no mark of its own.
    (DECIMAL, '<text:list text:style-name="L1"><text:list-header><text:p>Head</text:p></text:list-header>'
     '<text:list-item><text:p>A</text:p><text:p>more of A</text:p></text:list-item>'
     '<text:list-item text:start-value="7"><text:p>B</text:p></text:list-item>'
     '<text:list-item><text:p>C</text:p></text:list-item></text:list>',
     ["Head", "1. A", "more of A", "7. B", "8. C"]),
    # A nested list without a style of its own follows the outer list's; an unnumbered
    # level shows nothing.
    (list_style("L1", (1, "number", 'style:num-format="1" style:num-suffix="."'),
                (2, "number", 'style:num-format=""')),
     items(("A", ["B"]), attrs=STYLED), ["1. A", "B"]),
    # Without a list style each item shows the usual bullet, as before.
    ("", items("A", ("B", ["C"])), ["\u2022 A", "\u2022 B", "\u2022 C"]),
])
def test_list_items_are_labelled_by_their_list_style(tmp_path, automatic, body, expected):
    _, pages = convert(tmp_path, package("text", body, automatic), "doc.odt")
    assert [" ".join(line.split()) for line in lines(pages)] == [" ".join(e.split()) for e in expected]


def test_a_paragraph_style_names_the_list_style_and_styles_xml_holds_it(tmp_path):
    styles = styles_xml(list_style("Numbering 123", (1, "number", 'style:num-format="1" style:num-suffix="."'))
                        + '<style:style style:name="Base" style:family="paragraph" '
                          'style:list-style-name="Numbering 123"/>'
                        + '<style:style style:name="Item" style:family="paragraph" style:parent-style-name="Base"/>')
    body = items('<text:span>First</text:span>', "Second").replace("<text:p>", '<text:p text:style-name="Item">')
    _, pages = convert(tmp_path, package("text", body, styles=styles), "doc.odt")
    assert [" ".join(line.split()) for line in lines(pages)] == ["1. First", "2. Second"]


def test_a_note_in_a_list_item_is_a_paragraph_with_its_mark(tmp_path):
    body = items('Item<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>'
                 '<text:note-body><text:p>Note text</text:p></text:note-body></text:note> goes on', "Next",
                 attrs=STYLED)
    _, pages = convert(tmp_path, package("text", body, DECIMAL), "doc.odt")
    assert [" ".join(line.split()) for line in lines(pages)] == ["1. Item1 goes on", "1 Note text", "2. Next"]
