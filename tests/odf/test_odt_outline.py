"""Heading numbers of ODT documents, built with zipfile: the outline style of styles.xml
numbers the headings of each level, and the pages show the numbers before the headings."""

import pytest

from odf_builder import package, styles_xml
from odf_pages import convert, lines


def outline(*levels):
    """An outline style of (level, attributes) pairs."""
    rows = "".join(f'<text:outline-level-style text:level="{n}" {attrs}><style:list-level-properties/>'
                   f"</text:outline-level-style>" for n, attrs in levels)
    return f'<text:outline-style style:name="Outline">{rows}</text:outline-style>'


def h(level, text, attrs=""):
    return f'<text:h text:outline-level="{level}"{attrs}>{text}</text:h>'


DECIMAL = outline((1, 'style:num-format="1" style:num-suffix=" "'),
                  (2, 'style:num-format="1" text:display-levels="2"'),
                  (3, 'style:num-format="1" text:display-levels="3"'))


@pytest.mark.parametrize("style, body, expected", [
    (DECIMAL, h(1, "A") + h(2, "B") + h(2, "C") + "<text:p>Text</text:p>" + h(1, "D") + h(3, "E") + h(2, "F"),
     ["1 A", "1.1 B", "1.2 C", "Text", "2 D", "2.1.1 E", "2.1 F"]),
    # Letters and roman numerals, with what stands around them; one level shown.
    (outline((1, 'style:num-format="I" style:num-suffix="."'),
             (2, 'style:num-format="a" style:num-prefix="(" style:num-suffix=")"')),
     h(1, "A") + h(2, "B") + h(2, "C") + h(1, "D"), ["I. A", "(a) B", "(b) C", "II. D"]),
    (outline((1, 'style:num-format="A" text:start-value="26"')), h(1, "A") + h(1, "B"), ["Z A", "AA B"]),
    # An unnumbered level, a list header, a heading that writes its own number, a restart.
    (outline((1, 'style:num-format=""'), (2, 'style:num-format="1"')),
     h(1, "Plain") + h(2, "One") + h(2, "Head", ' text:is-list-header="true"') + h(2, "Two")
     + h(2, "<text:number>9</text:number> Own") + h(2, "Again", ' text:restart-numbering="true" text:start-value="7"'),
     ["Plain", "1 One", "Head", "2 Two", "9 Own", "7 Again"]),
    # No outline style: headings are not numbered.
    ("", h(1, "A") + h(2, "B"), ["A", "B"]),
])
def test_headings_are_numbered_by_the_outline_style(tmp_path, style, body, expected):
    data = package("text", body, styles=styles_xml(style))
    _, pages = convert(tmp_path, data, "doc.odt")
    assert lines(pages) == expected
