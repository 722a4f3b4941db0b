"""Tag soup is read as a browser reads it: implied and mismatched end tags, a bare '<' and
'&', and upper-case names give the page's text instead of an XML refusal, in an HTML file
and in an HTML mail body alike; nothing is fetched."""

import json
import socket
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
SOUP = ("<p>First paragraph with <b>bold text</p><p>Second<ul><li>item one<li>item two</ul>"
        "<p>Mis <b>nested <i>words</b> here</i> end")


def texts(tmp_path, name, data):
    source = tmp_path / name
    source.write_text(data, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return [" ".join("".join(t.itertext()).split())
            for page in report["pages"]
            for t in ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")).iter(SVG + "text")]


def mail(body):
    return ("From: a@example.org\r\nTo: b@example.org\r\nSubject: soup\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/html; charset=utf-8\r\n\r\n" + body + "\r\n")


def mhtml(body):
    return ("From: <Saved by a browser>\r\nSubject: soup\r\nMIME-Version: 1.0\r\n"
            'Content-Type: multipart/related; boundary="B"; type="text/html"\r\n\r\n'
            "--B\r\nContent-Type: text/html; charset=utf-8\r\nContent-Location: http://example.org/\r\n\r\n"
            + body + "\r\n--B--\r\n")


EXPECTED = ["First paragraph with bold text", "Second", "\u2022 item one", "\u2022 item two",
            "Mis nested words here end"]


@pytest.mark.parametrize("name, wrap", [("soup.html", lambda b: b), ("soup.eml", mail), ("soup.mht", mhtml)],
                         ids=["html", "mail", "mhtml"])
def test_mis_nested_and_implied_end_tags_give_every_word(tmp_path, name, wrap):
    shown = texts(tmp_path, name, wrap(SOUP))
    assert [t for t in shown if t in EXPECTED] == EXPECTED


# A well-formed document in upper case needs no repair: its names are read ignoring case all
# the same (the head left out, paragraphs and list items apart, attribute names matched).
UPPER = ('<HTML><HEAD><TITLE>Head title</TITLE></HEAD><BODY><P>One</P><P ALIGN="Center">Two</P>'
         '<UL><LI>a</LI><LI>b</LI></UL><OL START="3"><LI>c</LI></OL></BODY></HTML>')


@pytest.mark.parametrize("name, wrap", [("upper.html", lambda b: b), ("upper.eml", mail)], ids=["html", "mail"])
def test_upper_case_names_keep_the_structure(tmp_path, name, wrap):
    shown = texts(tmp_path, name, wrap(UPPER))
    assert shown[shown.index("One"):] == ["One", "Two", "\u2022 a", "\u2022 b", "3. c"]
    assert not any("Head title" in t for t in shown)


@pytest.mark.parametrize("body, words", [
    ("<p>a < b &amp; c & d</p>", ["a < b & c & d"]),
    # As the well-formed forms are drawn: a definition as a list item.
    ("<UL><LI>x<LI>y</UL><DL><DT>term<DD>meaning</DL>", ["\u2022 x", "\u2022 y", "term", "\u2022 meaning"]),
    ("<table><tr><td>one<td>two</table><p class=unquoted>after", ["one", "two", "after"]),
    ("<div><p>open paragraph</div><p>next", ["open paragraph", "next"]),
])
def test_tag_soup_forms(tmp_path, body, words):
    shown = texts(tmp_path, "f.html", f"<html><body>{body}</body></html>")
    assert all(w in shown for w in words), shown


def test_tag_soup_fetches_nothing(tmp_path):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(0.2)
    port = listener.getsockname()[1]
    try:
        body = (f'<!DOCTYPE html SYSTEM "http://127.0.0.1:{port}/x.dtd"><p>x<img src="http://127.0.0.1:{port}/i.png">'
                f'<script src="http://127.0.0.1:{port}/s.js"></script><p>y</div>')
        assert "y" in texts(tmp_path, "n.html", body)
        with pytest.raises(socket.timeout):
            listener.accept()
    finally:
        listener.close()


FLATTENED = "HTML nesting deeper than 256 elements was flattened; the text inside it is kept"


@pytest.mark.parametrize("name, wrap", [("deep.html", lambda b: b), ("deep.eml", mail), ("deep.mht", mhtml)],
                         ids=["html", "mail", "mhtml"])
@pytest.mark.parametrize("levels", [100, 5000])
def test_deep_tag_soup_keeps_its_text(tmp_path, name, wrap, levels):
    # Unclosed <div><b> pairs, twice as many elements as levels; a bare '<' makes it soup.
    body = "<p>a < b</p>" + "<div><b>" * levels + "deep inner words" + "</div>" * 5 + "<p>after text"
    source = tmp_path / name
    source.write_text(wrap(body), encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    shown = " ".join("".join(t.itertext()) for page in report["pages"]
                     for t in ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")).iter(SVG + "text"))
    assert shown.split()[-5:] == ["deep", "inner", "words", "after", "text"]
    notices = [w for page in report["pages"] for w in page["warnings"]]
    assert (FLATTENED in notices) == (levels * 2 > 256)


def test_past_the_depth_limit_the_rest_is_kept_as_lines_of_text(tmp_path):
    # Past the limit the document goes on as text: block tags still break lines, scripts,
    # styles and comments give nothing, references are decoded.
    body = ("<p>a < b</p>" + "<div>" * 300 + "<p>first &amp; deep<p>second line<script>var hidden = 1;</script>"
            "<style>p { color: red }</style><!-- not shown --><li>third</ul>")
    shown = texts(tmp_path, "rest.html", body)
    assert shown[-3:] == ["first & deep", "second line", "third"]
    assert not any("hidden" in t or "color" in t or "shown" in t for t in shown)


# Every named reference of HTML reads as a browser reads it, in a well-formed page and in soup,
# as a page of its own, a mail body and a saved page (once only 32 of them did, and
# "caf&eacute;" showed as written).
REFERENCES = ("<p>caf&eacute; &Eacute;t&eacute; &rArr; &CounterClockwiseContourIntegral; &hearts; "
              "&nosuch; &amp;</p>")


@pytest.mark.parametrize("name, wrap", [("r.html", lambda b: b), ("r.eml", mail), ("r.mht", mhtml)],
                         ids=["html", "mail", "mhtml"])
@pytest.mark.parametrize("soup", [False, True], ids=["well-formed", "soup"])
def test_every_named_reference_of_html_is_read(tmp_path, name, wrap, soup):
    body = REFERENCES + ("<p>open <b>bold</p>" if soup else "")
    shown = texts(tmp_path, name, wrap(f"<html><body>{body}</body></html>"))
    assert "caf\u00e9 \u00c9t\u00e9 \u21d2 \u2233 \u2665 &nosuch; &" in shown, shown


# A head that is never closed ends where the body begins, whether or not the document closes
# its root: the words were refused as "no renderable content" (and lost in mail).
@pytest.mark.parametrize("page", [
    "<html><head><title>T</title><body><p>Hello body text</p>",
    "<html><head><title>T</title><body><p>Hello body text</p></body></html>",
    "<html><head><meta charset=utf-8><title>T</title><p>Hello body text</p>",
    "<html><head><style>p{color:red}</style><p>Hello body text",
])
@pytest.mark.parametrize("name, wrap", [("page.html", lambda b: b), ("page.eml", mail), ("page.mht", mhtml)],
                         ids=["html", "mail", "mhtml"])
def test_an_unclosed_head_ends_where_the_body_begins(tmp_path, page, name, wrap):
    shown = texts(tmp_path, name, wrap(page))
    assert "Hello body text" in shown
    assert "T" not in shown and "p{color:red}" not in " ".join(shown)
