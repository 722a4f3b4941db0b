"""Graph Modelling Language files converted end to end: the bracketed text's tokens and
escapes, node and edge blocks, direction, labels and their fallbacks, the notices for what
is left out, the errors and caps; and the .gml suffix that geographic GML shares going to
its own converter."""

import re

import pytest

from graph_helpers import PageView, convert, error_of


def case_dir(tmp_path, name):
    folder = tmp_path / name.replace(".", "_")
    folder.mkdir()
    return folder


def page(tmp_path, text, name="g.gml"):
    report, pages = convert(case_dir(tmp_path, name), name, text)
    assert len(pages) == 1
    return report, PageView(pages[0])


def failure(tmp_path, text, name="bad.gml"):
    return error_of(case_dir(tmp_path, name), name, text)


def title_of(view):
    return re.search(r"<title>(.*?)</title>", view.svg).group(1)


def desc_of(view):
    return re.search(r"<desc>(.*?)</desc>", view.svg).group(1)


def test_graph_with_labels_direction_and_notices(tmp_path):
    text = """# exported by a tool
graph [
  comment "kept out of the notices"
  directed 1
  label "Net"
  version 2
  node [ id 1 label "One" graphics [ x 1.0 y 2.0 ] ]
  node [ id 2 ]
  node [ id 3 label "" weight 7 node [ id 99 ] ]
  edge [ source 1 target 2 label "a\\"b\\nc" weight 2.5 ]
  edge [ source 2 target 2 graphics [ type "line" ] ]
  edge [ source 1 target 77 ]
  creator "x"
]
"""
    report, view = page(tmp_path, text)
    assert report["source_format"] == "graphgml"
    assert view.format == "graph_gml"
    # A node without label shows its id; an empty label stays empty.
    assert view.node_labels() == ["One", "2", ""]
    assert view.edge_labels() == ['a"b\nc']
    assert len(view.arrowheads()) == 2
    assert report["warnings"] == [
        "Graph GML attributes other than node/edge labels and directed were omitted",
        "Graph GML edge graphics and coordinates were omitted",
        "Graph GML node graphics and coordinates were omitted",
        "Graph GML omitted 1 edge(s) referencing unknown nodes",
    ]
    assert title_of(view) == "Graph GML \u2014 Net"
    assert desc_of(view) == "Graph Modeling Language graph with 3 nodes and 2 edges"


@pytest.mark.parametrize("directed,arrows", [("", 0), ("directed 1", 1), ("directed yes", 0),
                                             ('directed " true "', 1), ("directed 1 directed 0", 0)])
def test_direction(tmp_path, directed, arrows):
    _, view = page(tmp_path, f"graph [ {directed} node [ id a ] node [ id b ] edge [ source a target b ] ]")
    assert len(view.arrowheads()) == arrows


def test_keys_in_any_case_and_later_values_win(tmp_path):
    text = 'graph [ Directed 1 LABEL "x" Label "" Node [ ID 1 id 2 LABEL "Two" ] node [ id 3 ] EDGE [ Source 2 TARGET 3 ] ]'
    report, view = page(tmp_path, text, "k.gml")
    assert view.node_labels() == ["Two", "3"]
    assert len(view.arrowheads()) == 1
    # An empty graph label falls back to the kind.
    assert title_of(view) == "Graph Modeling Language graph"
    assert report["warnings"] == []


@pytest.mark.parametrize("text,message", [
    ("graph [ node [ id 1 ] ] extra", "invalid input: Graph GML contains trailing tokens after the graph container"),
    ("graph [ comment \"no node here\" ]", "invalid input: Graph GML contains no nodes"),
    ("graph [ node [ id 1 ]", "invalid input: Graph GML graph container is not closed"),
    ('graph [ node [ id 1 label "open ] ]', "invalid input: Graph GML quoted value is not closed"),
    ("graph [ node [ id 1 ]\f]", "invalid input: Graph GML contains an invalid token"),
    ("graph [ node [ id 1 ] label ]", "invalid input: Graph GML field value is not scalar"),
    ("graph [ node [ id 1 ] directed", "invalid input: Graph GML field is missing a value"),
    ("graph [ node 1 ]", "invalid input: Graph GML node/edge must contain a bracketed field list"),
    ("graph [ node [ id 1 ", "invalid input: Graph GML node/edge container is not closed"),
    ("graph [ node [ id 1 graphics [ x 1 ]", "invalid input: Graph GML node/edge container is not closed"),
    ("graph [ node [ id 1 graphics [ x 1", "invalid input: Graph GML nested field container is not closed"),
    ("graph [ node [ id 1 ] meta [ a [ b 1 ] ]", "invalid input: Graph GML graph container is not closed"),
    ("graph [ node [ id 1 ] meta [ a [ b 1 ]", "invalid input: Graph GML nested field container is not closed"),
    ("graph [ node [ label x ] ]", "invalid input: Graph GML node is missing id"),
    ('graph [ node [ id "" ] ]', "invalid input: Graph GML node id is empty or exceeds 4096 bytes"),
    ("graph [ node [ id 1 ] node [ id 1 ] ]", "invalid input: Graph GML node id '1' is duplicated"),
    ("graph [ node [ id 1 ] edge [ target 1 ] ]", "invalid input: Graph GML edge is missing source"),
    ("graph [ node [ id 1 ] edge [ source 1 ] ]", "invalid input: Graph GML edge is missing target"),
    ('graph [ node [ id 1 ] edge [ source "" target 1 ] ]',
     "invalid input: Graph GML edge source id is empty or exceeds 4096 bytes"),
    ('graph [ node [ id 1 ] edge [ source 1 target "' + "t" * 4097 + '" ] ]',
     "invalid input: Graph GML edge target id is empty or exceeds 4096 bytes"),
    ("graph [ node [ id " + "x" * 4097 + " ] ]", "safety limit exceeded: Graph GML token exceeds 4096 bytes"),
    ('graph [ node [ id 1 label "' + "q" * 1048577 + '" ] ]',
     "safety limit exceeded: Graph GML quoted value exceeds 1048576 bytes"),
    (b"graph [ node [ id 1 label \"\xff\" ] ]", "invalid input: Graph GML input must be UTF-8: "),
])
def test_errors(tmp_path, text, message):
    got = failure(tmp_path, text)
    assert got.startswith(message) if message.endswith(": ") else got == message


def test_token_and_node_caps(tmp_path):
    # Seven tokens make the smallest edge, so the token cap comes before the edge cap.
    nodes = "".join(f"node [ id {i} ] " for i in range(100001))
    assert failure(tmp_path, f"graph [ {nodes}]", "n.gml") == "safety limit exceeded: Graph GML exceeds 100000 nodes"
    words = "a " * 1000000
    assert failure(tmp_path, f"graph [ node [ id 0 ] {words}]", "t.gml") == \
        "safety limit exceeded: Graph GML exceeds 1000000 tokens"


def test_writer_header_lines_before_graph(tmp_path):
    # The layout that network collections and graph libraries write: header keys, then
    # "graph" and its bracket on lines of their own.
    text = 'Creator "Someone on a day"\nVersion 1\ngraph\n[\n  directed 0\n  node\n  [\n    id 1\n  ]\n' \
        '  node\n  [\n    id 2\n  ]\n  edge\n  [\n    source 2\n    target 1\n  ]\n]\n'
    report, view = page(tmp_path, text)
    assert view.node_labels() == ["1", "2"]
    assert len(view.edge_curves()) == 1 and view.arrowheads() == []
    assert report["warnings"] == ["Graph GML attributes other than node/edge labels and directed were omitted"]


def test_comment_lines_before_graph(tmp_path):
    _, view = page(tmp_path, "# made by hand\n\n# second line\ngraph\t[ node [ id only ] ]\n")
    assert view.node_labels() == ["only"]


@pytest.mark.parametrize("text", ['Author "x"\ngraph [ node [ id 1 ] ]', "GRAPH [ node [ id 1 ] ]",
                                  "graph [ label x ]", "graph\nnode [ id 1 ]"])
def test_texts_the_sniffer_leaves_to_geographic_gml(tmp_path, text):
    assert "Graph GML" not in failure(tmp_path, text)


def test_geographic_gml_goes_to_its_own_converter(tmp_path):
    text = ('<?xml version="1.0"?><gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml">'
            '<gml:featureMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:featureMember>'
            '</gml:FeatureCollection>')
    report, pages = convert(tmp_path, "map.gml", text)
    assert report["source_format"] == "gml"
    assert any("Web Mercator" in w for w in report["warnings"])
    assert len(pages) == 1
