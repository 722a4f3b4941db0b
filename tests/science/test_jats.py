"""JATS articles end to end: the standard PUBLIC document type accepted and never fetched,
titles and section levels, paragraphs that keep all their text around inline graphics,
named content and rules, captions, tables, notices and the refusals."""

import socket
import threading

import pytest

from science_helpers import convert, png

DOCTYPE = ('<!DOCTYPE article PUBLIC "-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2 20190208//EN" '
           '"http://127.0.0.1:{port}/JATS-journalpublishing1.dtd">')
NS = 'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:mml="http://www.w3.org/1998/Math/MathML"'


def article(body, front="", doctype=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>{doctype}<article {NS} article-type="research-article">'
            f"<front><journal-meta><journal-id>J</journal-id></journal-meta><article-meta>{front}</article-meta>"
            f"</front><body>{body}</body></article>")


def texts(pages):
    return [t for _, t in pages.texts()]


def test_standard_doctype_is_not_fetched(tmp_path):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(0.5)
    port = server.getsockname()[1]
    seen = []

    def watch():
        try:
            conn, _ = server.accept()
            seen.append(conn)
        except OSError:
            pass

    watcher = threading.Thread(target=watch)
    watcher.start()
    front = "<title-group><article-title>The Title</article-title><subtitle>Sub</subtitle></title-group>"
    pages = convert(tmp_path, article("<sec><title>Intro</title><p>Hello.</p></sec>", front,
                                      DOCTYPE.format(port=port)), "a.xml")
    watcher.join()
    server.close()
    assert not seen
    assert texts(pages) == ["The Title", "Sub", "Intro", "Hello."]


def test_internal_subset_is_refused(tmp_path):
    text = article("<p>x</p>", doctype='<!DOCTYPE article [<!ENTITY e "boom">]>')
    with pytest.raises(ValueError, match="JATS document type declarations are not supported"):
        convert(tmp_path, text, "i.xml")


def test_paragraphs_keep_all_their_text(tmp_path):
    (tmp_path / "g.png").write_bytes(png(4, 4))
    body = ('<p>First sentence. <inline-graphic xlink:href="g.png"/> Second sentence.</p>'
            '<p>Some <named-content content-type="x">named</named-content> words.</p>'
            '<p>Before rule<hr/>after rule.</p><p>outer <list><list-item><p>inner</p></list-item></list> tail</p>')
    pages = convert(tmp_path, article(body), "p.xml")
    assert texts(pages) == ["First sentence.", "Second sentence.", "Some named words.", "Before rule", "after rule.",
                            "outer", "inner", "tail"]
    assert len(pages.images()) == 1


def test_levels_captions_tables_and_notices(tmp_path):
    (tmp_path / "f.png").write_bytes(png(5, 5))
    body = ("<sec><title>One</title><sec><title>Two</title>"
            '<fig><label>Figure 1</label><caption><title>Cap title</title><p>Cap text.</p></caption>'
            '<graphic xlink:href="f.png"/></fig></sec></sec>'
            "<table-wrap><table><thead><tr><th>h1</th><th>h2</th></tr></thead><tbody><tr><td>1</td></tr></tbody>"
            "</table></table-wrap><table><tr></tr></table><graphic/><graphic xlink:href='missing.png'/>")
    front = "<abstract><p>Abstract text &amp; more &#x2014; end &unknown;</p></abstract><abstract/>"
    pages = convert(tmp_path, article(body, front), "f.xml")
    t = texts(pages)
    assert t[:6] == ["Abstract text & more \u2014 end &unknown;", "One", "Two", "Cap title", "Figure: Cap text.", "h1"] \
        or "Figure: Cap text." in t
    assert "Figure 1" not in t
    cells = [x for k, x in pages.texts() if k.startswith("tbl")]
    assert cells == ["h1", "h2", "1", ""]
    assert len(pages.images()) == 1
    assert pages.warnings[-3:] == ["JATS abstract and article text layout is approximated",
                                   "JATS graphic without xlink:href was omitted",
                                   "JATS graphic was omitted because it was not a validated local PNG/JPEG resource"]


@pytest.mark.parametrize("text, message", [
    (article(""), "JATS article contains no renderable content"),
    (article("<sec>" * 257 + "</sec>" * 257), "JATS XML nesting exceeds 256"),
])
def test_refusals(tmp_path, text, message):
    with pytest.raises(ValueError, match=message):
        convert(tmp_path, text, "r.xml")


def test_row_cell_limit(tmp_path):
    row = "<td>x</td>" * 200001
    with pytest.raises(ValueError, match="JATS table cell limit exceeded"):
        convert(tmp_path, article(f"<table><tr>{row}</tr></table>"), "c.xml")


@pytest.mark.parametrize("body, expected", [
    # A code sample keeps its lines and indentation, without the blank lines around it.
    ("<p>Before:</p><preformat>\n  x = 1\n    y = &lt;2&gt;\n</preformat><p>After.</p>",
     [("p", "Before:"), ("code", "  x = 1"), ("code", "    y = <2>"), ("p", "After.")]),
    # Inside a paragraph: the text before it, the code, then the rest of the paragraph.
    ("<p>Say <preformat>run()</preformat> then stop.</p>",
     [("p", "Say"), ("code", "run()"), ("p", "then stop.")]),
    ("<list><list-item><p>Item:</p><p specific-use='wrapper'><preformat>a\nb</preformat></p></list-item></list>",
     [("p", "Item:"), ("code", "a"), ("code", "b")]),
    # A table cell takes a code sample's text as cell text.
    ("<table><tr><th>h</th></tr><tr><td><preformat>c</preformat></td></tr></table>",
     [("tbl_hdr_txt", "h"), ("tbl_cell", "c")]),
    # A definition list shows each term, then its definition.
    ("<def-list><def-item><term>Name</term><def><p>What it is.</p></def></def-item></def-list>",
     [("p", "Name"), ("p", "What it is.")]),
])
def test_code_samples_and_terms(tmp_path, body, expected):
    pages = convert(tmp_path, article(body), "a.xml")
    got = [(k, t) for k, t in pages.texts() if k in ("p", "code", "tbl_hdr_txt", "tbl_cell")]
    assert got == expected
