"""Org-mode and AsciiDoc files end to end: their blocks, inline markup (emphasis only at
word edges), tables, images with their sizes, the notices of what is not evaluated, comment
text kept out of the pages, and confinement of image paths."""

import os

import pytest

from markup_helpers import OUTSIDE, convert, png


def org(tmp_path, text, name="doc.org"):
    return convert(tmp_path, text, name)


def adoc(tmp_path, text, name="doc.adoc"):
    return convert(tmp_path, text, name)


# ---- Org-mode ------------------------------------------------------------------------

def test_org_blocks(tmp_path):
    pages = org(tmp_path, "#+TITLE: The *Doc*\n* One\n** Two\n******* seven\n- item\n12) twelve\n1.\n"
                          "99999999999999999999. x\n-----\n----\n#+BEGIN_QUOTE\nquoted\n#+END_QUOTE\n"
                          "#+begin_src python\n  x = 1\n#+end_src\n#+BEGIN_COMMENT\nc\n#+end_comment\n")
    t = pages.texts()
    assert t[:3] == [("heading", "The Doc"), ("heading", "One"), ("heading", "Two")]
    assert ("li", "• item") in t and ("li", "12) twelve") in t
    assert ("p", "******* seven") in t
    assert ("p", "> quoted") in t
    assert pages.text_of("code") == ["  x = 1", "#+BEGIN_COMMENT", "c", "#+END_COMMENT"]
    assert "unsupported Org-mode block type was shown literally" in pages.warnings


@pytest.mark.parametrize("text, expected", [
    ("snake_case_name and a/b/c and 2*3*4", "snake_case_name and a/b/c and 2*3*4"),
    ("*bold* and /it/ and _u_ and =code= and ~v~ and +s+", "bold and it and u and code and v and s"),
    ("[[https://x.org/a/b][the site]] and [[file:notes.txt]]", "the site and notes.txt"),
    ("see http://x.org/a/b/c, (*in parens*) and a ** b", "see http://x.org/a/b/c, (in parens) and a ** b"),
])
def test_org_inline(tmp_path, text, expected):
    pages = org(tmp_path, text + "\n")
    assert " ".join(pages.text_of("p")) == expected


@pytest.mark.parametrize("comment", ["# a comment line", "   # indented comment", "#", "# -*- mode: org; coding: utf-8-unix -*-"])
def test_org_comment_lines_draw_nothing(tmp_path, comment):
    pages = org(tmp_path, f"#+TITLE: T\n{comment}\nBody text.\nmore # not a comment\n")
    assert pages.texts() == [("heading", "T"), ("p", "Body text. more # not a comment")]


def test_org_comment_line_ends_a_paragraph(tmp_path):
    pages = org(tmp_path, "#+TITLE: T\nfirst part\n# between\nsecond part\n")
    assert pages.text_of("p") == ["first part", "second part"]


def test_org_table_padding_and_notices(tmp_path):
    pages = org(tmp_path, "| a | b |\n|---+---|\n| 1 |\n#+TBLFM: $2=$1\n#+CALL: f()\n#+INCLUDE: \"x.org\"\n"
                          "#+FOO: bar\n#+BEGIN_EXPORT html\n<b>x</b>\n#+END_EXPORT\ntext\n")
    assert pages.text_of("tbl_hdr_txt") == ["a", "b"]
    assert pages.text_of("tbl_cell") == ["1", ""]
    for notice in ("Org-mode table formulas were not evaluated", "Org-mode Babel calls were not executed",
                   "Org-mode #+INCLUDE was not evaluated", "unknown Org-mode keyword was omitted",
                   "Org-mode raw/export blocks were omitted and not interpreted"):
        assert notice in pages.warnings
    assert "<b>x</b>" not in pages.all_text()


def test_org_image_caption_and_width(tmp_path):
    (tmp_path / "a.png").write_bytes(png(600, 401))
    pages = org(tmp_path, "#+CAPTION: Fig\n#+ATTR_ORG: :width 300px\n\n[[file:a.png]]\n\n"
                          "#+CAPTION: X\n[[file:missing.png]]\n#+ATTR_ORG: :width 5000\n")
    assert [(w, h) for w, h, _ in pages.images()] == [(300, 201)]
    assert pages.text_of("p") == ["Fig", "[Image omitted: X]"]
    assert "Org-mode local image link was omitted because it was not a validated local PNG/JPEG file" in pages.warnings
    assert "Org-mode image width must be an integer in pixels from 1 to 4096; the attribute was ignored" in pages.warnings


def test_org_is_detected_by_its_title_line(tmp_path):
    pages = convert(tmp_path, "\n" * 11 + "#+title: x\ntext\n", "notes")
    assert pages.report["source_format"] == "html-page" or pages.report["pages"]
    assert pages.text_of("heading") == ["x"]


# ---- AsciiDoc ------------------------------------------------------------------------

def test_asciidoc_header_and_attribute_references(tmp_path):
    pages = adoc(tmp_path, "= Title\nJane Doe\n:url-site: https://example.org\n:idprefix:\n:toc: left\n\n"
                           "See {url-site}[the site] for more.\n")
    assert pages.texts() == [("heading", "Title"), ("p", "Jane Doe"), ("p", "See the site for more.")]
    assert pages.warnings == [] or all("attribute" not in w for w in pages.warnings)


def test_asciidoc_header_author_and_revision_lines_stay_apart(tmp_path):
    pages = adoc(tmp_path, "// leading comment\n:product: Widget\n= The {product} Guide\nJane Doe <jane@example.org>\n"
                           "v2.0, 2024-01-01\n:toc:\n\nBody.\n")
    assert pages.texts() == [("heading", "The Widget Guide"), ("p", "Jane Doe <jane@example.org>"),
                             ("p", "v2.0, 2024-01-01"), ("p", "Body.")]


@pytest.mark.parametrize("body, expected", [
    (":flag:\nifdef::flag[]\nkept\nendif::[]\nifndef::flag[]\ndropped\nendif::flag[]\n", ["kept"]),
    ("ifdef::nothing[]\ndropped\nifdef::other[]\ndeeper\nendif::[]\nstill dropped\nendif::[]\nafter\n", ["after"]),
    (":a:\nifdef::a,b[]\nany\nendif::[]\nifdef::a+b[]\nall\nendif::[]\nifdef::a[one line]\n", ["any", "one line"]),
    (":level: 3\nifeval::[{level} > 2]\nhigh\nendif::[]\nifeval::[\"{level}\" == \"1\"]\nlow\nendif::[]\n", ["high"]),
    (":name: Ann\n:!name:\nHi {name} and \\{name} {plus}x\n", ["Hi {name} and {name} +x"]),
])
def test_asciidoc_conditionals_and_attributes(tmp_path, body, expected):
    pages = adoc(tmp_path, "Intro.\n\n" + body.replace("\n", "\n\n"))
    assert pages.text_of("p")[1:] == expected


def test_asciidoc_listing_blocks_keep_references_and_entries_as_written(tmp_path):
    pages = adoc(tmp_path, ":v: 1\n\n----\n:not-an-entry: x\nversion {v}\n----\n\nversion {v}\n")
    assert pages.text_of("code") == [":not-an-entry: x", "version {v}"]
    assert pages.text_of("p") == ["version 1"]


def test_asciidoc_blocks_asking_for_attribute_substitution_get_it(tmp_path):
    pages = adoc(tmp_path, ":v: 2.0\nifndef::env-github[:icons: font]\n\n[source,subs=attributes+]\n----\ngem {v}\n----\n\n"
                           "{icons}\n")
    assert pages.text_of("code") == ["gem 2.0"]
    assert pages.text_of("p")[-1] == "font"


def test_asciidoc_undefined_reference_stays_with_one_warning(tmp_path):
    pages = adoc(tmp_path, "A {missing} and {missing} again.\n")
    assert pages.text_of("p") == ["A {missing} and {missing} again."]
    assert pages.warnings.count("AsciiDoc attribute reference is undefined and was kept as written") == 1


def test_asciidoc_comments_and_attribute_entries_are_not_content(tmp_path):
    pages = adoc(tmp_path, "= Title\n:toc:\n:author: Someone\n\n// reviewer: SECRET-ONE\nBody *text*\n"
                           "// SECRET-TWO inside\nmore\n\n////\nSECRET-THREE\n////\n\n/// not a comment\n")
    text = pages.all_text()
    assert "SECRET" not in text and ":toc:" not in text and "Someone" not in text
    assert pages.text_of("heading") == ["Title"]
    assert "Body text more" in pages.text_of("p")
    assert "/// not a comment" in pages.text_of("p")


@pytest.mark.parametrize("text, expected", [
    ("Read *this* now, snake_case_name and a/b/c and 2*3*4", "Read this now, snake_case_name and a/b/c and 2*3*4"),
    ("See link:page.html[the docs]. and https://x.org[site] text[note]", "See the docs. and site text[note]"),
    ("**bold** a * b c", "bold a b c"),
])
def test_asciidoc_inline(tmp_path, text, expected):
    assert adoc(tmp_path, text + "\n").text_of("p") == [expected]


def test_asciidoc_blocks(tmp_path):
    pages = adoc(tmp_path, "NOTE: Check *this* first\n\n. one\n. two\n\n. again\n\n[NOTE]\n====\nBody line\n\nSecond\n====\n"
                           "\n[WARNING]\n====\n====\n\n[source]\n----\nx = 1\n----\n\n|===\n|Name|Qty\n|apple|3\n|pear|12\n|===\n"
                           "\n|===\n| a\n| b\n\n| 1\n| 2\n|===\n\n====== Six\n======= Seven\n\n'''\n")
    t = pages.texts()
    assert ("p", "[NOTE] Check this first") in t
    assert [x for k, x in t if k == "li"] == ["1. one", "2. two", "1. again"]
    assert ("p", "[NOTE] Body line") in t and ("p", "Second") in t and ("p", "[WARNING]") in t
    assert ("p", "[NOTE]") not in t
    assert ("p", "[source]") in t and pages.text_of("code") == ["x = 1"]
    assert pages.text_of("tbl_hdr_txt") == ["Name", "Qty", "a", "b"]
    assert pages.text_of("tbl_cell") == ["apple", "3", "pear", "12", "1", "2"]
    assert ("heading", "Six") in t and ("p", "======= Seven") in t


def test_asciidoc_images(tmp_path):
    (tmp_path / "img").mkdir()
    (tmp_path / "img" / "a.png").write_bytes(png(1000, 500))
    pages = adoc(tmp_path, ":imagesdir: img\n\nimage::a.png[Logo,width=300]\n\nimage::a.png[height=4000]\n\n"
                           "image::diagram_v-2.png[]\n\nimage::a.png[Logo,200]\n")
    sizes = [(w, h) for w, h, _ in pages.images()]
    assert sizes[0] == (300, 150) and sizes[2] == (200, 100)
    assert sizes[1][0] / sizes[1][1] == pytest.approx(4096 / 4000, rel=1e-3)  # drawn scaled to the page
    assert pages.text_of("p") == ["[Image omitted: diagram v 2]"]
    assert "AsciiDoc image width, height, alignment, links, and captions are approximated or ignored" in pages.warnings
    assert pages.page_warnings() == pages.warnings


@pytest.mark.parametrize("name, text", [
    ("doc.org", "Text\n\n[[file:link.png]]\n"),
    ("doc.adoc", "Text\n\nimage::link.png[shown]\n"),
])
def test_symlink_out_of_the_folder_is_not_followed(tmp_path, name, text):
    inner = tmp_path / "inner"
    inner.mkdir()
    (tmp_path / "secret.png").write_bytes(png(5, 5))
    os.symlink("../secret.png", inner / "link.png")
    pages = convert(inner, text, name)
    assert pages.images() == []
    assert OUTSIDE in pages.warnings


def test_empty_inputs_fail(tmp_path):
    with pytest.raises(ValueError, match="Org-mode document contains no renderable content"):
        org(tmp_path, "#+AUTHOR: x\n\n")
    with pytest.raises(ValueError, match="AsciiDoc document contains no renderable content"):
        adoc(tmp_path, "// only a comment\n:toc:\n")
    with pytest.raises(ValueError, match="Org-mode file is not valid UTF-8"):
        org(tmp_path, b"#+TITLE: x\n\xc3\n", name="bad.org")


def test_org_name_line_clears_the_caption_and_wide_rows_are_cut(tmp_path):
    (tmp_path / "a.png").write_bytes(png(10, 10))
    row = "|" + "|".join(f" c{i} " for i in range(70)) + "|"
    pages = org(tmp_path, f"#+CAPTION: Fig\n#+NAME: fig\n[[file:a.png]]\n\n{row}\n{row}\n")
    assert len(pages.images()) == 1 and "Fig" not in pages.all_text()
    # The columns go on in bands, each beginning with the first column again.
    assert len(set(pages.text_of("tbl_hdr_txt"))) <= 64
    assert pages.warnings.count("Org-mode table exceeded the supported column limit; extra cells were omitted") == 1
