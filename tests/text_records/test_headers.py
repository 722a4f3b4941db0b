"""The header converters: DWG version codes, JT version headers and byte-order markers, and
the OP2 preflight of Fortran record framing and table names; short files fail with a plain
Io message naming what the header needs."""

import struct

import pytest

from records_helpers import convert, failure, write_case
from lanternquill import _native


def metrics(case):
    texts = case.texts()
    at = texts.index("Metric")
    assert texts[at + 1] == "Value"
    cells = texts[at + 2:]
    return dict(zip(cells[0::2], cells[1::2]))


@pytest.mark.parametrize("head, code, release", [
    (b"AC1018", "AC1018", "AutoCAD 2004/2005/2006"),
    (b"AC1032", "AC1032", "AutoCAD 2018\u20132024"),
    (b"AC1040", "AC1040", "unknown AutoCAD release"),
])
def test_dwg_versions(tmp_path, head, code, release):
    case = convert(tmp_path, "a.dwg", head + b"\x00" * 122)
    assert metrics(case) == {"Version code": code, "Release": release, "File bytes": "128", "Header bytes read": "6"}
    assert case.report["source_format"] == "dwg"
    assert len(case.warnings) == 2


@pytest.mark.parametrize("data, kind, message", [
    (b"AC1", OSError, "DWG header needs 6 bytes; the file has 3"),
    (b"", OSError, "DWG header needs 6 bytes; the file has 0"),
    (b"AC1.40xxxx", ValueError, "unsupported or invalid DWG version header 'AC1.40'"),
    (b"AC101\xff", ValueError, "DWG version header is not ASCII"),
])
def test_dwg_errors(tmp_path, data, kind, message):
    error = failure(tmp_path, "a.dwg", data)
    assert isinstance(error, kind) and message in str(error)


def jt(version=b"Version 8.1 JT", size=200, marker=0):
    head = version.ljust(80, b" ")
    return head + bytes([marker]) + b"\x00" * (size - 81) if size > 80 else head[:size]


@pytest.mark.parametrize("data, version, order, read", [
    (jt(size=80), "Version 8.1 JT", "not present", "80"),
    (jt(size=200, marker=0), "Version 8.1 JT", "little-endian marker 0", "96"),
    (jt(size=90, marker=1), "Version 8.1 JT", "big-endian marker 1", "90"),
    (jt(size=200, marker=7), "Version 8.1 JT", "unknown marker 7", "96"),
    (b"Version 9.5 JT\x00\x00 " + b"\x00" * 64 + b"\x00" * 20, "Version 9.5 JT", "little-endian marker 0", "96"),
    # Headers without " JT", known by the byte-order marker at byte 80.
    (jt(b"Version 8.0", size=89), "Version 8.0", "little-endian marker 0", "89"),
    (jt(b"Version 10.0", size=200, marker=1), "Version 10.0", "big-endian marker 1", "96"),
])
def test_jt_headers(tmp_path, data, version, order, read):
    case = convert(tmp_path, "a.jt", data)
    assert metrics(case) == {"Version": version, "Byte order": order, "File bytes": str(len(data)),
                             "Header bytes read": read}
    assert case.report["source_format"] == "jt"


@pytest.mark.parametrize("data, message", [
    (jt(size=79), "JT file is shorter than its 80-byte version header"),
    (b"version 8.1 JT".ljust(100, b" "), "JT version header does not start with 'Version '"),
    # The message says what is missing.
    (b"Version 8.1".ljust(100, b" "), "JT version header names no JT version and has no byte-order marker at byte 80"),
    (b"Version x.1 JT".ljust(100, b" "), "JT version header has no version number after 'Version '"),
])
def test_jt_errors(tmp_path, data, message):
    assert message in str(failure(tmp_path, "a.jt", data))


def op2(records, big=False):
    out = b""
    for payload in records:
        word = struct.pack(">I" if big else "<I", len(payload))
        out += word + payload + word
    return out


@pytest.mark.parametrize("big, order", [(False, "little-endian"), (True, "big-endian")])
def test_op2_preflight(tmp_path, big, order):
    data = op2([b"OES1", b"12345678"], big)
    assert len(data) == 28
    case = convert(tmp_path, "a.op2", data)
    assert metrics(case) == {"File bytes": "28", "Scan bytes": "28", "Record byte order": order,
                             "Framed records": "2", "Recognized tables": "OES1"}
    assert case.report["source_format"] == "op2"
    assert len(case.warnings) == 2


def test_op2_detected_by_content_and_walk_details(tmp_path):
    # Unnamed: the sniffer needs a known table name and the framing.
    data = op2([b"GEOM2 and GEOM1"]) + b"\x01\x02\x03\x04" + op2([b"abcd"])
    case = convert(tmp_path, "results", data)
    assert case.report["source_format"] == "op2"
    got = metrics(case)
    assert got["Framed records"] == "2" and got["Recognized tables"] == "GEOM1, GEOM2"
    # Mismatched trailing length: not counted; the walk steps on by 4.
    bad = b"\x04\x00\x00\x00OES1\x05\x00\x00\x00" + op2([b"xyzw", b"more"])
    assert metrics(convert(tmp_path / "bad", "a.op2", bad))["Framed records"] == "2"
    assert metrics(convert(tmp_path / "none", "a.op2", op2([b"nothing known"])))["Recognized tables"] == \
        "none recognized"


def test_op2_large_file_scans_its_prefix(tmp_path):
    data = op2([b"OUGV1" + b"\x00" * 1000]) + b"\x00" * (20 * 1024 * 1024)
    case = convert(tmp_path, "a.op2", data)
    got = metrics(case)
    assert got["File bytes"] == str(len(data))
    assert int(got["Scan bytes"]) <= 16777216
    assert "OP2 preflight scanned only the first 16777216 bytes" in case.warnings


@pytest.mark.parametrize("data", [b"", b"\x00" * 12, b"\x00" * 1024 + op2([b"OES1"])])
def test_op2_framing_errors(tmp_path, data):
    assert "OP2 record framing was not recognized in the bounded prefix" in str(failure(tmp_path, "a.op2", data))


def test_size_cap_is_tested_before_reading(tmp_path):
    # A sparse file one byte over the 2 GiB cap of the header converters: refused from its size.
    source = tmp_path / "big.dwg"
    with open(source, "wb") as f:
        f.write(b"AC1018")
        f.truncate(2147483649)
    with pytest.raises(ValueError, match="DWG input exceeds maximum bytes \\(2147483648\\)"):
        _native._convert_json(str(source), str(tmp_path / "out"), max_input_bytes=2 ** 32)
