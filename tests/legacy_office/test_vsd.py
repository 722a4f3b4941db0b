"""Legacy binary Visio drawings: the container summary pages (entry rows, counts, notices,
title and description), the row cap, and the refusals of the container step."""

import pytest

from cfb_builder import CompoundFile
from legacy_pages import (all_lines, convert, convert_error, convert_oversized, desc, page_warnings,
                          source_format, title)

DECODE = ("Legacy Visio binary drawing streams, ShapeSheets, text, styles, page geometry, macros, and embedded objects "
          "are not decoded")
INERT = "External links, OLE payloads, ActiveX controls, and VBA projects remain inert and are never opened"
DESCRIPTION = ("Legacy Visio CFB stream metadata is rendered as bounded inert rows; binary geometry and embedded "
               "resources are not decoded")


def drawing(name="VisioDocument", in_storage=False, extra=0):
    cfb = CompoundFile()
    parent = cfb.storage("Drawing") if in_storage else 0
    cfb.stream(name, b"V" * 700, parent=parent)
    for k in range(extra):
        cfb.stream(f"s{k:05d}", b"x", parent=0)
    return cfb.build()


def test_summary_lists_entries_and_counts(tmp_path):
    data = drawing(in_storage=True)
    report, pages = convert(tmp_path, data, name="plan.vsd")
    shown = all_lines(pages)
    assert shown[0] == "Legacy Visio binary document"
    text = " ".join(shown)
    assert "storage /Drawing container" in text and "stream /Drawing/VisioDocument 700 bytes" in text
    assert "Streams 1" in text and "Storages 2" in text and f"Container bytes {len(data)}" in text
    assert report["warnings"] == sorted([DECODE, INERT]) == [INERT, DECODE]
    assert source_format(pages[0]) == "vsd" and title(pages[0]) == "Legacy Visio binary document"
    assert desc(pages[0]) == DESCRIPTION and page_warnings(pages[0])[:2] == [DECODE, INERT]


def test_stream_name_in_any_case_at_any_depth(tmp_path):
    report, _ = convert(tmp_path, drawing("visiodocument", in_storage=True), name="plan.vsd")
    assert report["source_format"] == "vsd"


def test_root_and_one_stream(tmp_path):
    _, pages = convert(tmp_path, drawing(), name="plan.vsd")
    text = " ".join(all_lines(pages))
    assert "Streams 1" in text and "Storages 1" in text


@pytest.mark.lq_slow
@pytest.mark.parametrize("extra,truncated", [(19999, False), (20000, True)])
def test_row_cap(tmp_path, extra, truncated):
    report, pages = convert(tmp_path, drawing(extra=extra), name="plan.vsd")
    text = " ".join(all_lines(pages))
    notice = "Legacy Visio stream metadata was truncated at 20000 rows"
    assert (notice in report["warnings"]) == truncated
    # Names sort by length first, so the VisioDocument stream is the last entry: the one left out.
    assert ("/VisioDocument" in text) == (not truncated) and "/s19998" in text
    assert f"Streams {extra + 1}" in text


def test_compound_file_without_visio_stream(tmp_path):
    message, written = convert_error(tmp_path, drawing("Drawing"), name="plan.vsd")
    assert message == "invalid input: legacy Visio CFB document does not contain a VisioDocument stream"
    assert written == []


def test_short_file(tmp_path):
    data = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 503
    message, _ = convert_error(tmp_path, data, name="plan.vsd")
    assert message == "invalid input: legacy Visio input is not a Compound File Binary document"


def test_over_the_size_cap(tmp_path):
    assert convert_oversized(tmp_path, "big.vsd", 300 << 20) == (
        "safety limit exceeded: legacy Visio input exceeds maximum bytes (268435456)")


def test_detected_as_vsd_by_content(tmp_path):
    report, _ = convert(tmp_path, drawing(), name="no_extension")
    assert report["source_format"] == "vsd"
