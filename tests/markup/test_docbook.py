"""DocBook end to end: section titles and their levels, paragraphs, lists, program listings,
tables with header rows, figures with captions and local images, references, notices, and
the limits of the two passes."""

import pytest

from markup_helpers import convert, png

DB5 = 'xmlns="http://docbook.org/ns/docbook" version="5.0"'
LINKS = "DocBook links and cross-references are shown as text; targets were not loaded"
DTD = "DocBook DTD declaration was ignored; external entities were not loaded"


def article(body, head=""):
    return f'<?xml version="1.0"?>{head}<article {DB5}>{body}</article>'


def kinds(pages):
    return pages.texts()


def test_sections_paragraphs_and_levels(tmp_path):
    body = ("<title>T</title><section><title>S</title><para>Hello,   world</para>"
            "<sect2><title>Deep</title></sect2></section>")
    pages = convert(tmp_path, article(body), "a.dbk")
    assert [t for _, t in pages.texts()] == ["T", "S", "Hello, world", "Deep"]
    sizes = [float(n.find("{http://www.w3.org/2000/svg}tspan").get("font-size") or n.get("font-size"))
             for n in pages.root().iter("{http://www.w3.org/2000/svg}text")]
    assert sizes[0] == sizes[1] > sizes[3]


def test_seven_nested_sections_give_level_six(tmp_path):
    body = "<section>" * 6 + "<section><title>six</title></section>" + "</section>" * 6 + \
        "<section><section><section><section><section><section><title>also</title></section></section></section>" \
        "</section></section></section>"
    pages = convert(tmp_path, article(body), "deep.dbk")
    sizes = [float(n.find("{http://www.w3.org/2000/svg}tspan").get("font-size") or n.get("font-size"))
             for n in pages.root().iter("{http://www.w3.org/2000/svg}text")]
    assert sizes[0] == sizes[1]


def test_lists_code_and_tables(tmp_path):
    body = ("<orderedlist><listitem><para>a</para></listitem><listitem><para>b</para></listitem></orderedlist>"
            "<itemizedlist><listitem><para>c</para></listitem></itemizedlist>"
            "<programlisting>  line one\n    line two</programlisting><programlisting>   </programlisting>"
            "<informaltable><tgroup><thead><row><entry>H1</entry><entry>H2</entry></row></thead>"
            "<tbody><row><entry>1</entry><entry><para>2</para></entry></row>"
            "<row><entry>3</entry><entry>4</entry><entry>5</entry></row></tbody></tgroup></informaltable>")
    pages = convert(tmp_path, article(body), "l.dbk")
    texts = [t for _, t in pages.texts()]
    assert texts[:3] == ["1. a", "2. b", "\u2022 c"]
    assert "  line one" in texts and "    line two" in texts
    cells = [t for k, t in pages.texts() if k.startswith("tbl")]
    assert cells == ["H1", "H2", "", "1", "2", "", "3", "4", "5"]


@pytest.mark.parametrize("para, expected", [
    ("AT&amp;T", "AT&T"),
    ("a&#8212;b &#x41;", "a\u2014b A"),
    ("x&nbsp;y", "x&nbsp;y"),
])
def test_references(tmp_path, para, expected):
    head = '<!DOCTYPE article PUBLIC "-//OASIS//DTD DocBook XML V4.5//EN" ' \
           '"http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd">'
    text = f'<?xml version="1.0"?>{head}<article><para>{para}</para></article>'
    pages = convert(tmp_path, text, "r.dbk")
    assert [t for _, t in pages.texts()] == [expected]
    assert pages.warnings == [DTD]


def test_figure_with_caption_and_image(tmp_path):
    (tmp_path / "a.png").write_bytes(png(6, 4))
    body = ("<figure><title>F</title><mediaobject><imageobject><imagedata fileref='a.png'/></imageobject>"
            "<caption><para>C</para></caption></mediaobject></figure>"
            "<para><imagedata fileref='a.png'></imagedata>no image here</para>")
    pages = convert(tmp_path, article(body), "f.dbk")
    assert [t for _, t in pages.texts()] == ["F", "Figure: C", "no image here"]
    images = pages.images()
    assert len(images) == 1 and images[0][2].startswith("data:image/png;base64,")
    assert pages.root().find(".//{http://www.w3.org/2000/svg}image") is not None


def test_notices_once_and_empty_elements_silent(tmp_path):
    body = ("<para>see <link xlink:href='x'>here</link> and <link>again</link> <xref linkend='a'/></para>"
            "<para><imagedata/><imagedata fileref='gone.png'/></para>")
    text = article(body).replace(DB5, DB5 + ' xmlns:xlink="http://www.w3.org/1999/xlink"')
    pages = convert(tmp_path, text, "n.dbk")
    assert "see here and again" in [t for _, t in pages.texts()]
    assert pages.warnings.count(LINKS) == 1
    assert "DocBook image without fileref was omitted" in pages.warnings
    assert "DocBook image was omitted because it was not a validated local PNG/JPEG resource" in pages.warnings
    assert set(pages.report["pages"][0]["warnings"]) >= set(pages.warnings)


def test_cell_paragraph_stays_in_cell(tmp_path):
    body = "<table><tr><td><para>in cell</para></td></tr></table>"
    pages = convert(tmp_path, article(body), "c.dbk")
    assert [t for k, t in pages.texts()] == ["in cell"]


@pytest.mark.parametrize("text, error, message", [
    (f'<book {DB5}><info><author>x</author></info></book>', ValueError, "DocBook document contains no renderable content"),
    ("<article " + DB5 + ">" + "<section>" * 257 + "</section>" * 257 + "</article>", ValueError,
     "DocBook XML nesting exceeds 256"),
    (f"<article {DB5}><para>x</para>", None, None),
    (f"<article {DB5}><para>a</b></para></article>", RuntimeError, "XML error"),
])
def test_errors(tmp_path, text, error, message):
    if error is None:
        assert convert(tmp_path, text, "open.dbk").report["page_count"] == 1
        return
    with pytest.raises(error, match=message):
        convert(tmp_path, text, "e.dbk")


def test_event_budget_and_utf8(tmp_path):
    with pytest.raises(ValueError, match="DocBook XML exceeds 5 parser events"):
        convert(tmp_path, article("<para>a</para><para>b</para>"), "ev.dbk", max_xml_events=5)
    with pytest.raises(ValueError, match="DocBook input is not UTF-8: 1 byte at offset"):
        convert(tmp_path, article("<para>\xff</para>").encode("latin-1"), "u.dbk")


@pytest.mark.parametrize("body, expected", [
    # A footnote's para inside a para: the text after the footnote is kept.
    ("<para>Before<footnote><para>the note.</para></footnote> and after.</para><para>Next.</para>",
     [("p", "Before the note."), ("p", "and after."), ("p", "Next.")]),
    # A list inside a para: the text before it, the items with their markers, the text after.
    ("<para>Choose:<itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para></listitem>"
     "</itemizedlist>then go on.</para>",
     [("p", "Choose:"), ("li", "\u2022 one"), ("li", "\u2022 two"), ("p", "then go on.")]),
    # A program listing inside a para keeps its lines and the para's text around it.
    ("<para>Run<programlisting>make\n  all</programlisting>and wait.</para>",
     [("p", "Run"), ("code", "make"), ("code", "  all"), ("p", "and wait.")]),
    # A note of several paras still gives one paragraph each.
    ("<note><para>first</para><para>second</para></note>", [("p", "first"), ("p", "second")]),
    # A definition list inside a para keeps the para's text before the term.
    ("<para>Terms:<variablelist><varlistentry><term>T</term><listitem><para>what</para></listitem>"
     "</varlistentry></variablelist></para>",
     [("p", "Terms:"), ("heading", "T"), ("li", "\u2022 what")]),
])
def test_blocks_nested_in_paragraphs_keep_all_text(tmp_path, body, expected):
    pages = convert(tmp_path, article(body), "n.dbk")
    got = [(k if not k.startswith("h") else "heading", t) for k, t in pages.texts() if k in ("p", "li", "code") or k.startswith("h")]
    assert got == expected
