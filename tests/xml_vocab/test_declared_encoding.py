"""XML that declares an encoding of one byte a character (ISO-8859-1, Windows-1252 and the
other tables the system holds) was refused as broken UTF-8; it is read in its encoding. An
encoding that is not read is refused naming it, never blaming the text."""

import io
import zipfile

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NAME = "Jos\u00e9 \u00c5ngstr\u00f6m"


def declared(encoding, body, quote='"'):
    return f"<?xml version={quote}1.0{quote} encoding={quote}{encoding}{quote}?>\n".encode("ascii") + body


@pytest.mark.parametrize("encoding, codec, text", [
    ("ISO-8859-1", "latin-1", NAME),
    ("iso-8859-1", "latin-1", NAME),
    ("latin1", "latin-1", NAME),
    ("ISO_8859-1", "latin-1", NAME),
    ("windows-1252", "cp1252", "\u201c" + NAME + "\u201d \u20ac"),
    ("ISO-8859-15", "iso-8859-15", "\u20ac " + NAME),
    ("ISO-8859-2", "iso-8859-2", "\u0141\u00f3d\u017a"),
    ("KOI8-R", "koi8-r", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("windows-1251", "cp1251", "\u041f\u0440\u0438\u0432\u0435\u0442"),
])
def test_single_byte_encodings_are_read(convert, encoding, codec, text):
    body = f'<people><person name="{text}">{text}</person></people>\n'.encode(codec)
    c = convert(declared(encoding, body), "people.xml")
    joined = c.joined()
    assert f'name = "{text}"' in joined and f'/text = "{text}"' in joined


def test_single_quoted_declaration_and_error_location_in_characters(fails):
    # The end tag that does not match stands after nine characters of line 2.
    message = fails(declared("ISO-8859-1", "<a>J\u00e9r\u00f4me</b>".encode("latin-1"), quote="'"), "bad.xml")
    assert "mismatched end tag" in message and "line 2 column 10" in message


def test_svg_so_declared_keeps_its_text(convert):
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40">'
           f'<text x="5" y="20">{NAME}</text></svg>\n').encode("latin-1")
    assert NAME in convert(declared("ISO-8859-1", svg), "name.svg").texts()


def test_feed_so_declared_keeps_its_titles(convert):
    feed = (f"<rss version=\"2.0\"><channel><title>Caf\u00e9</title><item><title>{NAME}</title></item>"
            "</channel></rss>\n").encode("cp1252")
    texts = " ".join(convert(declared("windows-1252", feed), "news.rss").texts())
    assert "Caf\u00e9" in texts and NAME in texts


@pytest.mark.parametrize("encoding, body", [
    ("Shift_JIS", "\u3042".encode("shift_jis")),
    ("EUC-JP", "\u3042".encode("euc-jp")),
    ("x-no-such-encoding", b"\xe9"),
])
def test_an_encoding_not_read_is_refused_naming_it(fails, encoding, body):
    message = fails(declared(encoding, b"<a>" + body + b"</a>\n"), "a.xml")
    assert message == f"unsupported input: the document is XML in the {encoding} encoding, which is not read"


@pytest.mark.parametrize("encoding", ["Shift_JIS", "x-no-such-encoding", "UTF-16"])
def test_any_declared_encoding_over_ascii_bytes_reads_as_before(convert, encoding):
    assert '/text = "plain"' in convert(declared(encoding, b"<a>plain</a>\n"), "a.xml").joined()


FB2_NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"'
XLIFF_NS = "urn:oasis:names:tc:xliff:document:1.2"
DOCUMENTS = {
    "docbook": ("manual.dbk", '<article xmlns="http://docbook.org/ns/docbook" version="5.0">'
                "<title>{t}</title><para>{t} para</para></article>\n"),
    "fb2": ("book.fb2", f"<FictionBook {FB2_NS}><description/><body><section><p>{{t}}</p></section></body>"
            "</FictionBook>\n"),
    "xliff": ("strings.xlf", f'<xliff version="1.2" xmlns="{XLIFF_NS}"><file source-language="en" '
              'target-language="fr"><body><trans-unit id="1"><source>{t}</source><target>{t}</target></trans-unit>'
              "</body></file></xliff>\n"),
}


@pytest.mark.parametrize("reader", sorted(DOCUMENTS))
@pytest.mark.parametrize("encoding, codec, text", [
    ("ISO-8859-1", "latin-1", "Caf\u00e9 Jos\u00e9"),
    ("windows-1251", "cp1251", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("windows-1252", "cp1252", "\u201cCaf\u00e9\u201d \u20ac"),
])
def test_document_readers_read_the_declared_encoding(convert, reader, encoding, codec, text):
    # DocBook, FictionBook and XLIFF were refused as broken UTF-8 ("... is not UTF-8").
    name, template = DOCUMENTS[reader]
    c = convert(declared(encoding, template.format(t=text).encode(codec)), name)
    assert any(text in t for t in c.texts()), c.texts()


@pytest.mark.parametrize("reader", sorted(DOCUMENTS))
def test_document_readers_still_refuse_an_encoding_not_read(fails, reader):
    name, template = DOCUMENTS[reader]
    message = fails(declared("Shift_JIS", template.format(t="\u3042").encode("shift_jis")), name)
    assert message == "unsupported input: the document is XML in the Shift_JIS encoding, which is not read"


def test_fictionbook_zip_reads_the_declared_encoding(convert):
    name, template = DOCUMENTS["fb2"]
    text = "\u041f\u0440\u0438\u0432\u0435\u0442"
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr(name, declared("windows-1251", template.format(t=text).encode("cp1251")))
    assert any(text in t for t in convert(archive.getvalue(), "book.fb2.zip").texts())
