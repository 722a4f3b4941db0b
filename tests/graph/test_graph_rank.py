"""DOT subgraph `rank`: same puts its nodes on one layer, min and source on the first
(source alone there), max and sink on the last (sink alone there), the edges still running
downwards where they can."""

import pytest

from graph_helpers import page_of, text_of


def rows(page):
    """Each node label's baseline on the page."""
    return {text_of(t): float(t.get("y")) for t in page.texts}


@pytest.mark.parametrize("text,check", [
    # The timeline: x beside y3, not beside y1.
    ("digraph { y1 -> y2 -> y3; x; { rank=same; y3; x; } }", lambda y: y["x"] == y["y3"] > y["y1"]),
    # The group takes the lower layer of its nodes, and what follows a member moves below it.
    ("digraph { a -> b; c -> d -> e; { rank=same; a; d } }",
     lambda y: y["a"] == y["d"] and y["b"] > y["a"] and y["e"] > y["d"] > y["c"]),
    # Written as a graph attribute list, quoted, after the nodes.
    ('digraph { p -> q -> r; s; subgraph { s; r; graph [rank="same"] } }', lambda y: y["s"] == y["r"]),
    ("digraph { a -> b -> c; { rank=min; c } }", lambda y: y["c"] <= min(y["a"], y["b"])),
    ("digraph { a -> b; c; { rank=source; b } }", lambda y: y["b"] < y["a"] and y["b"] < y["c"]),
    ("digraph { a -> b -> c; d; { rank=max; d } }", lambda y: y["d"] == y["c"]),
    ("digraph { a -> b -> c; d; { rank=sink; d } }", lambda y: y["d"] > y["c"]),
    # Two groups, one below the other through an edge.
    ("digraph { a -> b; c -> d; e -> f; { rank=same; b; e } { rank=same; f; c } }",
     lambda y: y["b"] == y["e"] and y["f"] == y["c"] and y["f"] > y["e"]),
    # Members an edge path joins cannot share a layer: the page is still drawn, edge intact.
    ("digraph { a -> b -> c; { rank=same; a; c } }", lambda y: len(y) == 3),
    # An unknown kind and the root graph's own `rank` ask for nothing.
    ("digraph { rank=same; a -> b; { rank=wide; b; c } }", lambda y: y["b"] > y["a"] and y["c"] == y["a"]),
])
def test_dot_rank_groups_choose_layers(tmp_path, text, check):
    _, page = page_of(tmp_path, "g.dot", text)
    y = rows(page)
    assert check(y), y


def test_rank_same_in_left_to_right_graph_shares_a_column(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { rankdir=LR; y1 -> y2 -> y3; x; { rank=same; y3; x; } }")
    xs = {text_of(t): float(t.get("x")) for t in page.texts}
    assert xs["x"] == xs["y3"] > xs["y1"]
