"""Font settings of SVG input texts: text-anchor, font-family (the document's list, ending in a
generic family), font-weight, font-style and font-size, each from the attribute, the `style`
attribute or the file's style sheet, and inherited from the groups and spans around the text
(a size in em or a percentage is a share of the parent's)."""

import re
from html import unescape

import pytest

from svg_input_helpers import SVG_NS, drawn_part, svg_input_page

DEFAULT_FAMILY = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif"


def texts_of(tmp_path, body):
    """[(anchor, [(text, family, size, weight, style), ...]), ...] of every text node."""
    page = drawn_part(svg_input_page(tmp_path, f'<svg {SVG_NS} width="100" height="50">{body}</svg>'))
    found = []
    for text in re.finditer(r'<text [^>]*text-anchor="([^"]*)"[^>]*>(.*?)</text>', page, re.S):
        runs = re.findall(r'<tspan [^>]*font-family="([^"]*)" font-size="([^"]*)" font-weight="([^"]*)" '
                          r'font-style="([^"]*)"[^>]*>([^<]*)</tspan>', text.group(2))
        found.append((text.group(1), [(t, unescape(f), s, w, i) for f, s, w, i, t in runs]))
    return found


def one(anchor, text, family=DEFAULT_FAMILY, size="12", weight="400", style="normal"):
    return [(anchor, [(text, family, size, weight, style)])]


@pytest.mark.parametrize("body, texts", [
    pytest.param('<text x="50" y="25" style="text-anchor:middle;font-weight:bold;font-family:DejaVu Serif;'
                 'font-size:20px">Mid</text>', one("middle", "Mid", "'DejaVu Serif', serif", "20", "700"),
                 id="all-in-style"),
    pytest.param('<g font-size="32" font-weight="bold" font-family="serif"><text x="5" y="40">Big</text></g>',
                 one("start", "Big", "serif", "32", "700"), id="group-attributes"),
    pytest.param('<style>.t{font-family:"Liberation Mono";font-style:italic;text-anchor:end;font-size:9px}</style>'
                 '<text class="t" x="90" y="9">e</text>',
                 one("end", "e", '"Liberation Mono", monospace', "9", "400", "italic"), id="style-sheet"),
    pytest.param('<g style="text-anchor:middle;font-family:Courier New,monospace"><g font-style="oblique">'
                 '<text x="5" y="9">c</text></g></g>',
                 one("middle", "c", "Courier New,monospace", "12", "400", "italic"), id="nested-groups"),
    pytest.param('<g font-size="10"><g font-size="2em"><text x="5" y="9" style="font-size:150%">r</text></g></g>',
                 one("start", "r", size="30"), id="relative-sizes"),
    pytest.param('<g font-weight="bold"><text x="5" y="9" font-weight="300">l</text>'
                 '<text x="5" y="19" font-weight="lighter">m</text></g><text x="5" y="29" font-weight="bolder">n'
                 '</text><text x="5" y="39" font-weight="650">o</text>',
                 [("start", [("l", DEFAULT_FAMILY, "12", "400", "normal")]),
                  ("start", [("m", DEFAULT_FAMILY, "12", "400", "normal")]),
                  ("start", [("n", DEFAULT_FAMILY, "12", "700", "normal")]),
                  ("start", [("o", DEFAULT_FAMILY, "12", "700", "normal")])], id="weights"),
    # A value that cannot be read leaves what the parent gives.
    pytest.param('<g font-family="serif" font-size="20" text-anchor="end" font-weight="bold">'
                 '<text x="90" y="9" font-family="" font-size="big" text-anchor="left" font-weight="heavy">u'
                 '</text></g>',
                 one("end", "u", "serif", "20", "700"), id="unreadable-values"),
    pytest.param('<text x="5" y="9">plain</text>', one("start", "plain"), id="nothing-given"),
])
def test_text_takes_its_font_settings(tmp_path, body, texts):
    assert texts_of(tmp_path, body) == texts


def test_spans_take_their_own_face(tmp_path):
    body = ('<text x="5" y="20" font-family="serif">a <tspan font-weight="bold">b <tspan font-style="italic" '
            'font-family="monospace">c</tspan></tspan> d</text>')
    assert texts_of(tmp_path, body) == [("start", [
        ("a ", "serif", "12", "400", "normal"), ("b ", "serif", "12", "700", "normal"),
        ("c", "monospace", "12", "700", "italic"), (" d", "serif", "12", "400", "normal")])]


def test_placed_span_anchors_its_own_chunk(tmp_path):
    body = ('<text x="50" y="20" text-anchor="middle">mid<tspan x="90" y="40" text-anchor="end" '
            'font-size="8">end</tspan></text>')
    assert texts_of(tmp_path, body) == [("middle", [("mid", DEFAULT_FAMILY, "12", "400", "normal")]),
                                        ("end", [("end", DEFAULT_FAMILY, "8", "400", "normal")])]


def test_long_family_list_is_not_read(tmp_path):
    family = ", ".join(f"F{i}" for i in range(100))
    body = f'<g font-family="serif"><text x="5" y="9" font-family="{family}">x</text></g>'
    assert texts_of(tmp_path, body) == one("start", "x", "serif")
