"""DITA topics and maps end to end: the topic walker's blocks (titles and levels, lists,
code, tables, images), its notices, the map's local topic files and every target refused
(outside the folder, URI schemes, missing, too large), and the limits."""

import pytest

from science_helpers import OUTSIDE, convert, png

DOCTYPE = '<!DOCTYPE topic PUBLIC "-//OASIS//DTD DITA Topic//EN" "topic.dtd">'
DTD = "DITA DTD declaration was ignored; external entities were not loaded"
LINKS = "DITA links and foreign content remain inert; targets were not loaded"
OUTSIDE_MAP = "DITA topicref targets outside the map directory or uses an unsupported URI scheme"


def topic(body, root="topic", title="T"):
    return f'<?xml version="1.0"?>{DOCTYPE}<{root} id="t"><title>{title}</title><body>{body}</body></{root}>'


def texts(pages):
    return [t for _, t in pages.texts()]


def test_topic_blocks(tmp_path):
    body = ("<p>one &amp; &lt;two&gt; &#65; &ent;</p><ol><li>a</li><li>b</li></ol><ul><li>c</li></ul>"
            "<steps><step><cmd>s</cmd></step></steps><section><title>Sec</title><p>in section</p></section>"
            "<codeblock>  x = 1\n  y = 2</codeblock><ul><li>item text<codeblock>code()</codeblock></li></ul>"
            "<p>see <xref href='x.dita'>there</xref><xref href='y'/></p>")
    pages = convert(tmp_path, topic(body), "t.dita")
    t = texts(pages)
    assert t[0] == "T"
    assert "one & <two> A &ent;" in t
    li = [x for k, x in pages.texts() if k == "li"]
    assert li == ["1. a", "2. b", "\u2022 c", "\u2022 s", "\u2022 item text"]
    assert "Sec" in t and "in section" in t
    assert "  x = 1" in t and "code()" in t
    assert "see there" in t
    assert pages.warnings == [DTD, LINKS]


def test_tables(tmp_path):
    body = ("<simpletable><sthead><stentry>H1</stentry><stentry>H2</stentry></sthead>"
            "<strow><stentry>1</stentry><stentry>2</stentry></strow></simpletable>"
            "<table><tgroup><thead><row><entry>a</entry><entry>b</entry></row><row><entry>c</entry><entry>d</entry>"
            "</row></thead><tbody><row><entry>1</entry></row></tbody></tgroup></table><table/>"
            "<table><tgroup><tbody><row></row></tbody></tgroup></table>")
    pages = convert(tmp_path, topic(body), "tb.dita")
    cells = [x for k, x in pages.texts() if k.startswith("tbl")]
    assert cells == ["H1", "H2", "1", "2", "a", "b", "c", "d", "1", "", "", ""]


def test_images_and_levels(tmp_path):
    (tmp_path / "p.png").write_bytes(png(3, 3))
    body = '<p>before <image href="p.png"/> after</p><image href="gone.png"/><image/>'
    nested = "<topic id='a'><title>L2</title>" * 6 + "</topic>" * 6
    text = topic(body).replace("</topic>", nested + "</topic>")
    pages = convert(tmp_path, text, "i.dita")
    assert len(pages.images()) == 1
    assert "before after" in texts(pages)
    assert "DITA image without href was omitted" in pages.warnings
    assert "DITA image was omitted because it was not a validated local PNG/JPEG resource" in pages.warnings
    assert OUTSIDE in pages.warnings


def test_nesting_limit(tmp_path):
    deep = "<p>" + "<ph>" * 253 + "x" + "</ph>" * 253 + "</p>"
    assert convert(tmp_path, f"<topic><body>{deep}</body></topic>", "ok.dita").report["page_count"] == 1
    deeper = "<p>" + "<ph>" * 254 + "x" + "</ph>" * 254 + "</p>"
    with pytest.raises(ValueError, match="DITA XML nesting exceeds 256"):
        convert(tmp_path, f"<topic><body>{deeper}</body></topic>", "deep.dita")


def write_map(tmp_path, refs, title="<title>Getting <b>started</b>  now</title>"):
    body = "".join(f'<topicref href="{r}"/>' for r in refs)
    text = f'<?xml version="1.0"?><!DOCTYPE map PUBLIC "-//OASIS//DTD DITA Map//EN" "map.dtd"><map>{title}{body}</map>'
    return text


def test_map_with_topics(tmp_path):
    (tmp_path / "a.dita").write_text(topic("<p>from a <xref href='q'>q</xref></p>", title="A"))
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "b.dita").write_text(topic("<p>from b <link href='z'/><xref href='r'>r</xref></p>", title="B"))
    (tmp_path / "dir.dita").mkdir()
    outside = tmp_path.parent / "outside.dita"
    outside.write_text(topic("<p>secret</p>"))
    refs = ["a.dita#x", "sub/b.dita", "#self", "../outside.dita", "http://example.com/c.dita", "/etc/passwd",
            "nothere.dita", "dir.dita", "a.dita"]
    pages = convert(tmp_path, write_map(tmp_path, refs), "m.ditamap")
    t = texts(pages)
    assert t[0] == "Getting started now"
    assert t.count("from a q") == 2 and "from b r" in t
    assert "secret" not in " ".join(t)
    assert OUTSIDE_MAP in pages.warnings
    assert "missing DITA topicref targets were omitted" in pages.warnings
    assert pages.warnings.count(LINKS) == 3
    assert pages.page_warnings().count(LINKS) == 1


def test_map_without_targets(tmp_path):
    pages = convert(tmp_path, write_map(tmp_path, ["#self"]), "e.ditamap")
    assert texts(pages) == ["Getting started now"]
    assert pages.warnings == ["DITA map contains no local topicref targets"]
    with pytest.raises(ValueError, match="DITA document contains no renderable content"):
        convert(tmp_path, write_map(tmp_path, ["#self"], title=""), "f.ditamap")


def test_topic_over_its_limit_is_skipped(tmp_path):
    (tmp_path / "big.dita").write_bytes(b"<topic><body><p>x</p></body></topic>" + b" " * 33554433)
    pages = convert(tmp_path, write_map(tmp_path, ["big.dita"]), "big.ditamap")
    assert "DITA topicref targets exceeding the per-topic byte limit were omitted" in pages.warnings


def test_errors(tmp_path):
    with pytest.raises(ValueError, match="DITA XML exceeds 3 parser events"):
        convert(tmp_path, topic("<p>x</p>"), "ev.dita", max_xml_events=3)
    # The walk also counts the white space between elements, which the image pass skips.
    spaced = "<topic> <body> <p>x</p> </body> </topic>"
    with pytest.raises(ValueError, match="DITA topic exceeds 9 parser events"):
        convert(tmp_path, spaced, "walk.dita", max_xml_events=9)
    with pytest.raises(ValueError, match="DITA input is not UTF-8: "):
        convert(tmp_path, topic("<p>\xff</p>").encode("latin-1"), "u.dita")


@pytest.mark.parametrize("body, expected", [
    # Code inside a paragraph: the text before it, the code as written, then the rest.
    ("<p>Assume a task:<codeblock>&lt;target/&gt;\n  x</codeblock>To run it, type "
     "<codeblock>ant</codeblock>and wait.</p>",
     [("p", "Assume a task:"), ("code", "<target/>"), ("code", "  x"), ("p", "To run it, type"),
      ("code", "ant"), ("p", "and wait.")]),
    # In a list item the item's text is the item, and its text after the code goes on.
    ("<ol><li>first<codeblock>c()</codeblock>then more</li><li>second</li></ol>",
     [("li", "1. first"), ("code", "c()"), ("p", "then more"), ("li", "2. second")]),
    # A code element with nothing around it is one code block.
    ("<pre>alone</pre>", [("code", "alone")]),
    # A related link shows its text; its target is not read.
    ("<p>Body.</p></body><related-links><link href='http://x.invalid/'><linktext>The widget</linktext>"
     "<desc>http://x.invalid/</desc></link></related-links><body>", [("p", "Body."), ("p", "The widget")]),
])
def test_code_inside_text_blocks(tmp_path, body, expected):
    pages = convert(tmp_path, topic(body), "c.dita")
    assert [(k, t) for k, t in pages.texts() if k in ("p", "li", "code")] == expected
