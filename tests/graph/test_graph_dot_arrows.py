"""DOT edge direction and arrowheads: `dir` says which ends carry a mark, `arrowhead` and
`arrowtail` which mark (with the "o" open and "l"/"r" half modifiers, several shapes one
behind the other, the older names), per edge and from `edge` defaults."""

import re

import pytest

from graph_helpers import page_of


def marks(page):
    """The edge marks as (end, fill, corners, corners on the tip side, length along the
    line) of a top-to-bottom edge a -> b: "head" for a mark nearer b, "tail" nearer a."""
    found = []
    boxes = page.outlines()
    tops = sorted(float(re.findall(r"[-\d.]+", d)[1]) for d in boxes)
    middle = (tops[0] + tops[-1]) / 2 + 23
    for p in page.paths:
        hollow = (p.get("id") or "") == "edge-mark"
        if not hollow and p not in page.arrowheads():
            continue
        numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", p.get("d"))]
        ys = numbers[1::2]
        head = sum(ys) / len(ys) > middle
        tip = max(ys) if head else min(ys)
        on_tip = sum(1 for y in ys if abs(y - tip) < 0.05)
        length = round(max(ys) - min(ys))
        found.append(("head" if head else "tail", "hollow" if hollow else "filled", len(ys), on_tip, length))
    return sorted(found)


NORMAL = ("filled", 3, 1, 7)
EMPTY = ("hollow", 3, 1, 12)
INV = ("filled", 3, 2, 7)
DIAMOND = ("filled", 4, 1, 16)
ODIAMOND = ("hollow", 4, 1, 16)
DOT = ("filled", 16, 1, 8)
ODOT = ("hollow", 16, 1, 8)
VEE = ("filled", 4, 1, 8)
TEE = ("filled", 4, 2, 2)
BOX = ("filled", 4, 2, 6)
OBOX = ("hollow", 4, 2, 6)
CROW = ("filled", 4, 2, 7)


def at(end, *shapes):
    return [(end, *s) for s in shapes]


@pytest.mark.parametrize("attrs,expected", [
    ("", at("head", NORMAL)),
    ("dir=none", []),
    ("dir=back", at("tail", NORMAL)),
    ("dir=both", at("head", NORMAL) + at("tail", NORMAL)),
    ("dir=forward", at("head", NORMAL)),
    ("arrowhead=none", []),
    ("arrowhead=empty", at("head", EMPTY)),
    ("arrowhead=onormal", at("head", EMPTY)),
    ("arrowhead=diamond", at("head", DIAMOND)),
    ("arrowhead=odiamond", at("head", ODIAMOND)),
    ("arrowhead=ediamond", at("head", ODIAMOND)),
    ("arrowhead=inv", at("head", INV)),
    ("arrowhead=dot", at("head", DOT)),
    ("arrowhead=odot", at("head", ODOT)),
    ("arrowhead=vee", at("head", VEE)),
    ("arrowhead=open", at("head", VEE)),
    ("arrowhead=tee", at("head", TEE)),
    ("arrowhead=box", at("head", BOX)),
    ("arrowhead=obox", at("head", OBOX)),
    ("arrowhead=crow", at("head", CROW)),
    ("arrowhead=invdot", at("head", INV, DOT)),
    ("arrowhead=invodot", at("head", INV, ODOT)),
    # An unknown name is the plain arrowhead; the tail's name counts only with dir=back/both.
    ("arrowhead=sprocket", at("head", NORMAL)),
    ("arrowtail=diamond", at("head", NORMAL)),
    ("dir=back, arrowtail=odiamond", at("tail", ODIAMOND)),
    ("dir=both, arrowhead=none, arrowtail=dot", at("tail", DOT)),
    ('dir="both" arrowhead="empty" arrowtail="diamond"', at("head", EMPTY) + at("tail", DIAMOND)),
])
def test_dot_edge_ends_carry_the_marks_named(tmp_path, attrs, expected):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ a -> b [{attrs}]; }}")
    assert marks(page) == sorted(expected)


@pytest.mark.parametrize("text,expected", [
    # Defaults of the edge statement apply to every later edge, and an edge's own list wins.
    ("digraph { edge [dir=back, arrowtail=empty]; a -> b; }", at("tail", EMPTY)),
    ("digraph { edge [arrowhead=diamond]; a -> b [arrowhead=dot]; }", at("head", DOT)),
    # An undirected graph draws no mark unless `dir` asks for one.
    ("graph { a -- b [arrowhead=diamond]; }", []),
    ("graph { a -- b [dir=forward, arrowhead=diamond]; }", at("head", DIAMOND)),
    ("graph { edge [dir=both]; a -- b; }", at("head", NORMAL) + at("tail", NORMAL)),
])
def test_dot_edge_defaults_and_graph_kind_decide_the_ends(tmp_path, text, expected):
    _, page = page_of(tmp_path, "g.dot", text)
    assert marks(page) == sorted(expected)


@pytest.mark.parametrize("name,side", [("lnormal", "left"), ("rnormal", "right"), ("ldiamond", "left")])
def test_half_modifiers_keep_one_side_of_the_line(tmp_path, name, side):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ a -> b [arrowhead={name}]; }}")
    (mark,) = page.arrowheads()
    xs = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", mark.get("d"))][0::2]
    tip_x = xs[0]
    # The line runs down the page: its left, looking towards the tip, is the page's right.
    if side == "left":
        assert min(xs) == pytest.approx(tip_x) and max(xs) > tip_x + 3
    else:
        assert max(xs) == pytest.approx(tip_x) and min(xs) < tip_x - 3
