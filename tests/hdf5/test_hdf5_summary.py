"""HDF5 and CGNS superblock summaries end to end: the signature search at the permitted
offsets, the superblock fields, the notices per format and the refusals."""

import json
import re
import struct

import pytest

from lanternquill import _native

SIG = b"\x89HDF\r\n\x1a\n"
HDF5_BOUNDARY = ("HDF5 dataset values, compression filters, virtual datasets, external links and user-defined "
                 "callbacks are never loaded or executed")


def v0(offset_width=8, length_width=8, flags=0):
    return SIG + bytes([0, 0, 0, 0, 0, offset_width, length_width, 0]) + struct.pack("<HHI", 4, 16, flags) + b"\0" * 40


def v2(offset_width=8, length_width=8, flags=0):
    return SIG + bytes([2, offset_width, length_width, flags]) + b"\0" * 36


def convert(tmp_path, name, data):
    src = tmp_path / name
    src.write_bytes(data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(src), str(out)))
    return report, [(out / p["svg"]).read_text() for p in report["pages"]]


def cells(svg):
    return re.findall(r"<tspan[^>]*>([^<]*)</tspan>", svg)


def test_version0_rows(tmp_path):
    report, [page] = convert(tmp_path, "a.h5", v0(flags=5) + b"\0" * 100)
    assert report["source_format"] == "hdf5"
    assert report["warnings"] == [HDF5_BOUNDARY]
    texts = cells(page)
    for row in (["Container bytes", "164"], ["Signature offset", "0"], ["Superblock version", "0"],
                ["Offset width", "8 bytes"], ["Length width", "8 bytes"], ["File consistency flags", "0x00000005"]):
        i = texts.index(row[0])
        assert texts[i + 1] == row[1]
    assert "HDF5 scientific dataset" in texts
    assert 'data-source-format="hdf5"' in page


def test_user_block_and_version4(tmp_path):
    report, [page] = convert(tmp_path, "u.h5", b"\0" * 512 + v2())
    texts = cells(page)
    assert texts[texts.index("Signature offset") + 1] == "512"
    assert texts[texts.index("File consistency flags") + 1] == "0x00000000"
    report, [page] = convert(tmp_path, "v4.h5", SIG + bytes([4]) + b"\0" * 20)
    texts = cells(page)
    assert "File consistency flags" not in texts and texts[texts.index("Offset width") + 1] == "0 bytes"
    assert report["warnings"] == sorted([HDF5_BOUNDARY, "HDF5 superblock version 4 is newer than the documented 0\u20133 range"])


def test_cgns_texts(tmp_path):
    report, [page] = convert(tmp_path, "m.cgns", v0())
    assert report["source_format"] == "cgns"
    assert report["warnings"] == ["CGNS datasets, links, external files, compression filters and solver operations are "
                                  "never loaded or executed"]
    assert "CGNS/HDF5 CFD database" in cells(page)


@pytest.mark.parametrize("data, message", [
    (b"\0" * 768 + v0(), "invalid input: hdf5 input does not contain an HDF5 signature at a permitted offset"),
    (SIG, "invalid input: HDF5 signature is missing a superblock version"),
    (v0()[:20], "invalid input: HDF5 v0/v1 superblock is truncated"),
    (v2()[:11], "invalid input: HDF5 v2/v3 superblock is truncated"),
    (v2(8, 6), "invalid input: HDF5 superblock has unsupported offset/length widths (8/6)"),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "x.h5", data)
    assert str(caught.value) == message
