"""MOBI and PalmDOC e-books built in the tests: PalmDOC records, the MOBI header's encoding
and full name, the HTML and plain-text paths, and the refusals."""

import pytest

from mail_helpers import convert
from mobi_builder import book, calibre_style_book, palm_database

SAFE = ("MOBI/PalmDOC HTML is shown through the safe subset; images, CSS, links, scripts, and exact reader layout "
        "are not reconstructed")


def test_plain_palmdoc_book_over_several_records(tmp_path):
    text = ("Caf\xe9 chapter one. " * 400).encode("cp1252") + b"a < b & c"
    result = convert(tmp_path, book(text, name=b"Old Book\0\0"), "b.mobi")
    assert result.warnings[:2] == [SAFE, "MOBI book title: Old Book"]
    body = " ".join(result.lines())
    assert "Café chapter one." in body and body.endswith("a < b & c")
    assert result.roots()[0].get("data-source-format") == "html-page"
    assert all(SAFE in p["warnings"] for p in result.report["pages"])


def test_mobi_header_utf8_html_and_full_name(tmp_path):
    html = "<html><body><h1>Kapitel</h1><p>Grüße</p></body></html>".encode()
    result = convert(tmp_path, book(html, encoding=65001, full_name=" Der Titel ".encode()), "b.mobi")
    assert result.lines() == ["Kapitel", "Grüße"]
    assert result.warnings[:2] == [SAFE, "MOBI book title: Der Titel"]


def test_back_references_repeat_output(tmp_path):
    data = book(b"AAAAA", raw_records=[b"\x41\x80\x09"])
    assert convert(tmp_path, data, "b.mobi").lines() == ["AAAAA"]


def test_unknown_encoding_warns(tmp_path):
    result = convert(tmp_path, book(b"plain text", encoding=1251), "b.mobi")
    assert result.warnings[1] == "MOBI text encoding 1251 is unsupported; Windows-1252 fallback is used"


def test_trailing_entries_of_text_records_are_not_text(tmp_path):
    # Flags 0b11: one size-counted entry (its size byte 0x83 counts the entry's 3 bytes),
    # then the split-character bytes (the low two bits of the last byte, plus one).
    first = "<html><body><p>Zwölf Boxkämpfer jagen Eva</p><br></br>".encode()
    second = "<p>quer über den Sylter Deich</p></body></html>".encode()
    data = calibre_style_book([(first, b"\xc3\xb6\x02" + b"\x07\x07\x83"),
                               (second, b"\x00" + b"\x01\x02\x83")], 0b11)
    result = convert(tmp_path, data, "b.mobi")
    assert result.lines() == ["Zwölf Boxkämpfer jagen Eva", "quer über den Sylter Deich"]


@pytest.mark.parametrize("data, message", [
    (b"x" * 40, "invalid input: MOBI/PalmDOC file is shorter than its Palm database header"),
    (book(b"t", encryption=2), "unsupported input: encrypted/DRM MOBI records are not decoded"),
    (book(b"t", compression=17480), "unsupported input: MOBI Huff/CDIC compression is not supported"),
    (book(b"t", compression=7), "unsupported input: MOBI compression type 7 is unsupported"),
    (book(b"short", text_length=99), "invalid input: MOBI text records are shorter than declared text length"),
    (book(b"x", raw_records=[b"\x80\x09"]), "invalid input: MOBI PalmDOC back-reference is invalid"),
    (book(b"x", raw_records=[b"\x05ab"]), "invalid input: MOBI PalmDOC literal run is truncated"),
    (book("é".encode(), encoding=65001, text_length=1), "invalid input: MOBI UTF-8 text is invalid: the text ends inside a character begun at offset 0"),
    (palm_database([b"\0" * 8]), "invalid input: MOBI PalmDOC header is truncated"),
])
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "b.mobi")
    assert str(err.value) == message
