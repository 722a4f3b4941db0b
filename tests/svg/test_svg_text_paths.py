"""Text along a path (`textPath`) in the SVG input: every word is kept, in reading order, set
on the path from its start offset, turned along the piece of path it covers, and stretched
to the width it was measured at (the sans-serif face's widths)."""

import json
import math
from xml.dom import minidom

import pytest

from lanternquill import _native

# Widths of the sans-serif face, in thousandths of an em.
WIDTH = {"A": 667, "B": 667, "C": 722, "D": 722, " ": 278}


def advance(text, size):
    return sum(WIDTH[c] for c in text) * size / 1000


def texts_of(tmp_path, body):
    source = tmp_path / "t.svg"
    source.write_text('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                      f'width="300" height="300">{body}</svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    assert report["warnings"] == []
    doc = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes())
    found = []
    for text in doc.getElementsByTagName("text"):
        span = text.getElementsByTagName("tspan")[0]
        found.append({"text": "".join(n.data for n in span.childNodes), "x": float(text.getAttribute("x")),
                      "y": float(text.getAttribute("y")), "transform": text.getAttribute("transform"),
                      "length": span.getAttribute("textLength"), "fill": span.getAttribute("fill")})
    return found


ACROSS = '<path id="p" d="M 10 50 H 210"/>'  # 200 long, to the right
DOWN = '<path id="p" d="M 100 20 V 220"/>'  # 200 long, downwards


def at(found):
    return [(t["text"], round(t["x"], 6), round(t["y"], 6)) for t in found]


@pytest.mark.parametrize("defs, text, words", [
    pytest.param(ACROSS, '<textPath href="#p">AB CD</textPath>',
                 [("AB", 10, 50), ("CD", 10 + advance("AB ", 10), 50)], id="from-the-start"),
    pytest.param(ACROSS, '<textPath xlink:href="#p" startOffset="50%">AB</textPath>', [("AB", 110, 50)],
                 id="offset-percentage"),
    pytest.param(ACROSS, '<textPath href="#p" startOffset="20">AB</textPath>', [("AB", 30, 50)], id="offset-length"),
    pytest.param(ACROSS, '<textPath href="#p" startOffset="50%" text-anchor="middle">AB</textPath>',
                 [("AB", 110 - advance("AB", 10) / 2, 50)], id="anchor-middle"),
    pytest.param('<path id="p" d="M 10 50 H 210" transform="translate(0 10)"/>', '<textPath href="#p">AB</textPath>',
                 [("AB", 10, 60)], id="the-path-s-transform"),
    pytest.param(DOWN, '<textPath href="#p">AB CD</textPath>',
                 [("AB", 100, 20), ("CD", 100, 20 + advance("AB ", 10))], id="turned-down"),
    # The text before the path is a run of its own, in reading order.
    pytest.param(ACROSS, 'AB <textPath href="#p">CD</textPath>', [("AB", 5, 9), ("CD", 10, 50)],
                 id="text-before-the-path"),
    # A reference to nothing, or to no path, leaves the text where the text element stands.
    pytest.param(ACROSS, '<textPath href="#missing">AB CD</textPath>', [("AB CD", 5, 9)], id="missing-path"),
    pytest.param('<rect id="p" width="5" height="5"/>', '<textPath href="#p">AB CD</textPath>',
                 [("AB CD", 5, 9)], id="not-a-path"),
])
def test_words_are_set_along_the_path(tmp_path, defs, text, words):
    anchor = ' text-anchor="middle"' if 'text-anchor="middle"' in text else ""
    text = text.replace(' text-anchor="middle"', "")
    found = texts_of(tmp_path, f'<defs>{defs}</defs><text x="5" y="9" font-size="10"{anchor}>{text}</text>')
    assert at(found) == [(w, round(x, 6), round(y, 6)) for w, x, y in words]


def test_a_word_is_turned_along_the_path_and_fitted_to_its_width(tmp_path):
    [ab, cd] = texts_of(tmp_path, f'<defs>{DOWN}</defs><text font-size="10"><textPath href="#p">AB CD</textPath></text>')
    # rotate(90) about the word's start: (x, y) stays where it is.
    x, y = ab["x"], ab["y"]
    assert [float(v) for v in ab["transform"][7:-1].split()] == pytest.approx([0, 1, -1, 0, x + y, y - x])
    assert float(ab["length"]) == pytest.approx(advance("AB", 10))
    assert float(cd["length"]) == pytest.approx(advance("CD", 10))


def test_words_follow_a_curve(tmp_path):
    """On a half circle each word starts on the circle and leans as the circle does there."""
    found = texts_of(tmp_path, '<defs><path id="c" d="M 50 150 A 100 100 0 0 1 250 150"/></defs>'
                     '<text font-size="24"><textPath href="#c">AB CD AB CD AB</textPath></text>')
    assert [t["text"] for t in found] == ["AB", "CD", "AB", "CD", "AB"]
    angles = []
    for t in found:
        assert math.hypot(t["x"] - 150, t["y"] - 150) == pytest.approx(100, abs=1.5)
        a, b = (float(v) for v in t["transform"][7:-1].split()[:2])
        angles.append(math.degrees(math.atan2(b, a)))
    # Up the left side, then over the top: the words turn clockwise.
    assert angles == sorted(angles) and angles[0] < -60 and angles[-1] > 0


def test_each_word_keeps_the_fill_of_its_span(tmp_path):
    found = texts_of(tmp_path, f'<defs>{ACROSS}</defs><text font-size="10" fill="blue"><textPath href="#p">'
                     'AB <tspan fill="red">CD</tspan> DC</textPath></text>')
    assert [(t["text"], t["fill"]) for t in found] == [("AB", "#0000ff"), ("CD", "#ff0000"), ("DC", "#0000ff")]
