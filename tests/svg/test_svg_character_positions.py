"""x, y and dy lists of SVG texts and spans: each character an x list reaches stands at its own
x on the page, and the characters past the list follow the last one placed; y and dy lists
move the baseline under each character they reach."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def runs_of(tmp_path, body):
    """For each text node: its transform, text-anchor and runs, each (text, x of each character
    or None when the characters follow each other)."""
    source = tmp_path / "t.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    doc = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes())
    texts = []
    for text in doc.getElementsByTagName("text"):
        runs = []
        for run in (n for n in text.childNodes if n.nodeType == n.ELEMENT_NODE):
            glyphs = [g for g in run.childNodes if g.nodeType == g.ELEMENT_NODE]
            if glyphs:
                assert all(g.getAttribute("y") == "0" for g in glyphs)
                runs.append(("".join(g.firstChild.data for g in glyphs), [float(g.getAttribute("x")) for g in glyphs]))
            else:
                runs.append((run.firstChild.data, None))
        texts.append((text.getAttribute("transform"), text.getAttribute("text-anchor"), runs))
    return texts


AT_30 = "matrix(1 0 0 1 0 30)"
IDENTITY = "matrix(1 0 0 1 0 0)"


@pytest.mark.parametrize("body, texts", [
    pytest.param('<text x="10 40 70 100 130" y="30">ABC</text>', [(AT_30, "start", [("ABC", [10, 40, 70])])],
                 id="list-longer-than-the-text"),
    pytest.param('<text x="10 40 70 100" y="30">ABCDEF</text>',
                 [(AT_30, "start", [("ABCD", [10, 40, 70, 100]), ("EF", None)])], id="the-rest-follows"),
    pytest.param('<text y="30"><tspan x="10 60 110">XYZ</tspan>W</text>',
                 [(AT_30, "start", [("XYZ", [10, 60, 110]), ("W", None)])], id="span-list"),
    # Collapsed white space is one character; the units are the text's.
    pytest.param('<text x="1,2em 3  4" y="30" font-size="10">A \n B</text>',
                 [(AT_30, "start", [("A B", [1, 20, 3])])], id="units-and-collapsed-space"),
    # Under a scale the characters are placed in the text's own units and the text is drawn
    # at twice its size about its anchor: on the page they stand at 7 and 9.
    pytest.param('<g transform="translate(5 0) scale(2)"><text x="1 2" y="15">AB</text></g>',
                 [("matrix(2 0 0 2 -7 30)", "start", [("AB", [7, 8])])], id="scaled"),
    pytest.param('<text x="150 200" y="30" text-anchor="middle">MN</text>',
                 [(AT_30, "middle", [("MN", [150, 200])])], id="each-character-anchored"),
    # A span's list ends with it: what follows is not placed by its leftover values.
    pytest.param('<text x="0" y="30"><tspan x="10 20 30">A</tspan>BC</text>',
                 [(IDENTITY, "start", [("ABC", None)])], id="span-list-ends-with-the-span"),
    pytest.param('<text x="10" y="30">AB</text>', [(IDENTITY, "start", [("AB", None)])], id="one-value"),
    # A character placed beyond the page's range of numbers: the text is kept, its characters
    # follow each other.
    pytest.param('<text x="10 -1e308" y="30">AB</text>', [(IDENTITY, "start", [("AB", None)])], id="out-of-range"),
    # A turned text cannot keep its characters on the line: the list is not used, and the
    # text is turned about where it starts.
    pytest.param('<text x="10 20" y="30" transform="rotate(10)">AB</text>',
                 [("matrix(0.98480775 0.17364818 -0.17364818 0.98480775 5.50231029 -0.33026569)", "start",
                   [("AB", None)])], id="turned"),
])
def test_x_lists_place_each_character(tmp_path, body, texts):
    assert runs_of(tmp_path, body) == texts


def shifts_of(tmp_path, body):
    """For each text node: its y and its runs, each (text, baseline-shift)."""
    source = tmp_path / "t.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    doc = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes())
    return [(float(t.getAttribute("y")),
             [("".join(n.data for n in r.getElementsByTagName("tspan") and
                       [g.firstChild for g in r.getElementsByTagName("tspan")] or [r.firstChild]),
               float(r.getAttribute("baseline-shift")))
              for r in t.childNodes if r.nodeType == r.ELEMENT_NODE])
            for t in doc.getElementsByTagName("text")]


@pytest.mark.parametrize("body, texts", [
    # A y list sets each character's baseline; past the list the last one holds.
    pytest.param('<text x="10" y="30 40 50">ABCD</text>', [(30, [("A", 0), ("B", -10), ("CD", -20)])], id="y-list"),
    # A dy list moves each baseline from the one before; the text after the span stays there.
    pytest.param('<text x="10" y="30">E<tspan dy="5 5 -10">FGH</tspan>I</text>',
                 [(30, [("E", 0), ("F", -5), ("G", -10), ("HI", 0)])], id="dy-list"),
    pytest.param('<text x="10" y="30"><tspan x="10" y="20 25">AB</tspan>C</text>',
                 [(20, [("A", 0), ("BC", -5)])], id="span-y-list"),
    # A span's lists end with it.
    pytest.param('<text x="10" y="30">A<tspan dy="1 2 3">B</tspan>CD</text>',
                 [(30, [("A", 0), ("BCD", -1)])], id="span-list-ends-with-the-span"),
    pytest.param('<text x="10 20" y="60 40">XYZ</text>', [(0, [("X", 0), ("Y", 20), ("Z", 20)])], id="with-an-x-list"),
])
def test_y_and_dy_lists_move_each_baseline(tmp_path, body, texts):
    assert shifts_of(tmp_path, body) == texts
