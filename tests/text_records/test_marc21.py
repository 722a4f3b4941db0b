"""MARC21 ISO 2709 records: leaders, control fields, data fields and subfields as table rows,
URL redaction, the record and directory checks, and the padding a file may carry after its
last record."""

import pytest

from records_helpers import convert, failure

FT, RT, SF = b"\x1e", b"\x1d", b"\x1f"
WARNINGS = [
    "MARC21 leader, directory and field/subfield metadata are shown; URL values, catalog references and "
    "unrecognized payloads are omitted or redacted",
    "ISO 2709 record boundaries and directory offsets are validated; no catalog, schema, script or network "
    "operation runs",
]
HEADING = "MARC21 ISO 2709 record preview"


def record(fields, leader_tail=b"nam a22", base_override=None):
    """One ISO 2709 record of (tag, data bytes) fields; each field gets its terminator."""
    directory, data = b"", b""
    for tag, body in fields:
        body = body + FT
        directory += tag.encode() + b"%04d%05d" % (len(body), len(data))
        data += body
    directory += FT
    base = 24 + len(directory) if base_override is None else base_override
    length = 24 + len(directory) + len(data) + 1
    leader = b"%05d" % length + leader_tail + (b"%05d" % base if isinstance(base, int) else base) + b" a 4500"
    assert len(leader) == 24
    return leader + directory + data + RT


def sample():
    return record([("001", b"ocm01"), ("005", b"20200101"), ("010", b"  " + SF + b"a  79012345 "),
                   ("245", b"10" + SF + b"aA title /" + SF + b"cBy someone."),
                   ("856", b"40" + SF + b"uhttps://example.org" + SF + b"zLink")])


def rows(case):
    """The table cells after the heading, the counts paragraph's four lines and the header."""
    texts = case.texts()
    assert texts[0] == HEADING
    at = texts.index("Value")
    return [texts[i:i + 4] for i in range(at + 1, len(texts), 4)]


def test_a_record(tmp_path):
    case = convert(tmp_path, "a.marc", sample())
    assert case.texts()[1:5] == ["Records: 1", "Leaders: 1", "Fields: 5", "Subfields: 5"]
    got = rows(case)
    assert got[0][:3] == ["1", "leader", "\u2014"]
    assert got[1:] == [
        ["1", "001", "\u2014", "ocm01"], ["1", "005", "\u2014", "20200101"], ["1", "010", "a", "79012345"],
        ["1", "245", "a", "A title /"], ["1", "245", "c", "By someone."],
        ["1", "856", "u", "[URL omitted]"], ["1", "856", "z", "[URL omitted]"]]
    assert case.warnings == WARNINGS
    assert case.report["source_format"] == "marc21"
    for page in case.report["pages"]:
        assert page["warnings"] == WARNINGS


@pytest.mark.parametrize("tail", [b"\n", b"\r\n", b"\x1d\x1d\x00", b"\x00" * 100, b" \n\x1e"])
def test_padding_after_the_last_record_is_passed_over(tmp_path, tail):
    case = convert(tmp_path, "a.marc", sample() + sample() + tail)
    assert case.texts()[1] == "Records: 2"


def test_field_shapes(tmp_path):
    source = record([("245", b"1"), ("500", b"0 "), ("500", b"  " + SF + b"a" + b"v" * 600),
                     ("520", b"  " + SF + b"asee ftp://x"), ("100", b"1 junk" + SF + b"aName")])
    got = rows(convert(tmp_path, "a.marc", source))
    assert got[1] == ["1", "245", "\u2014", "missing indicators"]
    assert got[2] == ["1", "500", "0", "no subfields"]
    assert got[3][3].startswith("v" * 20) and got[3][3].endswith("\u2026")
    assert got[4] == ["1", "520", "a", "[URL omitted]"]
    # A piece before the first delimiter counts as a subfield of its own.
    assert got[5] == ["1", "100", "j", "unk"] and got[6] == ["1", "100", "a", "Name"]


def test_empty_directory_and_spaces_in_the_base_address(tmp_path):
    empty = record([])
    assert [r[1] for r in rows(convert(tmp_path / "e", "a.marc", empty))] == ["leader"]
    spaced = record([("001", b"x")], base_override=b" 0037")
    assert rows(convert(tmp_path / "s", "a.marc", spaced))[1] == ["1", "001", "\u2014", "x"]


@pytest.mark.parametrize("source, message", [
    (b"", "MARC input contains no records"),
    (b"01234", "MARC record has a truncated leader"),
    (b"\n" + b"x" * 30, "MARC record length is invalid or exceeds the input"),
    (lambda: record([("001", b"x")])[:-1] + b"X", "MARC record must end with a record terminator"),
    (lambda: record([("001", b"x")], base_override=10), "MARC base address is outside the record"),
    (lambda: record([("001", b"x")]).replace(FT, b"#", 1), "MARC directory terminator is missing"),
    (lambda: record([("001", b"x")])[:-1], "MARC record length is invalid or exceeds the input"),
    (lambda: record([("001", b"x")]).replace(b"001000200000", b"001000000000"), "MARC directory field range is invalid"),
    (lambda: record([("001", b"x")]).replace(b"001000200000", b"001000900000"), "MARC directory field exceeds record"),
    (lambda: sample() + b"garbage", "MARC record has a truncated leader"),
])
def test_errors(tmp_path, source, message):
    data = source() if callable(source) else source
    assert message in str(failure(tmp_path, "a.marc", data))


def test_unaligned_directory(tmp_path):
    good = record([("001", b"x")])
    # Thirteen directory bytes before the terminator.
    bad = good[:24] + b"0" + good[24:]
    length = b"%05d" % len(bad)
    bad = length + bad[5:12] + b"%05d" % (int(bad[12:17]) + 1) + bad[17:]
    assert "MARC directory size is not 12-byte aligned" in str(failure(tmp_path, "a.marc", bad))


def test_record_and_row_limits(tmp_path):
    assert "MARC records exceed 100000" in str(failure(tmp_path / "records", "a.marc", record([]) * 100001))
    # Three rows a record: the 66667th record brings the 200001st row.
    three = record([("001", b"x"), ("003", b"y")])
    assert "MARC rendered rows exceed 200000" in str(failure(tmp_path / "rows", "a.marc", three * 66667))


def test_mrc_files_holding_marc_records(tmp_path):
    # Library systems save exchange records as .mrc, the extension of density maps too: a MARC
    # leader decides for MARC21, while a binary map header still goes to the map format.
    assert convert(tmp_path / "m", "records.mrc", sample() + b"\n").texts()[1] == "Records: 1"
    density_map = b"\x04\x00\x00\x00" * 3 + b"\x02\x00\x00\x00" + b"\x00" * 1020
    # (The map reader then refuses this header, which lacks the "MAP " stamp.)
    assert "MRC header lacks a valid MAP signature" in str(failure(tmp_path / "d", "map.mrc", density_map))
