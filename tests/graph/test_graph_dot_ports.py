"""DOT edge ends with a port and a compass point, written with any part quoted: the edge
ends on the node, no part becomes a node, and the attribute list after the end stays the
edge's. Each quoted form must draw the very page its unquoted twin draws."""

import re

import pytest

from graph_helpers import page_of

RECORD = 'r [shape=record, label="<p> x | <q> y"];'


def drawn(svg):
    """The page without its embedded source text, which differs between twins."""
    return re.sub(r' content="[^"]*"', "", svg)


@pytest.mark.parametrize("target,source", [
    ('"r":"p"', '"r":"q"'),
    ('r:"p"', 'r:"q"'),
    ('"r":p', '"r":q'),
    ('"r":"p":"ne"', '"r":"q":"sw"'),
    ('"r":p:ne', '"r":q:sw'),
    ('r:"p":ne', 'r:"q":sw'),
    ('r:p:"ne"', 'r:q:"sw"'),
    ('"r" : "p"', '"r" : "q" : sw'),
    ("r:<p>", "r:<q>"),
])
def test_quoted_port_forms_draw_the_unquoted_graph(tmp_path, target, source):
    text = f'digraph G {{ a -> {target} [label="L"]; {source} -> b; {RECORD} }}'
    twin = f'digraph G {{ a -> r:p [label="L"]; r:q -> b; {RECORD} }}'
    (tmp_path / "q").mkdir()
    (tmp_path / "u").mkdir()
    _, quoted = page_of(tmp_path / "q", "g.dot", text)
    _, plain = page_of(tmp_path / "u", "g.dot", twin)
    # Three boxes (a, b and the record with its two fields), two edges, the label on its edge.
    assert sorted(quoted.node_labels()) == ["a", "b", "x", "y"]
    assert quoted.edge_labels() == ["L"]
    assert len(quoted.edge_curves()) == 2
    assert drawn(quoted.svg) == drawn(plain.svg)


@pytest.mark.parametrize("text,twin", [
    ('digraph { "a":"n" -> "b":"s"; }', "digraph { a -> b; }"),
    ('graph { "a":"n" -- "b":"s" -- "c":"e" }', "graph { a -- b -- c }"),
    # A chain keeps going after a quoted port, and an end list applies to every edge of it.
    ('digraph { "a":"x" -> "b":"y" -> "c" [label="go"] }', 'digraph { a -> b -> c [label="go"] }'),
    # A subgraph as the far end of an edge from a quoted port.
    ('digraph { "a":"x" -> { b c } }', "digraph { a -> { b c } }"),
    # A name with a colon inside its quotes is the whole name; its port follows it.
    ('digraph { "std::string":"p" -> b }', 'digraph { "std::string" -> b }'),
])
def test_quoted_ports_name_only_their_node(tmp_path, text, twin):
    (tmp_path / "q").mkdir()
    (tmp_path / "u").mkdir()
    _, quoted = page_of(tmp_path / "q", "g.dot", text)
    _, plain = page_of(tmp_path / "u", "g.dot", twin)
    assert drawn(quoted.svg) == drawn(plain.svg)
