"""The character set of an HTML file is found as a browser finds it: the byte-order mark,
then a <meta charset> or http-equiv declaration, then UTF-8 with a Windows-1252 fallback
and a notice. A legacy-encoded page is read, never refused for its bytes."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
FALLBACK = "HTML file is not valid UTF-8; it was read as Windows-1252"


def convert(tmp_path, data):
    source = tmp_path / "page.html"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    text = " ".join("".join(t.itertext())
                    for page in report["pages"]
                    for t in ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")).iter(SVG + "text"))
    return report, text


@pytest.mark.parametrize("data, shown, notice", [
    (b'<html><head><meta charset="windows-1252"></head><body><p>caf\xe9 \x93quoted\x94</p></body></html>',
     "caf\u00e9 \u201cquoted\u201d", None),
    (b"<html><head><META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=ISO-8859-1'></head>"
     b"<body><p>na\xefve</p></body></html>", "na\u00efve", None),
    (b'<html><head><meta charset=shift_jis></head><body><p>\x93\xfa\x96\x7b</p></body></html>',
     "\u65e5\u672c", None),
    (b"<html><body><p>caf\xe9 cr\xe8me</p></body></html>", "caf\u00e9 cr\u00e8me", FALLBACK),
    (b'<html><head><meta charset="utf-8"></head><body><p>caf\xe9</p></body></html>', "caf\u00e9", FALLBACK),
    ("\ufeff<html><body><p>\u00fcber</p></body></html>".encode("utf-16-le"), "\u00fcber", None),
    ("\ufeff<p>plain \u00e9t\u00e9</p>".encode("utf-8"), "plain \u00e9t\u00e9", None),
    # A meta that names UTF-16 in a file the prescan could read is wrong about its bytes.
    ('<html><head><meta charset="utf-16"></head><body><p>caf\u00e9 plain</p></body></html>'.encode("utf-8"),
     "caf\u00e9 plain", None),
], ids=["meta-1252", "http-equiv-latin1", "shift_jis", "undeclared-fallback", "declared-utf8-fallback",
        "utf16-bom", "utf8-bom", "meta-utf16-is-utf8"])
def test_the_charset_is_found_as_a_browser_finds_it(tmp_path, data, shown, notice):
    report, text = convert(tmp_path, data)
    assert shown in text
    # The reader's notices go with every page.
    notices = [w for page in report["pages"] for w in page["warnings"]]
    if notice is None:
        assert not any("UTF-8" in w or "U+FFFD" in w for w in notices)
    else:
        assert notice in notices
