"""Slide text breaks after a hyphen between letters (as Unicode line breaking allows), so a
long hyphenated token stays on the slide; a deck with no slides (a template) is one blank
page of its slide size with a notice, as a presentation program prints it."""

import html
import json
import re

import pytest

from pptx_builder import build_pptx, slide_xml, sp, xfrm

from lanternquill import _native

TITLE = "Deck: NPM Versionnpm-imagenpm-url NPM Downloadsdownloads-imagedownloads-url"


def convert(tmp_path, data):
    source = tmp_path / "deck.pptx"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]


def test_a_centred_title_breaks_after_hyphens_between_letters(tmp_path):
    # A 4:3 slide, a box 8.5 inches wide, 36-pt bold centred text.
    paragraph = f'<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="3600" b="1"/><a:t>{TITLE}</a:t></a:r></a:p>'
    _, [page] = convert(tmp_path, build_pptx([slide_xml(sp(frame=xfrm(54, 100, 612, 300), text=[paragraph]))]))
    lines = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", page)
    assert lines == ["Deck: NPM Versionnpm-", "imagenpm-url NPM", "Downloadsdownloads-", "imagedownloads-url"]


@pytest.mark.parametrize("text, lines", [
    # A break after a hyphen that follows a letter or digit and precedes a letter; none after
    # a leading one or before a digit.
    ("well-known-words-here", ["well-known-", "words-here"]),
    ("sign1-tmplfile-sign2-tmplfile", ["sign1-", "tmplfile-", "sign2-tmplfile"]),
    ("-123-456-789-000-111", ["-123-456-789-000-111"]),
])
def test_hyphen_breaks_need_letters_on_both_sides(tmp_path, text, lines):
    paragraph = f'<a:p><a:r><a:rPr lang="en-US" sz="3600"/><a:t>{text}</a:t></a:r></a:p>'
    frame = xfrm(36, 36, 230, 300)
    _, [page] = convert(tmp_path, build_pptx([slide_xml(sp(frame=frame, text=[paragraph]))]))
    found = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", page)
    assert "".join(found) == text
    assert found == lines or (len(lines) == 1 and all(not line.endswith("-") for line in found[:-1]))


@pytest.mark.parametrize("size, points", [((9144000, 6858000), (720.0, 540.0)), ((12192000, 6858000), (960.0, 540.0))])
def test_a_deck_with_no_slides_is_one_blank_page_of_its_size(tmp_path, size, points):
    report, [page] = convert(tmp_path, build_pptx([], size=size))
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == points
    assert "PPTX declares no slides; one blank page of the slide size is shown" in report["warnings"]
    assert "<text" not in page


def test_a_deck_whose_every_slide_is_hidden_is_one_blank_page(tmp_path):
    hidden = slide_xml(sp(frame=xfrm(36, 36, 400, 60), text=["HIDDENWORD"]), attrs=' show="0"')
    report, [page] = convert(tmp_path, build_pptx([hidden, hidden]))
    assert report["warnings"] == ["PPTX hidden slides were left out of the pages"]
    assert "HIDDENWORD" not in page


@pytest.mark.parametrize("word, lines", [
    # A word an em or less wider than its line (widths are those of a twin face) stays whole.
    ("x" * 14, 1),
    # One more than an em over (though within a quarter of the line) is cut.
    ("abcdefghijklmnop", 2),
    # A line of code far wider than its box is cut between characters, so it stays on the slide.
    ("print(html2text.html2text(\"&lt;p&gt;&lt;strong&gt;Zed's&lt;/strong&gt;\"))", 5),
])
def test_a_word_much_wider_than_its_line_is_cut_to_the_line(tmp_path, word, lines):
    paragraph = (f'<a:p><a:r><a:rPr lang="en-US" sz="1800"><a:latin typeface="Courier New"/></a:rPr>'
                 f'<a:t>{word}</a:t></a:r></a:p>')
    # A 144-pt line (the box less its 7.2-pt insets) holds 13 characters of 10.8 pt.
    frame = xfrm(36, 36, 158.4, 300)
    _, [page] = convert(tmp_path, build_pptx([slide_xml(sp(frame=frame, text=[paragraph]))]))
    found = [html.unescape(t) for t in re.findall(r"<tspan[^>]*>([^<]*)</tspan>", page)]
    assert len(found) == lines
    assert "".join(found) == html.unescape(word)
    assert all(len(line) <= 13 for line in found[1:] if lines > 1)
