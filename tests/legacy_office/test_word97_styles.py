"""Word 97 documents whose style sheet (STSH), font table and property runs (FKPs) style their
paragraphs: headings at their styles' size and weight, body and code text in their faces,
character styles and direct formatting over paragraph styles, spacing, contextual spacing
and empty paragraphs, all set at the faces' widths and line pitch."""

import re

import pytest

from legacy_pages import convert
from word97_builder import char_sprms, para_sprms, styled_doc

SVG_TEXT = re.compile(r'<text [^>]*?y="([0-9.]+)"[^>]*>(.*?)</text>', re.S)
STYLED_FLOW = ("Legacy Word character text is flowed onto A4 pages in its styles' type and spacing; pagination and "
               "exact layout are not reconstructed")

FONTS = ("Liberation Serif", "Liberation Sans", "Liberation Mono")
# The faces' line heights (ascent, descent and line gap of their horizontal headers).
MONO_10 = 10 * (1705 + 615) / 2048
SERIF_12 = 12 * (1825 + 443 + 87) / 2048
NORMAL = {"name": "Normal", "sti": 0, "chars": char_sprms(size=12, font=0)}
HEADING_1 = {"name": "heading 1", "sti": 1, "base": 0, "chars": char_sprms(size=18, bold=True, font=1),
             "para": para_sprms(before=12, after=6)}
HEADING_2 = {"name": "heading 2", "sti": 2, "base": 0, "chars": char_sprms(size=14, bold=True, font=1),
             "para": para_sprms(before=10, after=6)}
CODE = {"name": "Preformatted Text", "base": 0, "chars": char_sprms(size=10, font=2),
        "para": para_sprms(before=0, after=0)}
BODY = {"name": "Text Body", "base": 0, "para": para_sprms(before=0, after=7)}
STRONG = {"name": "Strong", "kind": "char", "chars": char_sprms(bold=True)}
STYLES = [NORMAL, HEADING_1, HEADING_2, CODE, BODY, STRONG]


def texts(svg):
    """(y, attributes, text) of every text node."""
    out = []
    for node in re.finditer(r'<text ([^>]*)>(.*?)</text>', svg, re.S):
        attrs = node.group(1) + " " + " ".join(re.findall(r"<tspan ([^>]*)>", node.group(2)))
        text = "".join(re.findall(r"<tspan[^>]*>([^<]*)</tspan>", node.group(2)))
        y = float(re.search(r'\by="([-0-9.]+)"', node.group(1)).group(1))
        out.append((y, attrs, text))
    return out


def attr(attrs, name):
    m = re.search(rf'\b{name}="([^"]*)"', attrs)
    return m.group(1) if m else None


def by_text(pages):
    return {t[2]: t for svg in pages for t in texts(svg)}


def test_headings_body_and_code_take_their_styles(tmp_path):
    doc = styled_doc([(1, b"", [("A recipe document", b"")]),
                      (4, b"", [("Body words in the serif face.", b"")]),
                      (3, b"", [("let x = 1;", b"")]),
                      (2, b"", [("Section two", b"")])], STYLES, FONTS)
    report, pages = convert(tmp_path, doc)
    assert report["warnings"][0] == STYLED_FLOW
    shown = by_text(pages)
    heading = shown["A recipe document"][1]
    assert attr(heading, "font-size") == "18" and attr(heading, "font-weight") in ("700", "bold")
    assert attr(heading, "data-semantic-role") == "heading-1"
    assert "Liberation Sans" in attr(heading, "font-family")
    assert attr(shown["Section two"][1], "data-semantic-role") == "heading-2"
    assert attr(shown["Section two"][1], "font-size") == "14"
    body = shown["Body words in the serif face."][1]
    assert "Liberation Serif" in attr(body, "font-family") and attr(body, "font-size") == "12"
    code = shown["let x = 1;"][1]
    assert "Liberation Mono" in attr(code, "font-family") and attr(code, "font-size") == "10"


@pytest.mark.parametrize("first, second, step", [
    # Single lines step at the face's line height plus the space after and before.
    ((3, b""), (3, b""), MONO_10),
    ((4, b""), (4, b""), SERIF_12 + 7),
    ((0, para_sprms(after=3)), (0, para_sprms(before=4)), SERIF_12 + 7),
    # Contextual spacing drops the space between paragraphs of one style, not between styles.
    ((0, para_sprms(after=10, contextual=True)), (0, para_sprms(before=5, contextual=True)), SERIF_12),
    ((4, para_sprms(contextual=True)), (0, para_sprms(contextual=True)), SERIF_12 + 7),
])
def test_paragraphs_step_by_line_height_and_spacing(tmp_path, first, second, step):
    doc = styled_doc([(first[0], first[1], [("First", b"")]), (second[0], second[1], [("Second", b"")])],
                     STYLES, FONTS)
    _, pages = convert(tmp_path, doc)
    shown = by_text(pages)
    assert shown["Second"][0] - shown["First"][0] == pytest.approx(step, abs=0.02)


def test_empty_paragraphs_take_a_line_of_their_type(tmp_path):
    doc = styled_doc([(3, b"", [("one", b"")]), (3, b"", []), (3, b"", []), (3, b"", [("two", b"")])], STYLES, FONTS)
    _, pages = convert(tmp_path, doc)
    shown = by_text(pages)
    assert shown["two"][0] - shown["one"][0] == pytest.approx(3 * MONO_10, abs=0.02)


@pytest.mark.parametrize("chars, bold, italic, size", [
    (char_sprms(char_style=5), "700", None, "12"),
    (char_sprms(bold=True, italic=True, size=9), "700", "italic", "9"),
    # A toggle of 0x81 turns the style's bold off; 0x80 keeps it.
    (char_sprms(char_style=5) + char_sprms(bold=0x81), None, None, "12"),
    (char_sprms(char_style=5) + char_sprms(bold=0x80), "700", None, "12"),
])
def test_character_styles_and_direct_formatting_over_the_paragraph_style(tmp_path, chars, bold, italic, size):
    doc = styled_doc([(0, b"", [("plain ", b""), ("marked", chars), (" after", b"")])], STYLES, FONTS)
    _, pages = convert(tmp_path, doc)
    svg = pages[0]
    span = re.search(r'<tspan ([^>]*)>[^<]*marked[^<]*</tspan>', svg).group(1)
    assert (attr(span, "font-weight") == "700") == (bold == "700")
    assert (attr(span, "font-style") == "italic") == (italic == "italic")
    assert attr(span, "font-size") == size
    assert re.search(r'<tspan ([^>]*)>plain ', svg) is not None


def test_hidden_text_and_colours(tmp_path):
    doc = styled_doc([(0, b"", [("seen ", char_sprms(color=(0xC0, 0x10, 0x20))), ("secret", char_sprms(hidden=True)),
                                (" end", b"")])], STYLES, FONTS)
    _, pages = convert(tmp_path, doc)
    assert "secret" not in pages[0]
    span = re.search(r'<tspan ([^>]*)>seen ?</tspan>', pages[0]).group(1)
    assert attr(span, "fill") == "#c01020"


def test_a_faulty_style_sheet_leaves_the_text_whole(tmp_path):
    # Bases that loop and a style that names itself: the chain ends, the text stays.
    styles = [dict(NORMAL, base=1), dict(HEADING_1, base=0), dict(CODE, base=2)]
    doc = styled_doc([(1, b"", [("loop", b"")]), (2, b"", [("self", b"")]), (9, b"", [("unknown", b"")])],
                     styles, FONTS)
    _, pages = convert(tmp_path, doc)
    assert [t[2] for t in texts(pages[0])] == ["loop", "self", "unknown"]


@pytest.mark.parametrize("footer, shown", [
    ("Page \x13 PAGE \x14" "1\x15 of \x13 NUMPAGES \x14" "1\x15\r", ["Page 1 of 2", "Page 2 of 2"]),
    # A page field without a result shows the number all the same; other fields their results.
    ("\x13 PAGE \x15 / \x13 DATE \x14" "today\x15\r", ["1 / today", "2 / today"]),
    ("\x13 page \\* Arabic \x14" "9\x15\r\r", ["1", "2"]),
])
def test_footer_fields_number_the_pages(tmp_path, footer, shown):
    doc = styled_doc([(0, b"", [("first page", b"")]), (0, b"", [("\x0csecond page", b"")])], STYLES, FONTS,
                     header="Report header\r", footer=footer)
    report, pages = convert(tmp_path, doc)
    assert report["page_count"] == 2
    for page, expected in zip(pages, shown):
        found = texts(page)
        assert [t[2] for t in found if attr(t[1], "data-semantic-role") == "footer"] == [expected]
        assert [t[2] for t in found if attr(t[1], "data-semantic-role") == "header"] == ["Report header"]
    assert "the first section's header and footer are drawn on every page" in report["warnings"][1]


def test_a_line_break_breaks_the_line_inside_its_paragraph(tmp_path):
    doc = styled_doc([(4, b"", [("first line\x0bsecond line", b"")]), (4, b"", [("next", b"")])], STYLES, FONTS)
    _, pages = convert(tmp_path, doc)
    shown = by_text(pages)
    # One line step inside the paragraph; the space after it only before the next paragraph.
    assert shown["second line"][0] - shown["first line"][0] == pytest.approx(SERIF_12, abs=0.02)
    assert shown["next"][0] - shown["second line"][0] == pytest.approx(SERIF_12 + 7, abs=0.02)


LISTS = [(7, [(23, "\uf0b7", 1), (23, "\u25e6", 1)]),
         (9, [(0, "\x00.", 1), (4, "\x00.\x01)", 1), (2, "(\x02)", 3)])]


@pytest.mark.parametrize("items, marks", [
    # Bullets of the symbol font show as bullets; nested levels take their own.
    ([(1, 0), (1, 1), (1, 0)], ["\u2022 ", "\u25e6 ", "\u2022 "]),
    # Numbers count per level, a deeper level restarting; letters and roman numerals; a
    # level's own start.
    ([(2, 0), (2, 0), (2, 1), (2, 1), (2, 0), (2, 1), (2, 2)], ["1. ", "2. ", "2.a) ", "2.b) ", "3. ", "3.a) ",
                                                              "(iii) "]),
])
def test_list_paragraphs_show_their_marks(tmp_path, items, marks):
    paragraphs = [(0, para_sprms(list_item=item), [(f"item {k}", b"")]) for k, item in enumerate(items)]
    doc = styled_doc(paragraphs, STYLES, FONTS, lists=LISTS)
    _, pages = convert(tmp_path, doc)
    shown = [t[2] for t in texts(pages[0])]
    assert shown == [mark + f"item {k}" for k, mark in enumerate(marks)]
    assert all(attr(t[1], "data-semantic-role") == "list-item" for t in texts(pages[0]))
