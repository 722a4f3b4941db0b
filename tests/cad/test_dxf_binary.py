"""Binary DXF files: the same drawing as its text twin, both code widths, and every message
of the expansion."""

import re
import struct

import pytest

import dxf_builder as dx
from cad.cad_helpers import convert, path_data

SENT = dx.SENTINEL


def sample():
    tables = dx.layer_table({"name": "Red", "color": 1, "lineweight": 50}, {"name": "T", "true_color": 0x336699})
    blocks = dx.block("Q", dx.arc(0, 0, 10, 0, 90) + dx.line(0, 0, 10, 0))
    entities = (dx.line(0, 0, 100, 50, layer="Red") + dx.circle(20, 20, 5, layer="T")
                + dx.lwpolyline([(0, 0, 1), (20, 0), (20, 20, -0.5), (0, 20)], closed=True)
                + dx.insert("Q", 50, 25, rotation=30)
                + [(0, "TEXT"), (8, "T"), (10, 5), (20, 5), (40, 2.5), (1, "Binary ü")])
    return dx.drawing(entities, tables=tables, blocks=blocks)


@pytest.mark.parametrize("wide", [False, True])
def test_binary_twin_gives_the_same_page(tmp_path, wide):
    pairs = sample()
    _, text_pages = convert(tmp_path, "text.dxf", dx.ascii_dxf(pairs))
    report, bin_pages = convert(tmp_path, "binary.dxf", dx.binary_dxf(pairs, wide_codes=wide))
    assert report["source_format"] == "dxf"
    assert bin_pages == text_pages


def test_binary_found_by_content_without_extension(tmp_path):
    _, pages = convert(tmp_path, "drawing", dx.binary_dxf(sample()))
    assert len(path_data(pages[0])) >= 5


def test_extended_code_and_lower_case_eof_and_trailing_bytes(tmp_path):
    pairs = dx.drawing(dx.line(0, 0, 1, 1) + [(1000, "xdata")])
    pairs[-1] = (0, "eof")
    data = dx.binary_dxf(pairs) + b"\x07garbage"
    assert b"\xff\xe8\x03xdata\x00" in data
    _, pages = convert(tmp_path, "x.dxf", data)
    assert len(path_data(pages[0])) == 1


def body(*groups):
    """One-byte-code groups given as raw bytes after the sentinel."""
    return SENT + b"".join(groups)


GOOD_START = b"\x00SECTION\x00"


@pytest.mark.parametrize("data,kind,message", [
    (SENT, ValueError, "binary DXF does not begin with group code 0"),
    (SENT + b"\x01\x00", ValueError, "binary DXF does not begin with group code 0"),
    (body(GOOD_START, b"\x0a\x00\x00"), ValueError, "binary DXF ended inside a value"),
    (body(GOOD_START, b"\xff\x01"), ValueError, "binary DXF ended inside a value"),
    (body(GOOD_START, b"\x02ENTITIES"), ValueError, "binary DXF string is missing its NUL terminator"),
    (body(GOOD_START, b"\x01a\rb\x00"), ValueError, "binary DXF string contains a line break"),
    (body(GOOD_START, b"\xff\x22\x01\x02"), ValueError, "binary DXF boolean group 290 is not 0 or 1"),
    (body(GOOD_START, b"\x0a" + struct.pack("<d", float("inf"))), ValueError,
     "binary DXF group 10 contains a non-finite number"),
    (body(GOOD_START, b"\xff\xe7\x03"), ValueError, "binary DXF group code 999 has an unsupported value type"),
    (body(GOOD_START, b"\x65"), ValueError, "binary DXF group code 101 has an unsupported value type"),
    (body(GOOD_START, b"\xff\x36\x01\x03\x01"), ValueError, "binary DXF ended inside a value"),
    (body(GOOD_START, b"\x02ENTITIES\x00\x00ENDSEC\x00"), ValueError, "binary DXF ended before the EOF marker"),
])
def test_binary_messages(tmp_path, data, kind, message):
    with pytest.raises(kind, match=re.escape(message)):
        convert(tmp_path, "bad.dxf", data)


def test_chunk_int_and_double_texts(tmp_path):
    # 310 chunk 01AB, 62 of -1, 420 of pure red and 10 of 1.0 expand like their text forms.
    pairs = dx.drawing([(0, "LINE"), (8, "0"), (310, b"\x01\xab"), (62, -1), (420, 0xFF0000), (10, 1.0), (20, 0),
                        (11, 5), (21, 5)])
    _, pages = convert(tmp_path, "c.dxf", dx.binary_dxf(pairs))
    assert 'stroke="#FF0000"' in pages[0]


def test_string_size_limit(tmp_path):
    ok = dx.binary_dxf(dx.drawing(dx.line(0, 0, 1, 1) + [(1000, "x" * 1048576)]))
    convert(tmp_path, "ok.dxf", ok)
    over = dx.binary_dxf(dx.drawing(dx.line(0, 0, 1, 1) + [(1000, "x" * 1048577)]))
    with pytest.raises(ValueError, match="binary DXF string exceeds 1048576 bytes"):
        convert(tmp_path, "over.dxf", over)


@pytest.mark.lq_slow
def test_pair_limit(tmp_path):
    head = dx.binary_dxf([(0, "SECTION"), (2, "ENTITIES")])
    filler = b"\x05h\x00" * (2500000 - 4)
    tail = dx.binary_dxf([(0, "ENDSEC"), (0, "EOF")])[len(SENT):]
    exact = head + filler + tail
    convert(tmp_path, "exact.dxf", exact)
    with pytest.raises(ValueError, match="binary DXF contains more than 2500000 group/value pairs"):
        convert(tmp_path, "over.dxf", head + filler + b"\x05h\x00" + tail)
