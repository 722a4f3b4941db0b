"""Outlook MSG messages built as compound files in the tests: properties in UTF-16 and in
code pages, the HTML body, attachments counted at any depth, and the refusals."""

import struct
import sys
import pathlib

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from cfb_builder import CompoundFile  # noqa: E402
from mail_helpers import convert, page_title  # noqa: E402


def properties(*entries):
    body = b"".join(struct.pack("<HHIIi", kind, pid, 0, value, 0) for kind, pid, value in entries)
    return b"\x00" * 32 + body


def msg(strings=None, ansi=None, html=None, code_pages=(), attachments=0, nested_attachments=0, transport=False,
        raw_props=None):
    cf = CompoundFile()
    cf.stream("__properties_version1.0", raw_props if raw_props is not None else properties(*code_pages))
    for pid, text in (strings or {}).items():
        cf.stream(f"__substg1.0_{pid}001F", text.encode("utf-16-le"))
    for pid, data in (ansi or {}).items():
        cf.stream(f"__substg1.0_{pid}001E", data)
    if html is not None:
        cf.stream("__substg1.0_10130102", html)
    for i in range(attachments):
        att = cf.storage(f"__attach_version1.0_#{i:08X}")
        cf.stream("__properties_version1.0", b"\x00" * 32, parent=att)
        if i == 0 and nested_attachments:
            inner = cf.storage("__substg1.0_3701000D", parent=att)
            for k in range(nested_attachments):
                cf.storage(f"__ATTACH_VERSION1.0_#{k:08X}", parent=inner)
    if transport:
        cf.stream("__substg1.0_007D001F", "Received: x".encode("utf-16-le"))
    return cf.build()


def test_message_with_html_body_and_attachments(tmp_path):
    data = msg(strings={"0037": "Quarterly report", "0C1A": "Dana", "0C1F": "dana@example.org",
                        "0E04": "Eve; Finn", "1000": "plain body"},
               html=b"<html><body><p>Numbers attached</p><script>x()</script></body></html>",
               attachments=1, nested_attachments=1, transport=True)
    result = convert(tmp_path, data, "m.msg")
    lines = result.lines()
    assert lines[:3] == ["Quarterly report", "From: Dana <dana@example.org>", "To: Eve; Finn"]
    assert "Numbers attached" in lines and "plain body" not in lines
    # The item's own attachment is named; the one inside the embedded message is counted.
    assert lines[-2:] == ["Attachments: 2 omitted", "\u2022 (unnamed)"]
    assert result.warnings[0] == "active script and style content in Outlook HTML was omitted"
    assert "Outlook plain-text alternative was omitted because an HTML body was present" in result.warnings
    assert "2 Outlook attachment(s), including inline images, were omitted" in result.warnings
    assert result.warnings[-1] == "Outlook transport headers beyond sender and recipient fields were omitted"
    assert result.roots()[0].get("data-source-format") == "msg"
    assert page_title(result.pages[0]) == "Quarterly report"


def test_code_pages_and_plain_body(tmp_path):
    data = msg(ansi={"0037": "Gr\xfc\xdfe".encode("cp1252"), "1000": "caf\xc3\xa9\r\n\r\nsecond".encode("latin-1")},
               code_pages=[(3, 0x3FFD, 1252), (3, 0x3FDE, 65001)])
    result = convert(tmp_path, data, "m.msg")
    assert result.lines()[0] == "Grüße"
    assert "café" in result.lines()
    assert result.warnings == []


def test_missing_code_page_warns_once_and_blank_subject(tmp_path):
    data = msg(ansi={"0037": b"   ", "0E04": b"R\xe9my"})
    result = convert(tmp_path, data, "m.msg")
    assert result.lines()[:2] == ["Outlook message", "To: Rémy"]
    assert result.warnings == [
        "Outlook ANSI text used a missing or unsupported code page; Windows-1252 fallback was used",
        "Outlook message has no supported text body"]


@pytest.mark.parametrize("build, message", [
    (lambda: msg(raw_props=b"\x00" * 40), "invalid input: Outlook MSG property stream has an invalid length"),
])
def test_refusals(tmp_path, build, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, build(), "m.msg")
    assert str(err.value) == message


def test_odd_unicode_length(tmp_path):
    cf = CompoundFile()
    cf.stream("__properties_version1.0", properties())
    cf.stream("__substg1.0_0037001F", b"abc")
    with pytest.raises(ValueError, match="Outlook Unicode property 0037 has an odd byte length"):
        convert(tmp_path, cf.build(), "m.msg")


def test_compound_file_without_property_stream(tmp_path):
    cf = CompoundFile()
    cf.stream("other", b"x" * 600)
    with pytest.raises(ValueError, match="Compound document does not contain the Outlook message property stream"):
        convert(tmp_path, cf.build(), "m.msg")


def test_attachments_are_named(tmp_path):
    cf = CompoundFile()
    cf.stream("__properties_version1.0", properties())
    cf.stream("__substg1.0_0037001F", "With files".encode("utf-16-le"))
    cf.stream("__substg1.0_1000001F", "Body".encode("utf-16-le"))
    first = cf.storage("__attach_version1.0_#00000000")
    cf.stream("__properties_version1.0", b"\x00" * 32, parent=first)
    cf.stream("__substg1.0_3704001F", "A~1.TXT".encode("utf-16-le"), parent=first)
    cf.stream("__substg1.0_3707001F", "a.txt".encode("utf-16-le"), parent=first)
    cf.stream("__substg1.0_370E001F", "text/plain".encode("utf-16-le"), parent=first)
    cf.stream("__substg1.0_37010102", b"hello", parent=first)
    second = cf.storage("__attach_version1.0_#00000001")
    cf.stream("__properties_version1.0", b"\x00" * 32, parent=second)
    result = convert(tmp_path, cf.build(), "m.msg")
    assert result.lines()[-3:] == ["Attachments: 2 omitted", "\u2022 a.txt (text/plain, 5 bytes)", "\u2022 (unnamed)"]


def test_sender_named_by_its_address_is_shown_once(tmp_path):
    data = msg(strings={"0037": "s", "0C1A": "christoph@freiraum.xyz", "0C1F": "christoph@freiraum.xyz", "1000": "b"})
    assert convert(tmp_path, data, "m.msg").lines()[1] == "From: christoph@freiraum.xyz"


def filetime(text):
    import datetime
    moment = datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc)
    epoch = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
    return int((moment - epoch).total_seconds()) * 10000000


@pytest.mark.parametrize("times, shown", [
    ({0x0039: "2018-03-23T16:06:29"}, "Date: 2018-03-23T16:06:29Z"),
    ({0x0E06: "1999-12-31T23:59:59"}, "Date: 1999-12-31T23:59:59Z"),
    # The submit time wins over the delivery time.
    ({0x0E06: "2020-01-02T03:04:05", 0x0039: "2020-01-01T00:00:00"}, "Date: 2020-01-01T00:00:00Z"),
])
def test_date_from_the_property_stream(tmp_path, times, shown):
    body = b"".join(struct.pack("<HHIQ", 0x0040, pid, 0, filetime(t)) for pid, t in times.items())
    data = msg(strings={"0037": "Dated", "0C1F": "a@example.org", "1000": "b"}, raw_props=b"\x00" * 32 + body)
    assert convert(tmp_path, data, "m.msg").lines()[:3] == ["Dated", "From: a@example.org", shown]
