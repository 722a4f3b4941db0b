"""Rhino 3DM headers: the start marker within the first 64 KiB and the file metadata."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

MARKER = b"3D Geometry File Format "


def test_marker_rows(convert):
    data = MARKER + b"       6" + b"\x00" * 100
    c = convert(data, "m.3dm")
    assert c.report["source_format"] == "3dm"
    assert c.rows("Value", 2) == [["Start marker", "3D Geometry File Format"], ["Marker offset", "0"],
                                  ["File bytes", str(len(data))], ["Header bytes read", str(len(data))]]
    assert len(c.warnings) == 2


def test_marker_at_the_last_offset_is_found(convert):
    data = b"\x01" * 65512 + MARKER + b"\x00" * 1000
    rows = convert(data, "m.3dm").rows("Value", 2)
    assert rows[1] == ["Marker offset", "65512"]
    assert rows[2:] == [["File bytes", str(len(data))], ["Header bytes read", "65536"]]


@pytest.mark.parametrize("data", [
    b"\x01" * 65513 + MARKER,
    b"3D Geometry File Format",
    b"",
    b"3d geometry file format " + b"\x00" * 10,
])
def test_marker_not_found(fails, data):
    assert fails(data, "m.3dm") == "invalid input: 3DM start marker was not found in the bounded header"

