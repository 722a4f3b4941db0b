"""The dot and mermaid formats end to end: the parser each text reaches, the layered layout
and drawing of the graph renderer, the sequence renderer, the sound behaviour of the DOT
reader (brace depth, attribute statements, subgraph ends) and of the Mermaid operators, the
caps and the error messages."""

import pytest

from graph_helpers import error_of, page_of, text_of


def test_chain_layout_and_first_edge(tmp_path):
    report, page = page_of(tmp_path, "g.dot", "digraph G { a -> b -> c }")
    assert report["source_format"] == "dot"
    assert page.format == "diagram"
    # A page as large as the drawing and its 12-point margins.
    assert (page.width, page.height) == (78, 204)
    assert page.edge_curves() == [
        "M 39.00,48.00 C 39.00,66.00 39.00,66.00 39.00,80.00",
        "M 39.00,120.00 C 39.00,138.00 39.00,138.00 39.00,152.00",
    ]
    assert [p.get("d") for p in page.arrowheads()] == [
        "M 39.00,84.00 L 35.00,77.00 L 43.00,77.00 Z",
        "M 39.00,156.00 L 35.00,149.00 L 43.00,149.00 Z",
    ]
    assert page.node_labels() == ["a", "b", "c"]
    # Rounded boxes of dot's least size (54 x 36) at x = 12 in layers at y = 12, 84 and 156
    # (36 apart).
    assert page.outlines()[0].startswith("M 20.00,12.00 L 58.00,12.00 Q 66.00,12.00 66.00,20.00")
    assert report["pages"][0]["node_count"] == 10
    # The whole input is the page's embedded source.
    assert 'content="digraph G { a -&gt; b -&gt; c }"' in page.svg


@pytest.mark.parametrize("name,text,labels,edges,arrows", [
    # The DOT reader takes an undirected graph by its header or by its file name.
    ("g.dot", "graph G { a -- b }", ["a", "b"], 1, 0),
    ("g.gv", "graph { a -- b -- c }", ["a", "b", "c"], 2, 0),
    ("g.dot", "strict graph { a -- b }", ["a", "b"], 1, 0),
    ("g.dot", "graph \"My G\" {\n a -- b\n}", ["a", "b"], 1, 0),
    # The extension decides before the content: Mermaid reads the DOT text as one node.
    ("g.MMD", "digraph G { a -> b }", ["a -> b"], 0, 0),
    # A Mermaid header never has a brace after its direction.
    ("g.mermaid", "graph TD\nA-->B", ["A", "B"], 1, 1),
])
def test_parser_choice(tmp_path, name, text, labels, edges, arrows):
    _, page = page_of(tmp_path, name, text)
    assert page.node_labels() == labels
    assert len(page.edge_curves()) == edges
    assert len(page.arrowheads()) == arrows


def test_sequence_text_wins_over_any_extension(tmp_path):
    for name in ("x.mmd", "x.dot"):
        folder = tmp_path / name.replace(".", "_")
        folder.mkdir()
        _, page = page_of(folder, name, "\n\t sequenceDiagram\nA->>B: hi\n")
        assert page.format == "sequence_diagram"
        assert "hi" in page.text_values()


@pytest.mark.parametrize("text,labels,edges", [
    # A subgraph's brace ends only the subgraph; its name is not a node.
    ("digraph { subgraph cluster_x { a -> b } c -> d }", ["a", "b", "c", "d"], [("a", "b"), ("c", "d")]),
    # Graph attributes and attribute defaults are attributes, not nodes.
    ("digraph { rankdir=LR; node [shape=box]; edge [color=red]; graph [splines=true]; a -> b }",
     ["a", "b"], [("a", "b")]),
    # A subgraph as an edge end links every node in it.
    ("digraph { a -> {b c} }", ["a", "b", "c"], [("a", "b"), ("a", "c")]),
    ("digraph { {x y} -> z }", ["x", "y", "z"], [("x", "z"), ("y", "z")]),
    # Ports name their node; comments of all three kinds are skipped.
    ("digraph {\n# line\na:p1 -> b:p2:n /* block */ // rest\n}", ["a", "b"], [("a", "b")]),
    # An escaped quote stays inside its string.
    ('digraph { "say \\"hi\\"" -> b }', ["b", 'say "hi"'], [('say "hi"', "b")]),
])
def test_dot_statements(tmp_path, text, labels, edges):
    _, page = page_of(tmp_path, "g.dot", text)
    assert sorted(page.node_labels()) == sorted(labels)
    assert len(page.edge_curves()) == len(edges)


def test_dot_labels_shapes_and_defaults(tmp_path):
    text = ('digraph G {\n  node [shape=box];\n  a [label="Alpha\\nOne"];\n  b [shape=diamond];\n'
            '  c [shape=circle, label=<<b>Bold</b> &amp; more>];\n  d;\n'
            '  a -> b [label=go];\n  b -> c -> d [label="x"];\n}\n')
    _, page = page_of(tmp_path, "g.dot", text)
    # Nodes are sorted by id; "\n" in a label breaks its line, HTML labels keep <b> as bold.
    assert page.node_labels() == ["Alpha", "One", "b", "Bold & more", "d"]
    bold = [t for t in page.root.iter("{http://www.w3.org/2000/svg}tspan") if t.get("font-weight") == "700"]
    assert [t.text for t in bold] == ["Bold"]
    assert page.edge_labels() == ["go", "x", "x"]
    outlines = page.outlines()
    assert outlines[0].count(" L ") == 3 and " Q " not in outlines[0]  # box from the default
    assert outlines[1].count(" L ") == 3  # diamond
    assert outlines[2].count(" C ") == 4  # circle
    assert outlines[3].count(" L ") == 3 and " Q " not in outlines[3]  # the default shape box


def test_dot_later_node_statement_replaces_attributes(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { a [label=A, shape=diamond]; a [shape=box] }")
    assert page.node_labels() == ["a"]


def test_dot_chain_label_and_unterminated_input(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { a -> b [label=x] -> c }")
    assert page.edge_labels() == ["x"]
    assert len(page.edge_curves()) == 2
    (tmp_path / "b").mkdir()
    _, page = page_of(tmp_path / "b", "g.dot", "digraph { a ->")
    assert page.node_labels() == ["a"] and page.edge_curves() == []


@pytest.mark.parametrize("text", ["", "   \n\t", "nothing to draw", "---\ntitle: x\n---\nflowchart LR\nA-->B"])
def test_texts_without_a_graph_give_an_empty_page(tmp_path, text):
    _, page = page_of(tmp_path, "g.dot", text)
    assert (page.width, page.height) == (300, 126)
    assert page.paths == [] and page.texts == []


def test_mermaid_flowchart_shapes_and_labels(tmp_path):
    text = "graph TD\nA[Start] --> B{Ok?}\nB -->|yes| C([Done])\nB -- no --> D[(Store)]\n"
    _, page = page_of(tmp_path, "f.mmd", text)
    assert page.node_labels() == ["Start", "Ok?", "Done", "Store"]
    assert page.edge_labels() == ["yes", "no"]
    outlines = page.outlines()
    assert " Q " not in outlines[0] and outlines[0].count(" L ") == 3  # rectangle
    assert " Q " in outlines[2]  # rounded
    assert " C " in outlines[3] and outlines[3].count(" C ") == 4  # cylinder caps


@pytest.mark.parametrize("line,edges,labels", [
    # The leftmost operator wins: "o--" inside a name is not an operator.
    ("Lo-->Hi", 1, ["Hi", "Lo"]),
    ("A --o B", 1, ["A", "B"]),
    ("A o--o B", 1, ["A", "o B"]),
    ("A <--> B", 2, ["A", "B"]),
    ("Animal <|-- Duck", 2, ["Animal", "Duck"]),
    ("A ---> B", 1, ["A", "B"]),
    ("A ===> B", 1, ["A", "B"]),
    ("A -..-> B", 1, ["A", "B"]),
    ("A --> B --> C", 2, ["A", "B", "C"]),
    ("[*] --> Idle", 1, ["Idle", ""]),  # a start: a filled dot without a label
    ("-- x --> B", 0, ["B"]),
    ("A --x B", 0, ["A --x B"]),
])
def test_mermaid_operators(tmp_path, line, edges, labels):
    _, page = page_of(tmp_path, "f.mmd", "flowchart LR\n" + line + "\n")
    assert len(page.edge_curves()) == edges
    assert page.node_labels() == labels


def test_mermaid_first_definition_wins_and_nodes_sort(tmp_path):
    _, page = page_of(tmp_path, "f.mmd", "graph LR\nb --> a\nb[Later]\nsubgraph One\nc\nend\n%% note\n")
    assert page.node_labels() == ["a", "b", "c"]


def test_sequence_diagram_geometry(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", "sequenceDiagram\nA->>B: hello\n")
    assert page.format == "sequence_diagram"
    assert (page.width, page.height) == (360, 280)
    d = page.d()
    assert "M 100.0,92.0 L 100.0,188.0" in d  # lifeline of A
    assert "M 100.0,140.0 L 258.0,140.0" in d
    assert "M 258.0,140.0 L 252.0,136.5 L 252.0,143.5 Z" in d
    label = [t for t in page.texts if text_of(t) == "hello"][0]
    assert (label.get("x"), label.get("y")) == ("180", "134")


def test_sequence_aliases_actors_replies_and_numbering(tmp_path):
    text = ("sequenceDiagram\nactor U as User\nparticipant A as Alice\nU->>A: login\nA-->>U: ok\n"
            "A->>A: think\nNote right of A: x\nautonumber\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    values = page.text_values()
    assert values.count("User") == 2 and values.count("Alice") == 2
    assert "1: login" in values and "2: ok" in values and "3: think" in values
    dashed = [p for p in page.paths if p.get("stroke-dasharray") == "4 3"]
    assert len(dashed) == 1
    # A message to itself loops 36 to the right of its lifeline and back to 2 beside it.
    loops = [d for d in page.d() if " h 36.0 v 22.0 " in d]
    assert len(loops) == 1


def test_empty_sequence_has_minimum_size(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", "sequenceDiagram\n")
    assert (page.width, page.height) == (360, 280)


@pytest.mark.parametrize("data,message", [
    (b"abcde\xffxyz", "diagram file is not valid UTF-8: 1 byte at offset 5 forms no character"),
    (b"digraph { a -> \xe2\x82", "diagram file is not valid UTF-8: the text ends inside a character begun at offset 15"),
])
def test_utf8_errors(tmp_path, data, message):
    assert message in error_of(tmp_path, "g.dot", data)


def test_input_cap(tmp_path):
    text = "digraph { a -> b }"
    assert "maximum is 17 bytes" in error_of(tmp_path, "g.dot", text, max_input_bytes=17)
    (tmp_path / "ok").mkdir()
    _, page = page_of(tmp_path / "ok", "g.dot", text, max_input_bytes=18)
    assert page.node_labels() == ["a", "b"]


@pytest.mark.parametrize("name,text,message", [
    pytest.param("g.dot", "digraph {" + ";".join(f"n{i}" for i in range(200001)) + "}",
                 "diagram input exceeds maximum nodes (200000)", marks=pytest.mark.lq_slow),
    ("f.mmd", "graph LR\n" + "\n".join(f"n{i}" for i in range(200001)),
     "diagram input exceeds maximum nodes (200000)"),
    ("g.dot", "digraph {" + "{" * 600 + "}",
     "diagram input exceeds maximum nesting depth (512)"),
    pytest.param("g.dot", "digraph { {" + " ".join(f"a{i}" for i in range(1200)) + "} -> {"
                 + " ".join(f"b{i}" for i in range(1200)) + "} }",
                 "diagram input exceeds maximum edges (1000000)", marks=pytest.mark.lq_slow),
], ids=["dot-nodes", "mermaid-nodes", "dot-nesting", "dot-edges"])
def test_caps(tmp_path, name, text, message):
    error = error_of(tmp_path, name, text)
    assert message in error
    assert error.startswith("safety limit exceeded")


@pytest.mark.parametrize("text", [
    "digraph { a -> b -> c; c -> a }",  # a back edge over two layers
    "digraph { a -> b; a -> c; b -> c }",  # an edge inside one layer
    "digraph { a -> b; b -> b }",  # a self-loop
    "digraph { r -> a; r -> x1; x1 -> x2; x2 -> b; a -> b }",  # a forward edge over a layer
    "digraph {" + " ".join(f"n{i} -> n{i + 1};" for i in range(12)) + " n12 -> n0 }",  # down the margin
])
def test_routed_edges_stay_out_of_boxes(tmp_path, text):
    import re
    _, page = page_of(tmp_path, "g.dot", text)
    boxes = []
    for d in page.outlines():
        values = [float(v) for v in re.findall(r"-?\d+\.\d+", d)]
        boxes.append((min(values[0::2]), min(values[1::2]), max(values[0::2]), max(values[1::2])))
    for d in page.edge_curves():
        # Every point of the path data (end points and control points alike) stays out of
        # the boxes' insides, apart from the first and last points on the ends' borders.
        values = [float(v) for v in re.findall(r"-?\d+\.\d+", d)]
        points = list(zip(values[0::2], values[1::2]))
        for x, y in points:
            assert not any(b[0] + 1 < x < b[2] - 1 and b[1] + 1 < y < b[3] - 1 for b in boxes), (d, x, y)


def test_dot_declaring_latin1_is_decoded(tmp_path):
    _, page = page_of(tmp_path, "g.gv", b'graph G {\n graph [charset=latin1]\n "Fran\xe7ois" -- b\n}\n')
    assert page.node_labels() == ["Fran\u00e7ois", "b"]
    # Without the declaration the same bytes are refused.
    (tmp_path / "plain").mkdir()
    message = error_of(tmp_path / "plain", "g.gv", b'graph G {\n "Fran\xe7ois" -- b\n}\n')
    assert "diagram file is not valid UTF-8: 1 byte at offset 16 forms no character" in message


@pytest.mark.parametrize("name,text", [
    ("f.mmd", "graph LR\n" + "=" * 300000 + "\n"),  # one long run that is no operator
    ("g.dot", "digraph { a [label=<" + "&" * 300000 + ">] }"),
    ("g.dot", "digraph { a [shape=record, label=\"" + "<" * 300000 + "\"] }"),
    ("g.dot", "digraph {" + "{" * 500 + "a -> b " + "} -> c " * 500 + "}"),
], ids=["equals-run", "entity-run", "record-angles", "nested-operands"])
def test_crafted_texts_read_in_one_pass(tmp_path, name, text):
    # Each of these once made a reader scan ahead from every position; they must convert.
    _, page = page_of(tmp_path, name, text)
    assert page.node_labels()
