"""Whole Word 97, PowerPoint 97 and legacy Visio pages compared byte for byte with
tests/golden/legacy_office/<case>.expected.svg. The inputs are compound files, so they are
built here instead of committed; `pytest --update-golden` rewrites the expected pages, to be
reviewed as a diff."""

import pytest

from cfb_builder import CompoundFile
from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from ppt97_builder import ppt_file, slide
from word97_builder import FIB_FLAGS, doc_file

LEGACY_GOLDEN = GOLDEN / "legacy_office"


def word_report():
    """Paragraphs, a flattened table row, a field showing its result, an object anchor and
    a page break, in 8-bit and UTF-16 pieces."""
    return doc_file(runs=[("Quarterly report\rRegion\x07Sales\x07\x07North\x07120\x07\x07\r", True),
                          ("See \x13 HYPERLINK \"https://example.invalid\" \x14the appendix\x15 \u2014 "
                           "\u00fcbersicht \u0416\r\x01\x0cSecond page\r", False)])


def word_template():
    return doc_file(runs=[("A template body\r", True)], flags=FIB_FLAGS["dot"])


def deck():
    return ppt_file([slide("Welcome", "Agenda\r\u2022 first\r\u2022 second"), slide(outline=["From the outline"])])


def visio():
    cfb = CompoundFile()
    drawing = cfb.storage("VisioInformation")
    cfb.stream("VisioDocument", b"V" * 1200)
    cfb.stream("\x05SummaryInformation", b"S" * 300)
    cfb.stream("Pages", b"P" * 80, parent=drawing)
    return cfb.build()


CASES = {"report.doc": word_report, "template.dot": word_template, "deck.ppt": deck, "plan.vsd": visio}


@pytest.mark.parametrize("name", sorted(CASES))
def test_legacy_pages_match_their_golden_files(tmp_path, name, update_golden):
    case = name.split(".")[0]
    source = tmp_path / name
    source.write_bytes(CASES[name]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(LEGACY_GOLDEN, actual, expected_pages(LEGACY_GOLDEN, case), update_golden)
