"""Spans of an SVG text that do not place themselves: their characters continue the run they
stand in, each in the span's own fill and font size, and what follows the span in the text's."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def runs_of(tmp_path, body):
    """(text, font-size, fill, fill-opacity, baseline-shift) of each run of each text node."""
    source = tmp_path / "t.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes()).documentElement
    return [[("".join(c.data for c in run.childNodes if c.nodeType == c.TEXT_NODE), run.getAttribute("font-size"),
              run.getAttribute("fill"), run.getAttribute("fill-opacity"), run.getAttribute("baseline-shift"))
             for run in text.getElementsByTagName("tspan")]
            for text in page.getElementsByTagName("text")]


BLUE = '<text x="5" y="20" fill="blue">'


@pytest.mark.parametrize("body, texts", [
    pytest.param(f'{BLUE}Hello <tspan fill="red">red</tspan> end</text>',
                 [[("Hello ", "12", "#0000ff", "1", "0"), ("red", "12", "#ff0000", "1", "0"),
                   (" end", "12", "#0000ff", "1", "0")]], id="own-fill"),
    pytest.param(f'{BLUE}a <tspan font-size="20">b</tspan> c</text>',
                 [[("a ", "12", "#0000ff", "1", "0"), ("b", "20", "#0000ff", "1", "0"),
                   (" c", "12", "#0000ff", "1", "0")]], id="own-size"),
    pytest.param(f'<style>.big{{font-size:20px}} .g{{fill:green}}</style>{BLUE}a <tspan class="big">b'
                 '<tspan class="g" style="fill-opacity:.5">c</tspan>d</tspan></text>',
                 [[("a ", "12", "#0000ff", "1", "0"), ("b", "20", "#0000ff", "1", "0"),
                   ("c", "20", "#008000", "0.5", "0"), ("d", "20", "#0000ff", "1", "0")]],
                 id="sheets-and-nesting"),
    pytest.param(f'{BLUE}a <tspan style="font-size:150%">b</tspan><tspan font-size="x">c</tspan></text>',
                 [[("a ", "12", "#0000ff", "1", "0"), ("b", "18", "#0000ff", "1", "0"),
                   ("c", "12", "#0000ff", "1", "0")]], id="relative-and-unreadable-size"),
    # A span with nothing of its own joins the run; an empty one changes nothing after it.
    pytest.param(f'{BLUE}a <tspan>b</tspan> <tspan fill="red"/>c</text>',
                 [[("a b c", "12", "#0000ff", "1", "0")]], id="plain-and-empty-spans"),
    # A shifted span inside a styled one keeps the style; the text after both is the text's.
    pytest.param(f'{BLUE}a<tspan fill="red">b<tspan dy="-4">c</tspan>d</tspan>e</text>',
                 [[("a", "12", "#0000ff", "1", "0"), ("b", "12", "#ff0000", "1", "0"),
                   ("cd", "12", "#ff0000", "1", "4"), ("e", "12", "#0000ff", "1", "4")]], id="shift-inside"),
])
def test_unplaced_span_keeps_its_own_style(tmp_path, body, texts):
    assert runs_of(tmp_path, body) == texts
