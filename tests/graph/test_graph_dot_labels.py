"""DOT record and HTML-like labels drawn as fields: record fields split at '|', braces
turning the direction, line ends \\n \\l \\r and <BR/>, ports not shown; HTML tables as
cells apart and rows on lines, <B> and <I> kept; plain labels broken at their line ends."""

import re

import pytest

from graph_helpers import page_of, text_of

SVG = "{http://www.w3.org/2000/svg}"


def texts(page):
    """(text, x, baseline, anchor) of every text, in drawing order."""
    return [(text_of(t), float(t.get("x")), float(t.get("y")), t.get("text-anchor")) for t in page.texts]


def rule_segments(page):
    """The rules between fields: the subpaths of the node outlines after their first."""
    return sum(d.count("M ") - 1 for d in page.outlines())


@pytest.mark.parametrize("node,words,rules", [
    # The class boxes: three fields stacked, each line its own text.
    ('A [shape=record, label=<{Shape|x : int<br ALIGN="LEFT"/>y : int|area()}>]',
     ["Shape", "x : int", "y : int", "area()"], 2),
    ('B [shape=record, label="{Circle|r : float\\l|area()\\l}"]', ["Circle", "r : float", "area()"], 2),
    # Fields side by side, ports dropped, a nested group across the middle one.
    ('r [shape=record, label="<f0> left|<f1> {top|mid|bot}|<f2> right"]', ["left", "top", "mid", "bot", "right"], 4),
    # Empty fields take room; escaped marks are text.
    ('r [shape=record, label="a||\\{b\\}|\\<c\\>"]', ["a", "{b}", "<c>"], 3),
    # No label: the node's name is the one field; \\N names it too.
    ("r [shape=Mrecord]", ["r"], 0),
    ('r [shape=record, label="\\N|x"]', ["r", "x"], 1),
    # A table: its cells apart, its rows on lines.
    ("t [shape=plaintext, label=<<TABLE><TR><TD>id</TD><TD>name</TD></TR>"
     "<TR><TD>1</TD><TD>Bob</TD></TR></TABLE>>]", ["id", "name", "1", "Bob"], 3),
    # An HTML label without a table: lines at its <BR/>s, entities decoded.
    ("h [label=<one<BR/>two &amp; <B>three</B>>]", ["one", "two & three"], 0),
])
def test_field_labels_show_their_fields_apart(tmp_path, node, words, rules):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ {node}; }}")
    assert [t[0] for t in texts(page)] == words
    assert rule_segments(page) == rules
    assert not any(c in "".join(words) for c in "|") and "<f0>" not in page.svg


def test_record_direction_turns_at_braces_and_with_rankdir(tmp_path):
    label = 'r [shape=record, label="a|{b|c}"]'
    _, tb = page_of(tmp_path, "g.dot", f"digraph {{ {label}; }}")
    (tmp_path / "lr").mkdir()
    _, lr = page_of(tmp_path / "lr", "g.dot", f"digraph {{ rankdir=LR; {label}; }}")
    at = {t[0]: t[1:3] for t in texts(tb)}
    # Top to bottom: a beside the group, b above c inside it.
    assert at["a"][0] < at["b"][0] == at["c"][0] and at["b"][1] < at["c"][1]
    at = {t[0]: t[1:3] for t in texts(lr)}
    # Sideways: a above the group, b beside c.
    assert at["a"][1] < at["b"][1] == at["c"][1] and at["b"][0] < at["c"][0]


def test_line_ends_align_their_lines(tmp_path):
    _, page = page_of(tmp_path, "g.dot",
                      'digraph { r [shape=record, label="a much longer line\\lleft\\lright\\rmid"]; }')
    anchors = {t[0]: t[3] for t in texts(page)}
    assert anchors == {"a much longer line": "start", "left": "start", "right": "end", "mid": "middle"}


def test_html_bold_and_italic_are_kept_as_runs(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { h [label=<<B>bold <I>both</I></B> plain <I>it</I>>]; }")
    runs = [(s.text, s.get("font-weight"), s.get("font-style")) for s in page.root.iter(SVG + "tspan")]
    assert runs == [("bold ", "700", "normal"), ("both", "700", "italic"), (" plain ", "400", "normal"),
                    ("it", "400", "italic")]


def test_plain_labels_break_at_their_line_ends(tmp_path):
    _, page = page_of(tmp_path, "g.dot", 'digraph { o [label="one\\ntwo\\lthree"]; o -> p [label="a\\nb"]; }')
    assert page.node_labels() == ["one", "two", "three", "p"]
    # An edge label keeps one line.
    assert page.edge_labels() == ["a b"]


@pytest.mark.parametrize("label", [
    "<<TR><TD>stray</TD></TABLE></B>unclosed <TD>>",
    "<<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>>",
    '"' + "{" * 60 + "x" + "}" * 60 + '"',
    '"' + "|" * 5000 + '"',
])
def test_broken_and_deep_labels_still_draw(tmp_path, label):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ r [shape=record, label={label}]; s [label={label}]; r -> s; }}")
    assert len(page.edge_curves()) == 1


def test_record_page_is_about_as_wide_as_its_fields(tmp_path):
    # Fields side by side make one box as wide as their texts, not one box per field.
    fields = "|".join(f"field{i}" for i in range(8))
    _, page = page_of(tmp_path, "g.dot", f'digraph {{ r [shape=record, label="{fields}"]; }}')
    xs = sorted(t[1] for t in texts(page))
    assert len(xs) == 8 and page.width < 8 * 70
    assert re.search(r"field0", page.svg)
