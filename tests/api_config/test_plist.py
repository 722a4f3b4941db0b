"""Property lists: the XML tree walk with its redaction of secret-looking keys, URLs and data
payloads, and the binary form's trailer and offset-table checks."""

import struct

import pytest

DASH = "\u2014"


def xml_plist(body, version=' version="1.0"'):
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<plist{version}>{body}</plist>\n'


def binary_plist(markers, offset_size=1, ref_size=1, count=None, top=0, table_offset=None, offsets=None):
    """A binary list whose objects are bare marker bytes, one after another from offset 8."""
    body = b"bplist00" + bytes(markers)
    if offsets is None:
        offsets = [8 + i for i in range(len(markers))]
    table = b"".join(o.to_bytes(offset_size, "big") for o in offsets)
    if table_offset is None:
        table_offset = len(body)
    if count is None:
        count = len(markers)
    trailer = bytes(6) + bytes([offset_size, ref_size]) + struct.pack(">QQQ", count, top, table_offset)
    return body + table + trailer


def table_rows(texts, columns=4):
    """The cells after the header row "Path Type Value N"."""
    start = texts.index("N") + 1
    cells = texts[start:]
    return [tuple(cells[i:i + columns]) for i in range(0, len(cells), columns)]


def test_example(convert):
    body = ("<dict><key>Name</key><string>Demo</string><key>APIToken</key><string>tok-123</string>"
            "<key>Homepage</key><string>https://example.org/x</string>"
            "<key>Icons</key><array><data>AAECAwQF</data></array></dict>")
    c = convert(xml_plist(body), "a.plist")
    texts = c.texts()
    assert texts[:8] == ["Apple Property List", "Format: XML plist", "Version: 1.0", "Objects: 6", "Dictionaries: 1",
                         "Arrays: 1", "Scalars: 3", "Data bytes: 6"]
    assert table_rows(texts) == [("$", "dict", "4 entries", "4"), ("$.Name", "string", "Demo", "1"),
                                 ("$.APIToken", "string", "[redacted]", "1"),
                                 ("$.Homepage", "string", "[URL omitted]", "1"), ("$.Icons", "array", "1 items", "1"),
                                 ("$.Icons[0]", "data", "6 decoded bytes omitted", "1")]
    assert "tok-123" not in c.joined() and "example.org" not in c.joined()
    assert c.report["source_format"] == "plist"
    assert c.warnings == [
        "Property List key paths and types are shown; URL values, secret-like scalar values, data payloads and "
        "arbitrary extension values are redacted or omitted",
        "XML Property List traversal and rendered rows are bounded; DOCTYPE/external entities and resource "
        "resolution are never executed"]


@pytest.mark.parametrize("key, shown", [
    ("db_Password", "[redacted]"), ("PASSWD", "[redacted]"), ("ApiKey", "[redacted]"), ("api_key", "[redacted]"),
    ("API-KEY", "[redacted]"), ("pin", "[redacted]"), ("UserPwd", "[redacted]"), ("session", "s3cr3tvalue"),
    ("Name", "s3cr3tvalue"),
])
def test_redaction_by_key(convert, key, shown):
    c = convert(xml_plist(f"<dict><key>{key}</key><string>s3cr3tvalue</string></dict>"), "a.plist")
    assert table_rows(c.texts())[1] == (f"$.{key}", "string", shown, "1")
    if shown == "[redacted]":
        assert "s3cr3tvalue" not in c.joined()


def test_values_in_arrays_follow_the_array_key_and_booleans_are_never_redacted(convert):
    body = ("<dict><key>Passwords</key><array><string>one</string><string>https://x.y</string></array>"
            "<key>token</key><true/><key>n</key><integer> 42 </integer><key>dangling</key></dict>")
    rows = table_rows(convert(xml_plist(body), "a.plist").texts())
    assert rows == [("$", "dict", "3 entries", "3"), ("$.Passwords", "array", "2 items", "2"),
                    ("$.Passwords[0]", "string", "[redacted]", "1"), ("$.Passwords[1]", "string", "[redacted]", "1"),
                    ("$.token", "true", "true", "1"), ("$.n", "integer", "42", "1")]


@pytest.mark.parametrize("version, line", [(' version="1.0"', "Version: 1.0"), ("", "Version: 1.0"),
                                           (' version=""', f"Version: {DASH}")])
def test_empty_root_and_version(convert, version, line):
    texts = convert(xml_plist("", version), "a.plist").texts()
    assert texts[2] == line and texts[3] == "Objects: 0"
    assert table_rows(texts) == [(DASH, DASH, DASH, "0")]


def test_data_with_line_breaks_decodes_and_unpadded_data_fails(convert, fails):
    c = convert(xml_plist("<data>\n\tAAEC\n\tAwQF\n</data>"), "a.plist")
    assert table_rows(c.texts()) == [("$", "data", "6 decoded bytes omitted", "1")]
    assert "invalid Property List data value: " in fails(xml_plist("<data>AAECAw</data>"), "a.plist")


@pytest.mark.parametrize("data, message", [
    ('<?xml version="1.0"?><dict/>', "XML Property List root must be plist"),
    ('<?xml version="1.0"?><!DOCTYPE plist SYSTEM "x.dtd" [<!ENTITY x SYSTEM "x.ent">]><plist/>',
     "XML Property List document type declarations are not supported"),
])
def test_xml_refusals(fails, data, message):
    assert message in fails(data, "a.plist")


def test_smallest_binary_list(convert):
    c = convert(binary_plist([0x08]), "a.plist")
    texts = c.texts()
    assert len(binary_plist([0x08])) == 42
    assert texts[1:8] == ["Format: Binary plist", "Version: 00", "Objects: 1", "Dictionaries: 0", "Arrays: 0",
                          "Scalars: 0", "Data bytes: 0"]
    assert table_rows(texts) == [("object[0]", "simple", "marker 0x08", "header only")]
    assert c.warnings[0].startswith("Binary Property List object markers and offsets are shown")


def test_binary_marker_types_and_counters(convert):
    markers = [0x10, 0x23, 0x33, 0x4F, 0x55, 0x61, 0x71, 0x80, 0x90, 0xA2, 0xC1, 0xD3, 0xF0]
    texts = convert(binary_plist(markers), "b.plist").texts()
    assert texts[3:8] == ["Objects: 13", "Dictionaries: 1", "Arrays: 2", "Scalars: 7", "Data bytes: 15"]
    assert [r[1] for r in table_rows(texts)] == ["integer", "real", "date", "data", "ASCII string", "UTF-16 string",
                                                 "UTF-8 string", "UID", "unknown", "array", "set", "dictionary",
                                                 "unknown"]
    assert table_rows(texts)[3][2] == "marker 0x4f"


@pytest.mark.parametrize("data, message", [
    (b"bplist00" + bytes(31), "binary Property List is shorter than its header and trailer"),
    (binary_plist([0x08], offset_size=9), "binary Property List has invalid offset/reference integer sizes"),
    (binary_plist([0x08], ref_size=0), "binary Property List has invalid offset/reference integer sizes"),
    (binary_plist([0x08], count=0), "binary Property List object count/top object is outside limits"),
    (binary_plist([0x08], count=500001), "binary Property List object count/top object is outside limits"),
    (binary_plist([0x08], top=1), "binary Property List object count/top object is outside limits"),
    (binary_plist([0x08], offset_size=8, count=500000, table_offset=2**64 - 8),
     "binary Property List offset table overflows"),
    (binary_plist([0x08], table_offset=7), "binary Property List offset table is outside the file"),
    (binary_plist([0x08], count=2), "binary Property List offset table is outside the file"),
    (b"bplist00" + bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 8),
     "binary Property List offset table is outside the file"),
    (b"bplist00\x08" + bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 9),
     "binary Property List offset table is outside the file"),
    (binary_plist([0x08], offsets=[7]), "binary Property List object offset is outside the file"),
    (binary_plist([0x08], offsets=[10]), "binary Property List object offset is outside the file"),
])
def test_binary_refusals(fails, data, message):
    assert message in fails(data, "a.plist")


def test_binary_row_cap(fails):
    count = 200001
    data = binary_plist([0x08] * count, offset_size=4)
    assert "Property List rows exceed 200000" in fails(data, "big.plist")
