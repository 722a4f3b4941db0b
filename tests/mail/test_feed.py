"""RSS and Atom feeds built in the tests: the summary, one row per item with its signals,
dates as written, and nothing of links or content shown."""

import pytest

from mail_helpers import convert, page_title

NOTICES = [
    "RSS/Atom titles and structural metadata are shown; links, descriptions, summaries, content, enclosures, "
    "author addresses and extension values are omitted",
    "RSS/Atom links, enclosures, images, scripts, stylesheets and external resources are never fetched, opened or "
    "executed",
    "RSS/Atom XML traversal and rendered rows are bounded; no feed refresh or network operation runs"]


def test_rss_items_and_signals(tmp_path):
    feed = ('<?xml version="1.0"?><rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>News</title>'
            '<lastBuildDate>Mon, 01 Jan 2024 00:00:00 GMT</lastBuildDate>'
            '<item><title>First</title><link>https://user:pw5@example.org/1?token=t0k</link><description>d</description>'
            '<content:encoded>c</content:encoded><dc:creator>x</dc:creator><pubDate>Tue, 02 Jan 2024</pubDate></item>'
            '<item><title>' + "T" * 600 + '</title><dc:date>2024-01-03</dc:date>'
            '<enclosure url="http://e/x.mp3"/></item><item/></channel></rss>')
    result = convert(tmp_path, feed, "news.rss")
    lines = result.lines()
    assert lines[0] == "RSS/Atom feed"
    assert "Title: News" in lines and "Items/entries: 3" in lines and "Enclosures: 1" in lines
    joined = " ".join(lines)
    assert "links:1, author, content" in joined
    assert "Tue, 02 Jan 2024" in joined and "2024-01-03" in joined
    assert "T" * 39 in joined.replace(" ", "") and "T" * 513 not in joined.replace(" ", "")
    assert result.warnings == NOTICES
    root = result.roots()[0]
    assert root.get("data-source-format") == "feed"
    assert page_title(result.pages[0]) == "RSS/Atom feed"
    assert "pw5" not in result.everything() and "t0k" not in result.everything()


def test_atom_entry_links_and_enclosures(tmp_path):
    feed = ('<feed xmlns="http://www.w3.org/2005/Atom"><title>A</title><updated>2024-05-01T10:00:00Z</updated>'
            '<entry><title>E</title><link href="a"/><link rel="enclosure" href="b"/><summary>s</summary>'
            '<published>2024-04-30</published></entry></feed>')
    result = convert(tmp_path, feed, "a.atom")
    assert "links:2, content, enclosure:1" in " ".join(result.lines())
    assert "2024-04-30" in result.lines()
    assert "Updated: 2024-05-01T10:00:00Z" in result.lines()


def test_rss1_items_beside_the_channel(tmp_path):
    feed = ('<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">'
            '<channel><title>R</title></channel><item><title>a</title></item><item><title>b</title></item></rdf:RDF>')
    lines = convert(tmp_path, feed, "r.rdf.rss").lines()
    assert "Items/entries: 2" in lines and "a" in lines and "b" in lines


def test_empty_feed_and_bad_root(tmp_path):
    result = convert(tmp_path / "a", "<rss><channel><title>x</title></channel></rss>", "e.rss")
    assert result.warnings[-1] == "feed contains no item/entry elements"
    with pytest.raises(ValueError, match="RSS/Atom root must be rss, rdf:RDF, or feed"):
        convert(tmp_path / "b", "<html><channel/></html>", "e.rss")


def test_xhtml_titles_show_their_text(tmp_path):
    """Atom text constructs of type xhtml hold their text inside a div; the markup is not shown
    and the link inside stays inert."""
    data = ('<feed xmlns="http://www.w3.org/2005/Atom"><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">'
            'Harbour <a href="http://example.com/x">news</a></div></title><entry><title type="xhtml">'
            '<div xmlns="http://www.w3.org/1999/xhtml">Tide tables</div></title></entry></feed>')
    result = convert(tmp_path, data, "a.atom")
    assert "Title: Harbour news" in result.lines()
    assert "Tide tables" in result.lines()
    assert "example.com" not in result.text()


RSS1 = ('<!-- a comment first -->\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
        'xmlns="http://purl.org/rss/1.0/"><channel rdf:about="http://example.org/"><title>Chan</title>'
        '<link>http://example.org/</link><description>d</description></channel>{items}</rdf:RDF>')


@pytest.mark.parametrize("name, feed, title, count", [
    ("f.xml", RSS1.format(items='<item rdf:about="http://example.org/1"><title>First item</title>'
                                '<link>http://example.org/1</link></item>'), "Chan", 1),
    ("f.rss", RSS1.format(items=""), "Chan", 0),
    ("n.xml", '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
              'xmlns="http://channel.netscape.com/rdf/simple/0.9/"></rdf:RDF>', "\u2014", 0),
    ("e.xml", '<rss version="2.0"><channel><title>Empty</title></channel></rss>', "Empty", 0),
    ("e.xml", '<rss version="0.91"><channel><description>x</description></channel></rss>', "\u2014", 0),
    ("a.xml", '<!--\nDescription: author only\n-->\n<feed version="0.3" xmlns="http://purl.org/atom/ns#">'
              '<author><email>e@example.org</email></author></feed>', "\u2014", 0),
    ("a.xml", '<feed xmlns="http://www.w3.org/2005/Atom"><id>urn:x</id></feed>', "\u2014", 0),
])
def test_feeds_are_shown_as_feeds(tmp_path, name, feed, title, count):
    result = convert(tmp_path, feed, name)
    assert result.report["source_format"] == "feed"
    lines = result.lines()
    assert f"Title: {title}" in lines and f"Items/entries: {count}" in lines
    if count:
        assert "First item" in " ".join(lines)
    else:
        assert "feed contains no item/entry elements" in result.warnings


@pytest.mark.parametrize("element, shown", [
    ('<title type="html">Example &lt;a href="test.html"&gt;test&lt;/a&gt; &amp;amp; more</title>', "Example test & more"),
    ('<title type="html">Example <a href="test.html">test</a></title>', "Example test"),
    ('<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Example <b>test</b></div></title>', "Example test"),
    ('<title mode="base64">RXhhbXBsZSB0aXRsZQ==</title>', "Example title"),
    ('<title type="text">a &lt;b&gt; c</title>', "a <b> c"),
])
def test_atom_titles_show_their_text(tmp_path, element, shown):
    feed = f'<feed xmlns="http://www.w3.org/2005/Atom">{element}<entry>{element}</entry></feed>'
    result = convert(tmp_path, feed, "a.atom")
    assert f"Title: {shown}" in result.lines()
    assert shown in result.lines()[-1] or shown in " ".join(result.lines())


RSS091 = ('<?xml version="1.0"?>\n<!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN" '
          '"http://www.rssboard.org/rss-0.91.dtd">\n<rss version="0.91"><channel><title>C</title>'
          '<item><title>First</title></item></channel></rss>\n')
RSS09 = ('<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
         'xmlns="http://my.netscape.com/rdf/simple/0.9/"><channel><title>C</title></channel>'
         '<item><title>First</title></item></rdf:RDF>\n')
RSS1_ITEM = RSS1.format(items='<item rdf:about="http://example.org/1"><title>First</title></item>')


# RSS saved as .rdf, and RSS 0.91 with its document type, are feeds; the RSS 1.0 and 0.9
# versions come from their namespace.
@pytest.mark.parametrize("name, feed, version", [
    ("f.rdf", RSS1_ITEM, "1.0"),
    ("f.rdf", RSS09, "0.9"),
    ("f.rdf", RSS091, "0.91"),
    ("f.xml", RSS091, "0.91"),
    ("f.xml", RSS09, "0.9"),
])
def test_rss_as_rdf_and_with_doctype_is_a_feed(tmp_path, name, feed, version):
    result = convert(tmp_path, feed, name)
    assert result.report["source_format"] == "feed"
    lines = result.lines()
    assert f"Version: {version}" in lines and "Items/entries: 1" in lines and "First" in lines


def test_other_rdf_stays_a_graph(tmp_path):
    foaf = ('<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
            'xmlns:foaf="http://xmlns.com/foaf/0.1/"><foaf:Person><foaf:name>Ann</foaf:name></foaf:Person>'
            '<rdf:Description><foaf:channel>c</foaf:channel></rdf:Description></rdf:RDF>\n')
    assert convert(tmp_path, foaf, "p.rdf").report["source_format"] == "rdf-xml"
