"""Markdown files end to end: the block grammar (headings, lists and task markers, fences,
quotes, tables and the single-table page), inline markup, reference-style and local images
with their sizes and notices, confinement of image paths, limits and errors."""

import os
import socket

import pytest

from markup_helpers import EXTERNAL, OUTSIDE, convert, png

OMITTED = "Markdown image source was omitted because it was not a validated local PNG/JPEG resource"
LAYOUT = "Markdown images are rendered as centered flow blocks; inline styling and wrapping are approximated"


def md(tmp_path, text, **options):
    return convert(tmp_path, text, "doc.md", **options)


def test_blocks_of_a_document(tmp_path):
    pages = md(tmp_path, "#Title\n\nSub\n---\n\n####### x\n\n- [x] done\n- [ ] open\n- [x]\n  1. nested\n"
                         "[^1]: note\n\n> a\nb\n\nc\n\n```js\n  keep  indent\n```\n\n- - -\n\n---\n")
    texts = pages.texts()
    assert ("heading", "Title") in texts and ("heading", "Sub") in texts
    assert ("p", "####### x") in texts
    assert ("li", "☑ done") in texts and ("li", "☐ open") in texts and ("li", "• [x]") in texts
    assert ("li", "  1. nested") in texts and ("li", "[1] note") in texts
    assert ("p", "a b") in texts and ("p", "c") in texts
    assert [t for t, _ in pages.quotes()] == ["a b"]  # the quote set off, the paragraph after it not
    # "- - -" is a rule as much as "---", as the common Markdown grammar reads it.
    assert not any("- -" in t for _, t in texts)
    code = pages.text_of("code")
    assert code == ["  keep  indent"]
    assert len(list(pages.root().iter("{http://www.w3.org/2000/svg}path"))) >= 2  # the rules


@pytest.mark.parametrize("text, expected", [
    ("**bold** and _it_", "bold and it"),
    ("snake_case_name and a/b/c and 2*3", "snake_case_name and a/b/c and 2*3"),
    # Markers that no emphasis rule pairs stay on the page, as the common grammar reads them.
    ("word*, next", "word*, next"),
    ("** not strong ** and * not emphasis *", "** not strong ** and * not emphasis *"),
    ("[site](page.html) text and [a][b]", "site text and [a][b]"),
    ("&lt;&gt;&amp;&quot; &hellip; &copy; &amp", "<>&\" \u2026 © &amp"),
    ("\\*not emphasis\\* \\d", "*not emphasis* \\d"),
    ("<span class=\"x\">t</span> <a.b> <https://Example.org/A>", "t <a.b> https://Example.org/A"),
    ("~~gone~~ ~x `code`", "gone ~x code"),
])
def test_inline_text(tmp_path, text, expected):
    assert md(tmp_path, text + "\n").text_of("p") == [expected]


def test_table_block_and_alignments(tmp_path):
    pages = md(tmp_path, "Intro\n\n| a | b | c |\n| :-: | -: | :- |\n| 1 | **2** | 3 |\n")
    assert pages.text_of("tbl_hdr_txt") == ["a", "b", "c"]
    assert pages.text_of("tbl_cell") == ["1", "2", "3"]
    anchors = [n.get("text-anchor") for n in pages.root().iter("{http://www.w3.org/2000/svg}text")
               if n.get("id", "").startswith("tbl_hdr_txt")]
    assert anchors == ["middle", "end", "start"]


def test_a_file_of_one_pipe_table_is_a_table_page(tmp_path):
    pages = md(tmp_path, "| a | b |\n|---|---|\n| 1 | 2 |\n")
    assert pages.report["pages"][0]["warnings"] == [] and pages.warnings == []
    root = pages.root()
    assert root.get("data-source-format") == "markdown_table"


def test_images_local_missing_and_sized(tmp_path):
    (tmp_path / "a.png").write_bytes(png(40, 20))
    pages = md(tmp_path, "see ![a](a.png) here and ![b](b.png)\n\n![alone](<a.png> \"title\")\n")
    assert [(w, h) for w, h, _ in pages.images()] == [(40, 20), (40, 20)]
    assert pages.images()[0][2].startswith("data:image/png;base64,")
    texts = pages.texts()
    assert ("p", "see") in texts and ("p", "here and") in texts and ("p", "[Image omitted: b]") in texts
    assert OMITTED in pages.warnings and LAYOUT in pages.warnings


def test_reference_style_images(tmp_path):
    (tmp_path / "img").mkdir()
    (tmp_path / "img" / "logo.png").write_bytes(png(8, 6))
    pages = md(tmp_path, "[Logo]: <img/logo.png> \"t\"\n\n![alt][logo]\n\n![Logo][]\n\n![Logo]\n\n```\n![Logo]\n```\n")
    assert len(pages.images()) == 3
    assert pages.text_of("code") == ["![Logo]"]


@pytest.mark.parametrize("name", ["doc.md", "doc.qmd"])
def test_symlink_out_of_the_folder_is_not_followed(tmp_path, name):
    inner = tmp_path / "inner"
    inner.mkdir()
    (tmp_path / "secret.png").write_bytes(png(5, 5))
    os.symlink("../secret.png", inner / "link.png")
    source = inner / name
    source.write_text("Text\n\n![shown](link.png)\n")
    out = tmp_path / "out"
    out.mkdir()
    from lanternquill import _native
    import json
    report = json.loads(_native._convert_json(str(source), str(out)))
    svg = (out / "page-0001.svg").read_text()
    assert "<image" not in svg and "[Image omitted: shown]" in svg
    assert OUTSIDE in report["warnings"]


def test_remote_images_are_never_fetched(tmp_path):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(0.2)
    port = server.getsockname()[1]
    pages = md(tmp_path, f"![r](http://127.0.0.1:{port}/a.png)\n")
    with pytest.raises(socket.timeout):
        server.accept()
    server.close()
    assert EXTERNAL in pages.warnings and pages.images() == []
    assert pages.text_of("p") == ["[Image omitted: r]"]


def test_errors(tmp_path):
    from lanternquill import _native
    with pytest.raises(ValueError, match="Markdown document contains no renderable content"):
        md(tmp_path, "\n\n  \n")
    bad = tmp_path / "bad.md"
    bad.write_bytes(b"ok\n\xff\n")
    (tmp_path / "o").mkdir()
    with pytest.raises(ValueError, match="Markdown file is not valid UTF-8: 1 byte at offset 3 forms no character"):
        _native._convert_json(str(bad), str(tmp_path / "o"))


@pytest.mark.lq_slow
def test_line_limits(tmp_path):
    from lanternquill import _native
    long = tmp_path / "long.md"
    long.write_bytes(b"a\n" + b"x" * 1048577 + b"\n")
    (tmp_path / "o").mkdir()
    with pytest.raises(ValueError, match="Markdown line 2 exceeds 1048576 bytes"):
        _native._convert_json(str(long), str(tmp_path / "o"))
    many = tmp_path / "many.md"
    many.write_bytes(b"\n" * 1000001)
    with pytest.raises(ValueError, match="Markdown input exceeds 1000000 lines"):
        _native._convert_json(str(many), str(tmp_path / "o"))


# Markup that real files leave on the page: linked badges, HTML tags with any attributes,
# and character references beyond the short table.
@pytest.mark.parametrize("text, expected", [
    ("[![build](badge.svg)](https://ci.example.org) text after", ["[Image omitted: build]", "text after"]),
    ('<img src="x.png" alt="pic">', ["[Image omitted: pic]"]),
    ('<img width="647" alt="A wide &amp; long shot" src="https://example.org/a/very/long/path.png?x=1">',
     ["[Image omitted: A wide & long shot]"]),
    ('Inline <kbd>Ctrl</kbd> <a href="https://example.org">link</a>.', ["Inline Ctrl link."]),
    ("<a title='x > y' href=\"a.b/c\">quoted</a> <!-- a comment --> done", ["quoted done"]),
    ("A &#8212; B &#35; C &AElig; &#x41; &frac34; &#0; &bogus;", ["A \u2014 B # C \u00c6 A \u00be \ufffd &bogus;"]),
])
def test_markup_left_on_the_page(tmp_path, text, expected):
    pages = md(tmp_path, text + "\n")
    assert pages.text_of("p") == expected
    assert not any("](" in t or "<" in t for t in pages.text_of("p"))


def test_a_linked_image_in_a_list_item_keeps_its_text(tmp_path):
    pages = md(tmp_path, "- [![build](badge.svg)](https://ci.example.org) passing\n- [[nested] text](x)\n")
    assert pages.text_of("li") == ["\u2022 build passing", "\u2022 [nested] text"]


def test_only_stars_gives_one_empty_paragraph(tmp_path):
    pages = md(tmp_path, "**\n")
    assert pages.report["page_count"] == 1


def test_line_endings_and_tag_lines(tmp_path):
    lf = md(tmp_path, "# T\n\n<div>\ntext\n\n<div>\n\n- a\n").texts()
    crlf = convert(tmp_path, "# T\r\n\r\n<div>\r\ntext\r\n\r\n<div>\r\n\r\n- a\r\n", "crlf.md").texts()
    assert lf == crlf == [("heading", "T"), ("p", "text"), ("li", "• a")]


def test_image_limit_counts_stand_alone_and_inline_together(tmp_path):
    (tmp_path / "a.png").write_bytes(png(1, 1))
    text = "![a](a.png)\n\n" * 5000 + ("x ![b](a.png) " * 5000) + "\n\n![c](a.png)\n\ny ![d](a.png)\n"
    pages = md(tmp_path, text, max_pages=100000)
    assert len(pages.images()) == 10000
    assert "Markdown image blocks exceeded the supported limit; remaining images were omitted" in pages.warnings
    assert "Markdown image references exceeded the supported limit; remaining images were omitted" in pages.warnings


def test_indented_code_quotes_and_continued_items(tmp_path):
    pages = md(tmp_path, "Para one.\n\n    indented code line\n      keeps its indent\n\n> quoted text here\n"
                         "> # Quoted heading\n> - quoted item\n\n- item start\n  continued line\n- second\n"
                         "lazy line\n\n  After a blank line, still the item.\n\n  ```\n  fenced in item\n  ```\n\n"
                         "After the list.\n")
    assert [t for t, _ in pages.quotes()] == ["quoted text here", "Quoted heading", "\u2022 quoted item"]
    assert pages.texts() == [
        ("p", "Para one."),
        ("code", "indented code line"), ("code", "  keeps its indent"),
        ("p", "quoted text here"), ("heading", "Quoted heading"), ("li", "\u2022 quoted item"),
        ("li", "\u2022 item start continued line"), ("li", "\u2022 second lazy line"),
        ("li", "    After a blank line, still the item."),
        ("code", "fenced in item"),
        ("p", "After the list."),
    ]


@pytest.mark.parametrize("text, expected", [
    # Inside a list an indented line is the item's, never code.
    ("- item\n\n      more of the item\n", [("li", "\u2022 item"), ("li", "    more of the item")]),
    # Quotes nest; four spaces inside a quote are its code.
    (">> inner\n", [("p", "inner")]),
    (">     quoted code\n", [("code", "quoted code")]),
])
def test_block_structure_cases(tmp_path, text, expected):
    assert md(tmp_path, text).texts() == expected


# (text, kind or None for a whole-text check, runs as (text, italic, bold, monospace, link)).
N, I, B, M, L = (False, False, False, False), (True, False, False, False), (False, True, False, False), \
    (False, False, True, False), (False, False, False, True)


@pytest.mark.parametrize("text, runs", [
    ("Some *emphasis* and **strong** and `code span`.",
     [("Some ", N), ("emphasis", I), (" and ", N), ("strong", B), (" and ", N), ("code span", M), (".", N)]),
    ("foo*bar*", [("foo", N), ("bar", I)]),
    ("**foo*bar*baz**", [("foo", B), ("bar", (True, True, False, False)), ("baz", B)]),
    ("*foo**bar**baz*", [("foo", I), ("bar", (True, True, False, False)), ("baz", I)]),
    ("__a__ and _b_ and snake_case", [("a", B), (" and ", N), ("b", I), (" and snake_case", N)]),
    ("***both*** done", [("both", (True, True, False, False)), (" done", N)]),
    ("2*3*4 and *a **b", [("2", N), ("3", I), ("4 and *a **b", N)]),
    ("``a ` b`` and `*not em*`", [("a ` b", M), (" and ", N), ("*not em*", M)]),
    ("see [the *site*](https://x.org) now", [("see ", N), ("the ", L), ("site", (True, False, False, True)),
                                              (" now", N)]),
    ("*emphasis\nacross lines*", [("emphasis across lines", I)]),
    # A code span binds tighter than a link's brackets.
    ("[not a `link](/foo`) here", [("[not a ", N), ("link](/foo", M), (") here", N)]),
])
def test_emphasis_code_and_links_are_styled_runs(tmp_path, text, runs):
    pages = md(tmp_path, text + "\n")
    got = [(t, (it, bold, mono, fill == "#1d4ed8")) for t, it, bold, mono, fill in pages.runs("p")]
    assert got == runs


def test_styled_runs_in_headings_items_and_quotes(tmp_path):
    pages = md(tmp_path, "# Head *one*\n\nSetext **two**\n---\n\n- item **b**\n  continued _i_\n\n"
                         "> quoted *q*\n> - inner `c`\n")
    heading = pages.runs("heading")
    assert ("Head ", False, True, False, "#0f172a") in heading and ("one", True, True, False, "#0f172a") in heading
    assert ("two", False, True, False, "#0f172a") in heading
    items = [(t, it, bold, mono) for t, it, bold, mono, _ in pages.runs("li")]
    # The continued line belongs to the item, its emphasis included; the quote keeps its bar.
    assert ("b", False, True, False) in items and ("i", True, False, False) in items
    assert ("q", True, False, False) in [(t, it, bold, mono) for t, it, bold, mono, _ in pages.runs("p")]
    assert ("c", False, False, True) in items
    assert pages.text_of("li") == ["\u2022 item b continued i", "\u2022 inner c"]
    assert [t for t, _ in pages.quotes()] == ["quoted q", "\u2022 inner c"]
    assert "*" not in pages.all_text() and "`" not in pages.all_text()


def test_a_line_of_delimiters_stays_linear(tmp_path):
    # Many openers and closers that never pair: the page is made and keeps every marker.
    text = "*a _b " * 20000 + "\n"
    pages = md(tmp_path, text)
    assert pages.all_text().replace("\n", "").count("*") == 20000


# TeX math in a Markdown file is set as formulas: inline on the text line, display as a
# centred block of its own; currency and escaped dollars stay text.
@pytest.mark.parametrize("source, shown, absent", [
    ("Energy $E=mc^2$ holds.\n", "Energy E=mc2 holds.", "$"),
    ("Before\n\n$$\\int_0^1 x\\,dx$$\n\nAfter\n", "\u222b", "\\int"),
    ("Costs $5 and $10 today.\n", "Costs $5 and $10 today.", "\\"),
    ("An escaped \\$x\\$ here.\n", "An escaped $x$ here.", "\\"),
])
def test_tex_math_is_set_as_formulas(tmp_path, source, shown, absent):
    pages = convert(tmp_path, source, "math.md")
    text = "".join("".join(s.text or "" for s in n.iter()) for root in pages.roots
                   for n in root.iter("{http://www.w3.org/2000/svg}text"))
    assert shown in text and absent not in text


# A block quote's content is blocks (paragraphs, headings, lists, code), each set off: indented
# a step a quote, a bar beside it, its role naming the quote. A line that opens another block
# ends a lazy continuation.
@pytest.mark.parametrize("source, quoted, after", [
    ("> quoted text here\n> # Quoted heading\n", [("quoted text here", 1), ("Quoted heading", 1)], []),
    ("> aaa\n***\n> bbb\n", [("aaa", 1), ("bbb", 1)], []),
    ("> lazy\ncontinued\n", [("lazy continued", 1)], []),
    ("> text\n# Heading\n", [("text", 1)], ["Heading"]),
    ("> text\n```\ncode\n```\n", [("text", 1)], ["code"]),
    ("> # head\nnot lazy\n", [("head", 1)], ["not lazy"]),
    ("> outer\n>> inner\n", [("outer", 1), ("inner", 2)], []),
    ("> - one\n> - two\n", [("\u2022 one", 1), ("\u2022 two", 1)], []),
    # A lazy line continues the innermost paragraph, however deep; four columns in, it opens nothing.
    ("> > > foo\nbar\n", [("foo bar", 3)], []),
    ("> foo\n    - bar\n", [("foo - bar", 1)], []),
    # A quote under a list item, after a blank line or straight under its text, is set off;
    # the blocks under the item after it stay.
    ("- a\n  > b\n- c\n", [("b", 1)], ["\u2022 a", "\u2022 c"]),
    ("1. foo\n\n   > bam\n", [("bam", 1)], ["1. foo"]),
    ("- a\n  > b\n  ```\n  c\n  ```\n- d\n", [("b", 1)], ["\u2022 a", "c", "\u2022 d"]),
])
def test_block_quotes_are_set_off(tmp_path, source, quoted, after):
    pages = md(tmp_path, source)
    left = 54
    assert [(t, round((x - left) / 16)) for t, x in pages.quotes()] == quoted
    rest = [t for _, t in pages.texts() if t not in [q for q, _ in pages.quotes()]]
    assert rest == after
    bars = [p for root in pages.roots for p in root.iter("{http://www.w3.org/2000/svg}path")
            if p.get("id", "").startswith("quote_bar")]
    assert len(bars) >= len(quoted)


# CommonMark rules for autolinks, raw HTML names, closing sequences, fenced list items and
# backslash escapes: what each example shows.
@pytest.mark.parametrize("source, expected", [
    ("<localhost:5001/foo>\n", [("p", "localhost:5001/foo")]),
    ("<made+up.scheme:x>\n", [("p", "made+up.scheme:x")]),
    ("<33> <__>\n", [("p", "<33> <__>")]),
    ("a <b>bold</b> tag\n", [("p", "a bold tag")]),
    ("# foo ##################################\n", [("heading", "foo")]),
    ("### foo ### b\n", [("heading", "foo ### b")]),
    ("# foo#\n", [("heading", "foo#")]),
    ("- a\n- ```\n  b\n\n\n  ```\n- c\n", [("li", "\u2022 a"), ("li", "\u2022"), ("code", "b"), ("li", "\u2022 c")]),
    ("\\<br/> not a tag\n", [("p", "<br/> not a tag")]),
    ("\\!\\\"\\#\\$\\%\\&\\'\\(\\)\\*\\+\\,\\-\\.\\/\\:\\;\\<\\=\\>\\?\\@\\[\\\\\\]\\^\\_\\`\\{\\|\\}\\~\n",
     [("p", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")]),
])
def test_commonmark_cases(tmp_path, source, expected):
    assert [(k, t.strip()) for k, t in md(tmp_path, source).texts() if t.strip()] == expected


# Reference definitions: a label, destination or title may go on to the next line (never
# across a blank line); a definition with anything after its title, indented as code or
# following paragraph text is text. A defined label's shortcut link shows its text alone; an
# undefined one keeps its brackets.
@pytest.mark.parametrize("source, expected", [
    ("   [foo]: \n      /url  \n           'the title'  \n\n[foo]\n", [("p", "foo")]),
    ("[Foo bar]:\n<my url>\n'title'\n\n[Foo bar]\n", [("p", "Foo bar")]),
    ("[foo]: /url '\ntitle\nline1\nline2\n'\n\n[foo]\n", [("p", "foo")]),
    ("[foo]: /url 'title\n\nwith blank line'\n\n[foo]\n",
     [("p", "[foo]: /url 'title"), ("p", "with blank line'"), ("p", "[foo]")]),
    ("[foo]:\n/url\n\n[foo]\n", [("p", "foo")]),
    ("[foo]: <>\n\n[foo]\n", [("p", "foo")]),
    ("[foo]: <bar>(baz)\n\n[foo]\n", [("p", "[foo]: (baz)"), ("p", "[foo]")]),
    ("[\nfoo\n]: /url\nbar\n", [("p", "bar")]),
    ("[foo]: /url \"title\" ok\n", [("p", "[foo]: /url \"title\" ok")]),
    ("[foo]: /url\n\"title\" ok\n", [("p", "\"title\" ok")]),
    ("    [foo]: /url \"title\"\n\n[foo]\n", [("code", "[foo]: /url \"title\""), ("p", "[foo]")]),
    ("Foo\n[bar]: /baz\n\n[bar]\n", [("p", "Foo [bar]: /baz"), ("p", "[bar]")]),
    ("[foo]: /foo-url \"foo\"\n[bar]: /bar-url\n  \"bar\"\n[baz]: /baz-url\n\n[foo],\n[bar],\n[baz]\n",
     [("p", "foo, bar, baz")]),
])
def test_reference_definition_forms(tmp_path, source, expected):
    assert [(k, t.strip()) for k, t in md(tmp_path, source).texts() if t.strip()] == expected


# A link "[text][label]" whose label is defined is a link to its destination; an undefined
# label leaves the brackets as text, and text holding a code span or a tag stays as written.
@pytest.mark.parametrize("source, runs", [
    ("[foo][BaR]\n\n[bar]: /url \"title\"\n", [("foo", L)]),
    ("[Baz][Foo bar]\n\n[Foo\n  bar]: /url\n", [("Baz", L)]),
    ("[foo][bar][baz]\n\n[baz]: /url\n", [("[foo]", N), ("bar", L)]),
    # A full reference, then a shortcut one: two links side by side.
    ("[foo][bar][baz]\n\n[baz]: /url1\n[bar]: /url2\n", [("foobaz", L)]),
    ("[foo][nope] and [x][ref]\n\n[ref]: /u\n", [("[foo][nope] and ", N), ("x", L)]),
    ("[foo`][ref]`\n\n[ref]: /uri\n", [("[foo", N), ("][ref]", (False, False, True, False))]),
])
def test_full_reference_links(tmp_path, source, runs):
    pages = md(tmp_path, source)
    got = [(t, (it, bold, mono, fill == "#1d4ed8")) for t, it, bold, mono, fill in pages.runs("p")]
    assert got == runs


def test_a_definition_over_three_lines_serves_an_image(tmp_path):
    (tmp_path / "img").mkdir()
    (tmp_path / "img" / "logo.png").write_bytes(png(8, 6))
    pages = md(tmp_path, "# Logo\n[Logo]:\n  <img/logo.png>\n  'The title'\n\n![alt][logo]\n")
    assert len(pages.images()) == 1
    assert [t.strip() for _, t in pages.texts() if t.strip()] == ["Logo"]


# A space written beside wide characters is kept and none is added where the source had
# none; wide text still breaks between any two characters when the line is full.
@pytest.mark.parametrize("source, shown", [
    ("Label: 世界よ, こんにちは! 番号 %d で\n", "Label: 世界よ, こんにちは! 番号 %d で"),
    ("番号%dで表示\n", "番号%dで表示"),
    ("漢字 and かな   mixed\n", "漢字 and かな mixed"),
])
def test_spaces_beside_wide_characters_are_kept(tmp_path, source, shown):
    assert convert(tmp_path, source, "cjk.md").texts() == [("p", shown)]


def test_long_wide_text_still_wraps_between_characters(tmp_path):
    texts = [text for _, text in convert(tmp_path, "字" * 400 + "\n", "long.md").texts()]
    assert len(texts) > 1 and "".join(texts) == "字" * 400


# Reference links of all three forms (full, collapsed, shortcut) go to their definitions,
# wherever in the document a definition stands and in headings too, labels compared
# case-folded with their spaces collapsed; a bracket whose label is not defined stays as
# written, and so do brackets in code spans and escaped ones.
@pytest.mark.parametrize("source, expected", [
    ("See [the docs][1] and [foo] and [bar][].\n\n[1]: http://example.com/a\n[foo]: /url \"title\"\n[bar]: /b\n",
     [("p", "See the docs and foo and bar.")]),
    ("# Changelog\n\n## [Unreleased]\n\n## [1.0.0] - 2020-01-01\n### Added\n- A thing ([#12]).\n\n"
     "[Unreleased]: https://example.org/compare/v1.0.0...HEAD\n[1.0.0]: https://example.org/v1.0.0\n"
     "[#12]: https://example.org/pull/12\n",
     [("heading", "Changelog"), ("heading", "Unreleased"), ("heading", "1.0.0 - 2020-01-01"), ("heading", "Added"),
      ("li", "\u2022 A thing (#12).")]),
    ("[foo]: /a\n[foo bar]: /b\n\n[FOO] and [Foo  Bar][] and [x][FOO]\n", [("p", "FOO and Foo Bar and x")]),
    ("[undefined] and [x][nope] and [y][] and [][]\n", [("p", "[undefined] and [x][nope] and [y][] and [][]")]),
    ("Use [a\nwrapped label][r] here.\n\n[r]: /u\n", [("p", "Use a wrapped label here.")]),
    ("`[foo]` and \\[foo] and [foo]\n\n[foo]: /u\n", [("p", "[foo] and [foo] and foo")]),
    # A link's text holds no other link; an image in it is fine.
    ("[a [foo] b][ref] and [c [d](/x)](/y)\n\n[foo]: /f\n[ref]: /r\n", [("p", "[a foo b]ref and [c d](/y)")]),
    ("[foo](not a link)\n\n[foo]: /url1\n", [("p", "foo(not a link)")]),
    ("[foo] <span title=\"[foo]\">x</span>\n\n[foo]: /u\n", [("p", "foo x")]),
    # No bracket or code span reaches from one list item into the next.
    ("- a `code\n- b [x] c`\n- [y\n- z]\n\n[x]: /u\n[y z]: /v\n",
     [("li", "\u2022 a `code"), ("li", "\u2022 b x c`"), ("li", "\u2022 [y"), ("li", "\u2022 z]")]),
])
def test_reference_links_of_every_form(tmp_path, source, expected):
    pages = md(tmp_path, source)
    assert [(k, t.strip()) for k, t in pages.texts() if t.strip()] == expected


def test_reference_link_text_is_drawn_as_a_link(tmp_path):
    pages = md(tmp_path, "Read [the guide] now.\n\n[The Guide]: https://example.org/guide\n")
    got = [(t, (it, bold, mono, fill == "#1d4ed8")) for t, it, bold, mono, fill in pages.runs("p")]
    assert got == [("Read ", N), ("the guide", L), (" now.", N)]


# Inline link destinations and titles as the common Markdown grammar reads them: balanced
# parentheses, "<...>" destinations, titles in parentheses; a destination with a space, or a
# title not set apart, is no link and stays as written.
@pytest.mark.parametrize("source, expected", [
    ("[Foo](https://en.wikipedia.org/wiki/Foo_(bar)) is a page.", "Foo is a page."),
    ("[link](/url (title)) here", "link here"),
    ("[link](/my uri)", "[link](/my uri)"),
    ("[a](<b)c>) and [e](<f g> 'h')", "a and e"),
    ("[link](foo(and(bar))", "[link](foo(and(bar))"),
    ("[link](/url \"title \"and\" title\")", "[link](/url \"title \"and\" title\")"),
    ("[link](/url\"title\")", "link"),
    ("[empty]() and [pointy](<>)", "empty and pointy"),
])
def test_inline_link_destinations_and_titles(tmp_path, source, expected):
    assert md(tmp_path, source + "\n").text_of("p") == [expected]


def test_many_open_links_stay_linear(tmp_path):
    # Tails that never close and labels that are never defined: the page is made, as text.
    text = "[a](b[a](b " * 20000 + "\n\n" + "[x] [y][z] " * 20000 + "\n\n[q]: /u\n"
    pages = md(tmp_path, text, max_pages=100000)
    assert pages.all_text().count("[a](b") == 40000 and pages.all_text().count("[y][z]") == 20000


def _math_blocks(pages):
    return [n for root in pages.roots for n in root.iter("{http://www.w3.org/2000/svg}text")
            if n.get("id", "").startswith("math_")]


# R Markdown and Quarto read "\(...\)" and "\[...\]" as math (as their renderers do); every
# Markdown reader takes the LaTeX math environments as display formulas. Plain Markdown keeps
# the common grammar's escaped brackets. `display` is the text of the display formulas.
@pytest.mark.parametrize("name, source, shown, display, absent", [
    ("doc.Rmd", "Inline \\(x^2+1\\) here.\n\n\\[ e^{Qt} \\]\n\n\\begin{equation}\nq_{ij} = 1\n\\end{equation}\n",
     "Inline x2+1 here.", "eQtqij=1", ["\\(", "\\[", "\\begin", "^", "_{"]),
    ("doc.qmd", "---\ntitle: T\n---\n\nA chain \\(P(t) = e^{Qt}\\).\n\n\\[\nP(t) = (p_{ij}(t)) = e^{Qt}, \\qquad t > 0\n\\]\n",
     "A chain P(t)=eQt.", "P(t)=(pij(t))=eQt,t>0", ["\\(", "\\[", "\\qquad", "_{"]),
    ("doc.Rmd", "- item \\(x_1\\) and \\[y^2\\]\n", "\u2022 item x1 and y2", "", ["\\(", "^"]),
    ("doc.md", "Inline \\(x^2+1\\) here.\n\n\\begin{align}\na &= b \\\\\n- c &= d\n\\end{align}\n\nafter\n",
     "Inline (x^2+1) here.", "a=b-c=d", ["\\begin", "\\end", "&"]),
    ("doc.md", "where \\begin{equation*} x+1 \\end{equation*} holds\n", "where", "x+1", ["\\begin", "equation"]),
    # An environment that never closes stays text.
    ("doc.md", "\\begin{equation}\nno close\n\nnext\n", "\\begin{equation} no close", "", []),
])
def test_tex_math_delimiters(tmp_path, name, source, shown, display, absent):
    pages = convert(tmp_path, source, name)
    text = pages.all_text()
    assert shown in [t for _, t in pages.texts()]
    assert "".join("".join(n.itertext()).strip() for n in _math_blocks(pages)) == display
    for mark in absent:
        assert mark not in text


# Empty and nested list items, blocks inside items and quotes, and rules, as the common
# Markdown grammar reads them: no marker of an inner block is left on the page.
@pytest.mark.parametrize("source, expected", [
    ("- foo\n-\n- bar\n", [("li", "\u2022 foo"), ("li", "\u2022"), ("li", "\u2022 bar")]),
    ("1. foo\n2.\n3) bar\n", [("li", "1. foo"), ("li", "2."), ("li", "3) bar")]),
    ("- # Foo\n- ## Bar *b*\n", [("li", "\u2022 Foo"), ("li", "\u2022 Bar b")]),
    ("- - foo\n", [("li", "\u2022 \u2022 foo")]),
    ("1. - 2. foo\n", [("li", "1. \u2022 2. foo")]),
    ("> 1. > Blockquote\ncontinued here.\n", [("li", "1. Blockquote continued here.")]),
    ("> - a\nb\n", [("li", "\u2022 a b")]),
    ("10) foo\n    - bar\n", [("li", "10) foo"), ("li", "\u2022 bar")]),
    ("- - -\n\n* * *\n\nFoo\n***\nbar\n", [("p", "Foo"), ("p", "bar")]),
    ("Foo\n--- -\n", [("p", "Foo")]),
    ("x\n\n#\n\n## ##\n\ny\n", [("p", "x"), ("p", "y")]),
    ("<foo@bar.example.com> and <a.b-c@d-e.f>\n", [("p", "foo@bar.example.com and a.b-c@d-e.f")]),
    # Ordinary numbers and text stay as they are.
    ("3.14 is pi and 1.5. no\n\nThe number is\n14. still text\n", [("p", "3.14 is pi and 1.5. no"),
                                                                  ("p", "The number is 14. still text")]),
])
def test_commonmark_items_quotes_and_rules(tmp_path, source, expected):
    assert [(k, t.strip()) for k, t in md(tmp_path, source).texts() if t.strip()] == expected
