"""FictionBook end to end: the description's title and authors, the main body's titles,
paragraphs, verses, tables and embedded images, the notes body left out, the Base64
resources and their budgets, and ".fb2.zip" archives with their entry-name rules."""

import base64
import io
import zipfile

import pytest

from markup_helpers import convert, png

NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink"'
UNRESOLVED = "FictionBook image reference did not resolve to an embedded PNG/JPEG"


def book(body, description="", binaries="", extra_bodies=""):
    return (f'<?xml version="1.0" encoding="utf-8"?><FictionBook {NS}><description>{description}</description>'
            f"<body>{body}</body>{extra_bodies}{binaries}</FictionBook>")


def binary(id_, data, content_type="image/png"):
    ct = f' content-type="{content_type}"' if content_type is not None else ""
    text = base64.b64encode(data).decode()
    lines = "\n    ".join(text[i:i + 20] for i in range(0, len(text), 20))
    return f'<binary id="{id_}"{ct}>\n    {lines}\n</binary>'


def texts(pages):
    return [t for _, t in pages.texts()]


def test_header_and_body(tmp_path):
    desc = ("<title-info><book-title>T</book-title><author><first-name>F</first-name><last-name>L</last-name>"
            "</author></title-info>")
    body = ("<title><p>Chapter</p></title><section><title><p>One</p></title><p>Salt &amp; Pepper &#8212; x</p>"
            "<poem><stanza><v>line a</v><v>line b</v></stanza></poem><subtitle>sub</subtitle>"
            "<epigraph><p>epi</p><text-author>nobody</text-author></epigraph><p>a<br/>b</p><p>   </p></section>")
    notes = '<body name="notes"><section><p>a note</p></section></body>'
    pages = convert(tmp_path, book(body, desc, extra_bodies=notes), "b.fb2")
    assert texts(pages) == ["T", "Author: F L", "Chapter", "One", "Salt & Pepper \u2014 x", "line a", "line b", "sub",
                            "epi", "a b"]


def test_section_levels(tmp_path):
    body = "<section>" * 3 + "<title><p>three</p></title>" + "</section>" * 3 + \
        "<section>" * 8 + "<title><p>eight</p></title>" + "</section>" * 8
    pages = convert(tmp_path, book(body), "l.fb2")
    assert texts(pages) == ["three", "eight"]


def test_tables_and_images(tmp_path):
    bins = (binary("pic", png(5, 4)) + binary("jpgdecl", png(2, 2), "image/jpeg") + binary("text", b"not an image")
            + '<binary id="bad" content-type="image/png">not base64!</binary>')
    body = ('<p>before<image l:href="#pic"/>after</p>'
            '<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td><image l:href="#pic"/></td>'
            '<td><image l:href="#missing"/></td></tr></table><image l:href="#jpgdecl"/>')
    pages = convert(tmp_path, book(body, binaries=bins), "t.fb2")
    assert [w for w in pages.warnings] == [
        "FictionBook binary content type did not match its image signature",
        "unsupported FictionBook binary resources were omitted; only PNG and JPEG are embedded",
        "malformed FictionBook binary resources were omitted",
        UNRESOLVED,
    ]
    assert len(pages.images()) == 1
    t = texts(pages)
    assert t[:2] == ["before", "after"]
    cells = [x for k, x in pages.texts() if k.startswith("tbl")]
    assert cells == ["a", "b", "", "1", "[Embedded image]", "[Image omitted]"]
    for w in pages.warnings:
        assert w in pages.page_warnings()


def test_same_id_twice_keeps_the_second(tmp_path):
    bins = binary("x", png(2, 2)) + binary("x", png(7, 3))
    pages = convert(tmp_path, book('<image l:href="#x"/>', binaries=bins), "d.fb2")
    assert len(pages.images()) == 1
    assert pages.images()[0][0] / pages.images()[0][1] == pytest.approx(7 / 3, rel=0.01)


@pytest.mark.parametrize("text, message", [
    (book(""), "FictionBook contains no renderable main-body content"),
    (book("<p>x</p>").replace("<FictionBook", "<!DOCTYPE FictionBook><FictionBook"),
     "FictionBook document type declarations are not supported"),
    (book("<p>x</p>", binaries='<binary content-type="image/png">AAAA</binary>'),
     "FictionBook binary id is missing or overlong"),
    (book("<section>" * 257 + "</section>" * 257), "FictionBook XML nesting exceeds 256"),
])
def test_refusals(tmp_path, text, message):
    with pytest.raises(ValueError, match=message):
        convert(tmp_path, text, "r.fb2")


def test_named_first_body_shows_only_the_header(tmp_path):
    text = book("", "<title-info><book-title>Only</book-title></title-info>").replace("<body>", '<body name="notes">')
    assert texts(convert(tmp_path, text, "n.fb2")) == ["Only"]


def test_event_budget(tmp_path):
    with pytest.raises(ValueError, match="FictionBook XML exceeds 0 parser events"):
        convert(tmp_path, book("<p>x</p>"), "e.fb2", max_xml_events=0)


def zipped(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def test_archive(tmp_path):
    data = zipped([("book.fb2", book("<p>zipped</p>")), ("cover.jpg", b"x")])
    assert texts(convert(tmp_path, data, "a.fb2.zip")) == ["zipped"]


@pytest.mark.parametrize("entries, message", [
    ([("a.fb2", book("<p>x</p>")), ("notes/b.FB2", book("<p>y</p>"))],
     "FictionBook ZIP must contain exactly one FB2 document"),
    ([("book.xml", "x")], "FictionBook ZIP contains no .fb2 document"),
    ([("book.fb2", book("<p>x</p>")), ("../x.jpg", "x")], "FictionBook ZIP contains an unsafe entry name"),
    ([("book.fb2", book("<p>x</p>")), ("/etc/x", "x")], "FictionBook ZIP contains an unsafe entry name"),
    ([("a/../b.fb2", book("<p>x</p>"))], "FictionBook ZIP contains an unsafe entry name"),
    ([("book.fb2", book("<p>x</p>")), ("a\\b.jpg", "x")], "FictionBook ZIP contains an unsafe entry name"),
    ([("book.fb2", "\xff".encode("latin-1"))], "FictionBook ZIP document is not UTF-8: "),
])
def test_archive_refusals(tmp_path, entries, message):
    entries = [(n, d.encode() if isinstance(d, str) else d) for n, d in entries]
    data = zipped([(n, d) for n, d in entries]) if all(isinstance(d, bytes) for _, d in entries) else None
    with pytest.raises(ValueError, match=message.replace("\\", "\\\\").replace(".", "\\.")):
        convert(tmp_path, data, "r.fb2.zip")


def test_archive_document_over_the_cap(tmp_path):
    data = zipped([("big.fb2", book("<p>" + "x" * 5000 + "</p>"))])
    with pytest.raises(ValueError, match=r"FictionBook ZIP (input|document) exceeds maximum bytes \(4000\)"):
        convert(tmp_path, data, "big.fb2.zip", max_input_bytes=4000)
