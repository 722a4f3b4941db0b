"""HTML bodies of mail, MHTML archives and EPUB chapters name their own character set, as an
HTML file does: with no transport charset, a <meta charset> (or an XHTML chapter's XML
declaration) decides, then UTF-8 with a Windows-1252 fallback. A charset the transport names
still wins over the meta."""

import io
import zipfile

import pytest

from mail_helpers import convert

# "café “quoted”" in Windows-1252, "мир" in KOI8-R and "日本" in Shift_JIS: read as
# Windows-1252, as a body without a charset was, the last two would be mojibake.
LATIN = b"caf\xe9 \x93quoted\x94"
LATIN_SHOWN = "caf\u00e9 \u201cquoted\u201d"
CYRILLIC = b"\xcd\xc9\xd2"
CYRILLIC_SHOWN = "\u043c\u0438\u0440"


def html_body(meta, text):
    return b"<html><head>" + meta + b"</head><body><p>" + text + b"</p></body></html>"


def mail(content_type, body):
    return (b"From: a@example.org\nTo: b@example.org\nSubject: Charset\nMIME-Version: 1.0\n"
            b"Content-Type: " + content_type + b"\n\n" + body + b"\n")


def mhtml(content_type, body):
    return (b"From: <Saved by a browser>\nSubject: Saved\nMIME-Version: 1.0\n"
            b'Content-Type: multipart/related; boundary="B"; type="text/html"\n\n'
            b"--B\nContent-Type: " + content_type + b"\nContent-Location: http://example.org/\n\n"
            + body + b"\n--B--\n")


CASES = [
    (b'<meta charset="koi8-r">', b"text/html", CYRILLIC, CYRILLIC_SHOWN),
    (b'<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">', b"text/html",
     b"\x93\xfa\x96\x7b", "\u65e5\u672c"),
    # The transport's charset wins over the meta.
    (b'<meta charset="koi8-r">', b"text/html; charset=windows-1252", LATIN, LATIN_SHOWN),
    # Neither: UTF-8, and Windows-1252 for bytes that are not.
    (b"", b"text/html", LATIN, LATIN_SHOWN),
]
IDS = ["meta-charset", "http-equiv", "transport-wins", "undeclared-fallback"]


@pytest.mark.parametrize("meta, content_type, text, shown", CASES, ids=IDS)
@pytest.mark.parametrize("wrap, name", [(mail, "m.eml"), (mhtml, "page.mht")], ids=["mail", "mhtml"])
def test_a_mime_html_body_decodes_by_its_meta_charset(tmp_path, meta, content_type, text, shown, wrap, name):
    result = convert(tmp_path, wrap(content_type, html_body(meta, text)), name)
    assert shown in result.text()
    assert "\ufffd" not in result.text()


CONTAINER = ('<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf"/></rootfiles></container>')


def epub(chapter_bytes):
    opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><manifest>'
           '<item id="c" href="c.xhtml" media-type="application/xhtml+xml"/></manifest>'
           '<spine><itemref idref="c"/></spine></package>')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER)
        z.writestr("OEBPS/content.opf", opf)
        z.writestr("OEBPS/c.xhtml", chapter_bytes)
    return buf.getvalue()


@pytest.mark.parametrize("chapter, shown, notice", [
    (html_body(b'<meta charset="windows-1252"/>', LATIN), LATIN_SHOWN, None),
    (b'<?xml version="1.0" encoding="KOI8-R"?>\n' + html_body(b"", CYRILLIC), CYRILLIC_SHOWN, None),
    (html_body(b"", LATIN), LATIN_SHOWN,
     "EPUB spine resource 'OEBPS/c.xhtml' is not valid UTF-8; it was read as Windows-1252"),
], ids=["meta-charset", "xml-declaration", "undeclared-fallback"])
def test_an_epub_chapter_decodes_by_its_declared_charset(tmp_path, chapter, shown, notice):
    result = convert(tmp_path, epub(chapter), "book.epub")
    assert shown in result.text()
    assert result.warnings == ([notice] if notice else [])
