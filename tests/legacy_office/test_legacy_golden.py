"""Whole Word 97, PowerPoint 97 and legacy Visio pages compared byte for byte with
tests/golden/legacy_office/<case>.expected.svg. The inputs are compound files, so they are
built here instead of committed; `pytest --update-golden` rewrites the expected pages, to be
reviewed as a diff."""

import pytest

from cfb_builder import CompoundFile
from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from ppt97_builder import Slide, chars, placed_drawing, placed_shape, ppt_file, slide, text_header, textbox
from word97_builder import FIB_FLAGS, doc_file

LEGACY_GOLDEN = GOLDEN / "legacy_office"


def word_report():
    """Paragraphs, a table row (without formatting: its cells lined), a field showing its result, an object anchor and
    a page break, in 8-bit and UTF-16 pieces."""
    return doc_file(runs=[("Quarterly report\rRegion\x07Sales\x07\x07North\x07120\x07\x07\r", True),
                          ("See \x13 HYPERLINK \"https://example.invalid\" \x14the appendix\x15 \u2014 "
                           "\u00fcbersicht \u0416\r\x01\x0cSecond page\r", False)])


def word_styled():
    """A page of headings, body paragraphs and code lines in their style sheet's type and
    spacing, with a footer that numbers the pages."""
    from word97_builder import char_sprms, para_sprms, styled_doc
    styles = [{"name": "Normal", "sti": 0, "chars": char_sprms(size=12, font=0)},
              {"name": "heading 1", "sti": 1, "base": 0, "chars": char_sprms(size=18, bold=True, font=1),
               "para": para_sprms(before=12, after=6)},
              {"name": "heading 2", "sti": 2, "base": 0, "chars": char_sprms(size=14, bold=True, font=1),
               "para": para_sprms(before=10, after=6)},
              {"name": "Preformatted Text", "base": 0, "chars": char_sprms(size=10, font=2),
               "para": para_sprms(before=0, after=0)},
              {"name": "Text Body", "base": 0, "para": para_sprms(before=0, after=7)},
              {"name": "Strong", "kind": "char", "chars": char_sprms(bold=True)}]
    body = ("The quick brown fox jumps over a lazy dog while seven bright otters paddle past old wooden piers "
            "under grey autumn skies and distant bells ring.")
    paragraphs = [(1, b"", [("A recipe document", b"")]), (2, b"", [("Section one", b"")]),
                  (4, b"", [(body + " ", b""), ("Strong words", char_sprms(char_style=5)), (" end it.", b"")])]
    paragraphs += [(3, b"", [(f"let value_{k} = compute({k});", b"")]) for k in range(6)]
    paragraphs += [(0, b"", []), (2, b"", [("Section two", b"")]), (4, b"", [(body, char_sprms(italic=True))])]
    return styled_doc(paragraphs, styles, ("Liberation Serif", "Liberation Sans", "Liberation Mono"),
                      footer="Page \x13 PAGE \x14" "1\x15\r")


def word_table():
    """A 3 x 3 table between two paragraphs, as an office suite saves it: cell marks, row-end
    marks with the row's definition (2-inch columns, single lines), one two-line cell."""
    from word97_builder import char_sprms, in_table_sprms, styled_doc, table_row_sprms
    styles = [{"name": "Normal", "sti": 0, "chars": char_sprms(size=12, font=0)}]
    paragraphs = [(0, b"", [("Before the table.", b"")])]
    for r in range(1, 4):
        for c in range(1, 4):
            if (r, c) == (2, 2):
                paragraphs.append((0, in_table_sprms(), [("Two", b"")]))
                paragraphs.append((0, in_table_sprms(), [("lines", b"")], "\x07"))
                continue
            paragraphs.append((0, in_table_sprms(), [(f"R{r}C{c}", b"")], "\x07"))
        paragraphs.append((0, table_row_sprms((2880, 2880, 2880)), [], "\x07"))
    paragraphs.append((0, b"", [("After the table.", b"")]))
    return styled_doc(paragraphs, styles, ("Liberation Serif",), per_page=6)


def word_template():
    return doc_file(runs=[("A template body\r", True)], flags=FIB_FLAGS["dot"])


def deck():
    """A 16:9 deck: a slide with a background, a title and a body text box, a filled
    rectangle, an ellipse in a scheme colour and a line at their anchors; then a slide
    known only by its outline text."""
    off = [(0x01BF, 0x00100000), (0x01FF, 0x00080000)]
    shapes = [placed_shape(202, (160, 400, 5360, 800), off, 0x0A00, textbox(text_header(0), chars("Welcome"))),
              placed_shape(202, (1200, 480, 2880, 2800), off, 0x0A00,
                           textbox(text_header(1), chars("Agenda\r\u2022 first\r\u2022 second"))),
              placed_shape(1, (1200, 3200, 5280, 2400), [(0x0181, 0x00D07A1E), (0x01BF, 0x00110011)]),
              placed_shape(3, (2640, 3200, 5280, 3000), [(0x0181, 0x08000005), (0x01BF, 0x00110011)]),
              placed_shape(20, (3100, 480, 5280, 3100), [(0x01C0, 0x00404040), (0x01CB, 19050)])]
    return ppt_file([Slide(placed_drawing(shapes, 0x00F4EEE8)), slide(outline=["From the outline"])],
                    slide_size=(5760, 3240))


def fills():
    """A slide of a shade fill from red to blue at 45 degrees beside a translucent circle
    over a rectangle."""
    on = (0x01BF, 0x00110011)
    shapes = [placed_shape(1, (600, 400, 2800, 2800), [(0x0180, 4), (0x0181, 0x0000FF), (0x0183, 0xFF0000),
                                                       (0x018B, 45 << 16), on]),
              placed_shape(1, (1200, 3200, 5280, 2400), [(0x0181, 0x00336699), on]),
              placed_shape(3, (1600, 3600, 5000, 2900), [(0x0181, 0x00FFFFFF), (0x0182, 0x8000), on])]
    return ppt_file([Slide(placed_drawing(shapes))], slide_size=(5760, 3240))


def visio():
    cfb = CompoundFile()
    drawing = cfb.storage("VisioInformation")
    cfb.stream("VisioDocument", b"V" * 1200)
    cfb.stream("\x05SummaryInformation", b"S" * 300)
    cfb.stream("Pages", b"P" * 80, parent=drawing)
    return cfb.build()


CASES = {"report.doc": word_report, "table.doc": word_table, "styled.doc": word_styled, "template.dot": word_template, "deck.ppt": deck, "fills.ppt": fills,
         "plan.vsd": visio}


@pytest.mark.parametrize("name", sorted(CASES))
def test_legacy_pages_match_their_golden_files(tmp_path, name, update_golden):
    case = name.split(".")[0]
    source = tmp_path / name
    source.write_bytes(CASES[name]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(LEGACY_GOLDEN, actual, expected_pages(LEGACY_GOLDEN, case), update_golden)
