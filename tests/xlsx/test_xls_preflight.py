"""The record preflight of legacy Excel workbooks, end to end: structurally broken or
oversized workbook streams are refused with the preflight's messages before any page is
built, and the boundary cases just inside each budget convert. Streams are assembled record
by record (tests/biff_builder.py)."""

import json
import struct

import pytest

from lanternquill import _native
from biff_builder import (bof, boundsheet, dimensions, eof, formula, label_sst, merged, mulrk, number, rec, sst,
                          string, workbook, xls_bytes)

INVALID = "invalid input: "
LIMIT = "safety limit exceeded: "


def outcome(tmp_path, stream, **options):
    """("ok", page count) or (error message, pages written)."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "book.xls"
    source.write_bytes(xls_bytes(stream))
    out = tmp_path / "out"
    out.mkdir()
    try:
        report = json.loads(_native._convert_json(str(source), str(out), **options))
        return "ok", report["page_count"]
    except ValueError as error:
        return str(error), len(list(out.glob("page-*.svg")))


def sheet(records):
    return workbook([("Sheet1", records)])


def two_sheets_at(gap):
    """Two sheets whose directory offsets are `gap` bytes apart."""
    head = bof()
    size = len(head) + 2 * len(boundsheet(0, "A")) + len(eof())
    return head + boundsheet(size, "A") + boundsheet(size + gap, "B") + eof() + bof(0x10) + eof() + bof(0x10) + eof()


def globals_then_sheet(globals_records, sheet_records=b""):
    return workbook([("Sheet1", sheet_records)], globals_records)


def sst_header_only(count, body=b""):
    return rec(0x00FC, struct.pack("<II", count, count) + body)


def big_string_refs(refs):
    """One shared string of 65535 characters (an estimate of 196605 bytes), referenced
    `refs` times from the sheet."""
    cells = b"".join(label_sst(i // 200, i % 200, 0) for i in range(refs))
    return globals_then_sheet(sst(["x" * 65535]), cells)


def many_cells(count):
    """`count` cells in MULRK records of 256 columns, spread over sheets of 1950 rows."""
    rows, sheets, left = [], [], count
    while left > 0:
        width = min(256, left)
        rows.append(mulrk(len(rows) % 1950, 0, [2] * width))
        left -= width
        if len(rows) % 1950 == 0 or left == 0:
            sheets.append((f"S{len(sheets)}", b"".join(rows[-(len(rows) % 1950 or 1950):])))
    return workbook(sheets)


CASES = [
    # Record reading.
    ("empty-stream", b"", INVALID + "Excel BIFF workbook is missing its sheet directory or global EOF"),
    ("no-global-eof", bof(), INVALID + "Excel BIFF workbook is missing its sheet directory or global EOF"),
    ("body-8224", globals_then_sheet(rec(0x1234, b"\0" * 8224), number(0, 0, 1)), "ok"),
    ("body-8225", bof() + rec(0x1234, b"\0" * 8225) + eof(), LIMIT + "Excel BIFF record length 8225 exceeds 8224 bytes"),
    ("truncated-header", bof() + b"\x0a\x00", INVALID + "truncated Excel BIFF record header"),
    ("beyond-stream", bof() + struct.pack("<HH", 0x1234, 100) + b"\0" * 10,
     INVALID + "Excel BIFF record extends beyond the stream"),
    # Globals.
    ("globals-bof-truncated", rec(0x0809, b"\x00") + eof(), INVALID + "Excel BOF record is truncated"),
    ("boundsheet-truncated", bof() + rec(0x0085, b"\0" * 5) + eof(), INVALID + "Excel BoundSheet record is truncated"),
    ("257-sheets", workbook([(f"S{i}", b"") for i in range(257)]),
     LIMIT + "Excel workbook contains more than 256 sheets"),
    ("256-sheets", workbook([(f"S{i}", b"") for i in range(256)]), "ok"),
    ("duplicate-offsets", two_sheets_at(0), INVALID + "Excel workbook contains duplicate sheet offsets"),
    ("offset-outside", bof() + boundsheet(10 ** 6, "A") + eof(),
     INVALID + "Excel sheet offset points outside the Workbook stream"),
    # Shared strings.
    ("sst-short", globals_then_sheet(rec(0x00FC, b"\0" * 7)), INVALID + "truncated Excel shared string header"),
    ("sst-count", globals_then_sheet(sst_header_only(1000001)),
     LIMIT + "Excel shared string table contains more than 1000000 unique strings"),
    ("sst-string-header", globals_then_sheet(sst_header_only(1, b"\x05\x00")),
     INVALID + "truncated Excel shared string header"),
    ("sst-chars-missing", globals_then_sheet(sst_header_only(1, b"\x0a\x00\x00abc")),
     INVALID + "truncated Excel shared string continuation"),
    ("sst-empty-continue", globals_then_sheet(sst_header_only(1, b"\x0a\x00\x00abc") + rec(0x003C)),
     INVALID + "truncated Excel shared string header"),
    ("sst-runs-missing", globals_then_sheet(sst_header_only(1, b"\x03\x00\x08\x02\x00abc\0\0\0\0")),
     INVALID + "truncated Excel shared string payload"),
    ("sst-runs-continue", globals_then_sheet(sst_header_only(1, b"\x03\x00\x08\x02\x00abc\0\0\0\0")
                                             + rec(0x003C, b"\0" * 4), label_sst(0, 0, 0)), "ok"),
    ("sst-extension-missing", globals_then_sheet(sst_header_only(1, b"\x01\x00\x04\x10\x00\x00\x00a")),
     INVALID + "truncated Excel shared string payload"),
    ("sheet-text-budget", big_string_refs(683), LIMIT + "Excel worksheet text expands beyond 134217728 bytes"),
    ("workbook-text-budget", big_string_refs(682), LIMIT + "Excel workbook strings expand beyond 134217728 bytes"),
    # Worksheets.
    ("sheet-missing-eof", bof() + boundsheet(len(bof()) + len(boundsheet(0, "A")) + len(eof()), "A") + eof()
     + bof(0x10) + number(0, 0, 1), INVALID + "Excel worksheet 0 is missing its EOF record"),
    ("sheet-boundary", two_sheets_at(2), INVALID + "invalid Excel worksheet record boundary"),
    ("sheet-crossing", two_sheets_at(8), INVALID + "Excel worksheet record crosses sheet boundary"),
    ("sheet-bof-truncated", globals_then_sheet(b"", rec(0x0809, b"\x00")),
     INVALID + "Excel worksheet 0 BOF record is truncated"),
    ("cell-truncated", sheet(rec(0x0203, b"\0\0\0")), INVALID + "Excel worksheet cell record is truncated"),
    ("cell-column-256", sheet(number(0, 256, 1)),
     INVALID + "Excel cell coordinate (0, 256) exceeds the BIFF worksheet bounds"),
    ("cell-column-255", sheet(number(7, 255, 1)), "ok"),
    ("labelsst-truncated", sheet(rec(0x00FD, b"\0" * 9)), INVALID + "Excel LABELSST record is truncated"),
    ("formula-with-string", sheet(formula(0, 0, kind=0) + string("cached text")), "ok"),
    ("mulrk-truncated", sheet(rec(0x00BD, b"\0" * 11)), INVALID + "Excel MULRK record is truncated"),
    ("mulrk-24", sheet(mulrk(0, 2, [2, 6, 10])), "ok"),
    ("mulrk-23", sheet(rec(0x00BD, mulrk(0, 2, [2, 6, 10])[4:][:-3] + b"\x04\x00")),
     INVALID + "invalid Excel MULRK record size"),
    ("mulrk-25", sheet(rec(0x00BD, mulrk(0, 2, [2, 6, 10])[4:-2] + b"\0\x04\x00")),
     INVALID + "invalid Excel MULRK record size"),
    ("mulrk-backwards", sheet(rec(0x00BD, struct.pack("<HH", 0, 5) + b"\0" * 6 + struct.pack("<H", 4))),
     INVALID + "invalid Excel MULRK record size"),
    ("merged-truncated", sheet(rec(0x00E5, b"\x01")), INVALID + "Excel merged-cell record is truncated"),
    ("merged-length", sheet(rec(0x00E5, struct.pack("<H", 2) + b"\0" * 8)),
     INVALID + "Excel merged-cell record has an invalid length"),
    ("merged-column", sheet(merged((0, 1, 0, 256))), INVALID + "Excel merged-cell range exceeds BIFF sheet bounds"),
    ("merged-rows", sheet(merged((3, 2, 0, 1))), INVALID + "Excel merged-cell range exceeds BIFF sheet bounds"),
    ("merged-ok", sheet(merged((0, 1, 0, 255)) + number(0, 0, 1)), "ok"),
    ("merged-budget", sheet(merged(*[(0, 0, 0, 0)] * 1000) * 100 + merged((0, 0, 0, 0))),
     LIMIT + "Excel workbook contains more than 100000 merged ranges"),
    ("dimensions-length", sheet(rec(0x0200, b"\0" * 12)), INVALID + "Excel DIMENSIONS record length 12 is invalid"),
    ("dimensions-columns", sheet(dimensions(0, 10, 0, 501)), INVALID + "Excel DIMENSIONS record is outside BIFF bounds"),
    ("dimensions-rows", sheet(dimensions(0, 65537, 0, 1)), INVALID + "Excel DIMENSIONS record is outside BIFF bounds"),
    ("dimensions-backwards", sheet(dimensions(5, 4, 0, 1, wide=False)),
     INVALID + "Excel DIMENSIONS record is outside BIFF bounds"),
    ("dimensions-500000", sheet(dimensions(0, 2000, 0, 250)), "ok"),
    ("dimensions-500250", sheet(dimensions(0, 2001, 0, 250)),
     LIMIT + "Excel worksheet 0 declares 500250 cells; maximum is 500000"),
    ("dimensions-502000", sheet(dimensions(0, 2000, 0, 251, wide=False)),
     LIMIT + "Excel worksheet 0 declares 502000 cells; maximum is 500000"),
    ("dimensions-odd-first-column", sheet(dimensions(0, 2000, 300, 250)), "ok"),
    ("declared-total", workbook([(f"S{i}", dimensions(0, 2000, 0, 250)) for i in range(5)]),
     LIMIT + "Excel workbook declares more than 2000000 worksheet cells"),
    ("cell-records", many_cells(1000001), LIMIT + "Excel workbook contains more than 1000000 cell records"),
]


@pytest.mark.parametrize("stream,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_preflight(tmp_path, stream, expected):
    message, pages = outcome(tmp_path, stream, max_pages=100000)
    assert message == expected
    if expected != "ok":
        assert pages == 0


def test_sheet_index_follows_stream_order_not_directory_order(tmp_path):
    head = bof()
    size = len(head) + len(boundsheet(0, "Late")) + len(boundsheet(0, "Early")) + len(eof())
    first = bof(0x10) + eof()
    # The directory names the later substream first; the broken one comes first in the stream.
    broken = bof(0x10) + number(0, 300, 1) + eof()
    stream = head + boundsheet(size + len(broken), "Late") + boundsheet(size, "Early") + eof() + broken + first
    assert outcome(tmp_path, stream)[0] == INVALID + "Excel cell coordinate (0, 300) exceeds the BIFF worksheet bounds"
    span = bof(0x10) + number(0, 0, 1) + number(2000, 249, 1) + eof()
    stream = head + boundsheet(size + len(span), "Late") + boundsheet(size, "Early") + eof() + span + first
    assert outcome(tmp_path / "b", stream)[0] == LIMIT + "Excel worksheet 0 spans 500250 cells; maximum is 500000"


def test_bytes_after_a_sheet_eof_are_not_read(tmp_path):
    stream = workbook([("Sheet1", number(0, 0, 1))]) + b"\xff\xff"
    assert outcome(tmp_path, stream) == ("ok", 1)
