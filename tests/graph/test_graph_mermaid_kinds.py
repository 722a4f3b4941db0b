"""Mermaid texts as users write them: kinds that nothing here draws are refused by name
instead of being drawn as boxes of raw source lines, class members stay inside their class
box, mindmap icons are no nodes, and a colon inside a node's text does not split the node."""

import re

import pytest

from graph_helpers import SVG, error_of, page_of, text_of


@pytest.mark.parametrize("text,kind", [
    ("journey\n  title Day\n  section Go\n    Walk: 5: Me\n", "journey"),
    ("C4Context\n  Person(a, \"A\")\n", "C4Context"),
    ("sankey-beta\nA,B,10\n", "sankey-beta"),
    ("xychart-beta\n  bar [1, 2]\n", "xychart-beta"),
    ("timeline\n  2002 : LinkedIn\n", "timeline"),
    ("quadrantChart\n  x-axis Low --> High\n", "quadrantChart"),
    ("requirementDiagram\n  requirement r {\n  id: 1\n  }\n", "requirementDiagram"),
    ("block-beta\n  a b c\n", "block-beta"),
    ("architecture-beta\n  service db(database)[DB]\n", "architecture-beta"),
    ("kanban\n  Todo\n    [Write]\n", "kanban"),
    ("packet\n  0-15: \"Port\"\n", "packet"),
    ("radar-beta\n  axis a, b\n", "radar-beta"),
    ("treemap-beta\n  \"Root\"\n", "treemap-beta"),
    # The kind is read after front matter and comments too.
    ("---\ntitle: Plan\n---\n%% a comment\njourney\n  title Day\n", "journey"),
])
def test_undrawn_kinds_fail_naming_the_kind(tmp_path, text, kind):
    message = error_of(tmp_path, "d.mmd", text)
    assert message == f"unsupported input: Mermaid {kind} diagrams are not supported"


def test_kind_words_route_to_mermaid_without_a_mermaid_file_name(tmp_path):
    # The text alone routes "pie", "gantt" and "gitGraph" to the Mermaid reader, which draws them.
    (tmp_path / "gantt").mkdir()
    _, page = page_of(tmp_path / "gantt", "plan", "gantt\n  Task :a, 2024-01-01, 1d\n")
    assert [p.get("aria-label") for p in page.paths if p.get("data-content-kind") == "gantt-task"] == ["Task"]
    # A word that merely begins like a kind keyword is no kind: "pieces" is read as before.
    (tmp_path / "pieces").mkdir()
    _, page = page_of(tmp_path / "pieces", "d.mmd", "pieces\nA --> B\n")
    assert page.node_labels() == ["A", "B", "pieces"]


@pytest.mark.parametrize("text, title, labels, shares", [
    ('pie title Pets\n  "Dogs" : 386\n  "Cats" : 85\n  "Rats" : 15\n', "Pets", ["Dogs", "Cats", "Rats"],
     ["79.4%", "17.5%"]),
    # showData puts the values in the legend; front matter and comments come first.
    ('---\nconfig: {}\n---\n%% pets\npie showData\n  title Key elements\n  "Calcium" : 42.96\n'
     '  "Potassium" : 50.05\n  "Other" : 0\n', "Key elements",
     ["Calcium [42.96]", "Potassium [50.05]", "Other [0]"], ["46.2%", "53.8%"]),
    # One slice is the whole pie; a value that is not a number is passed over.
    ('pie\n  "All" : 3\n  "Bad" : many\n', None, ["All"], ["100%"]),
])
def test_pie_slices_by_value_with_a_legend(tmp_path, text, title, labels, shares):
    _, page = page_of(tmp_path, "p.mmd", text)
    slices = [p for p in page.paths if p.get("data-content-kind") == "pie-slice"]
    assert [s.get("aria-label") for s in slices] == [label.split(" [")[0] for label in labels
                                                     if not label.endswith("[0]")]
    values = page.text_values()
    assert [v for v in values if v.endswith("%")] == shares
    assert [v for v in values if v in labels] == labels
    assert (title in values) if title else True


def test_class_members_go_inside_their_class(tmp_path):
    text = ("classDiagram\n  Animal <|-- Duck\n  Animal : +int age\n  Animal: +isMammal()\n"
            "  class Duck{\n    +String beakColor\n    +swim()\n  }\n  class Shape {\n  }\n"
            "  Customer \"1\" --> \"*\" Ticket : buys\n  classK ..> classL : Dependency\n"
            "  classI -- classJ\n  class List~int~\n")
    _, page = page_of(tmp_path, "c.mmd", text)
    labels = page.node_labels()
    # One box per class; no member is a node of its own.
    assert labels == ["Animal", "Customer", "Duck", "List<int>", "Shape", "Ticket", "classI", "classJ", "classK",
                      "classL"]
    # Each member is a line of its own inside its box: attributes first, then methods.
    assert member_lines(page) == ["+int age", "+isMammal()", "+String beakColor", "+swim()"]
    assert page.edge_labels() == ["buys", "Dependency"]
    # Inheritance is a hollow triangle at the parent; the plain link has no arrowhead.
    assert len([d for d in page.edge_curves() if " C " in d]) == 4
    assert len(page.arrowheads()) == 2
    assert len(hollow_marks(page)) == 1


def member_lines(page):
    return [text_of(t) for t in page.texts if any(s.get("font-size") == "12" for s in t.iter(SVG + "tspan"))]


def hollow_marks(page):
    return [p for p in page.paths if p.get("id") == "edge-mark"]


def class_box(page, name):
    """The outline and the rules of a class box, by its name."""
    index = page.node_labels().index(name)
    return page.outlines()[index]


def test_class_box_has_a_name_row_and_two_compartments(tmp_path):
    text = "classDiagram\n  class Animal {\n    +int age\n    +eat()\n  }\n  Animal <|-- Duck\n"
    _, page = page_of(tmp_path, "c.mmd", text)
    assert page.node_labels() == ["Animal", "Duck"]
    name = [t for t in page.texts if text_of(t) == "Animal"][0]
    assert name.find(SVG + "tspan").get("font-weight") == "700"
    assert member_lines(page) == ["+int age", "+eat()"]
    # The rules under the name and under the attributes run across the box, members between them.
    rules = [p.get("d") for p in page.paths if p.get("fill") == "none" and p.get("d").count(" L ") == 1
             and p.get("d").split(" L ")[0].split(",")[1] == p.get("d").split(" L ")[1].split(",")[1]]
    rule_ys = sorted({float(d.split(",")[1].split(" ")[0]) for d in rules})
    assert len(rule_ys) == 4  # two per class box
    ys = {text_of(t): float(t.get("y")) for t in page.texts}
    assert rule_ys[0] < ys["+int age"] < rule_ys[1] < ys["+eat()"]


@pytest.mark.parametrize("relation, tail, head, dashed", [
    # The mark of each side of the operator, at the class on that side.
    ("A <|-- B", "hollow-triangle", None, False),
    ("A --|> B", None, "hollow-triangle", False),
    ("A *-- B", "filled-diamond", None, False),
    ("A o-- B", "hollow-diamond", None, False),
    ("A --* B", None, "filled-diamond", False),
    ("A ..> B", None, "arrow", True),
    ("A ..|> B", None, "hollow-triangle", True),
    ("A --> B", None, "arrow", False),
    ("A <-- B", "arrow", None, False),
    ("A -- B", None, None, False),
    ("A .. B", None, None, True),
])
def test_class_relations_draw_their_ends(tmp_path, relation, tail, head, dashed):
    _, page = page_of(tmp_path, "c.mmd", f"classDiagram\n  {relation}\n")
    boxes = {label: box_of(d) for label, d in zip(page.node_labels(), page.outlines())}
    # A, written first, is drawn above B.
    assert boxes["A"][3] < boxes["B"][1]
    curves = [p for p in page.paths if p.get("fill") == "none" and p.get("d").count(" C ") >= 1]
    assert len(curves) == 1
    assert (curves[0].get("stroke-dasharray") is not None) == dashed
    marks = []
    for p in page.paths:
        d = p.get("d")
        points = len(d.split(" L "))
        if p.get("id") == "edge-mark":
            kind = "hollow-triangle" if points == 3 else "hollow-diamond"
        elif p.get("stroke") == "none" and p.get("fill") not in (None, "none"):
            kind = "arrow" if points == 3 else "filled-diamond"
        else:
            continue
        tip_y = min(box_of(d)[1], box_of(d)[3], key=lambda y: min(abs(y - boxes["A"][3]), abs(y - boxes["B"][1])))
        end = "tail" if abs(tip_y - boxes["A"][3]) < abs(tip_y - boxes["B"][1]) else "head"
        marks.append((end, kind))
    expected = ([("tail", tail)] if tail else []) + ([("head", head)] if head else [])
    assert sorted(marks) == sorted(expected)


def box_of(d):
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    xs, ys = values[0::2], values[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def test_mindmap_nests_by_indentation_and_icons_are_no_nodes(tmp_path):
    text = ("mindmap\n  root((Trip))\n    Budget\n      ::icon(fa fa-wallet)\n      Hotel\n"
            "    Packing\n      Hotel\n      :::urgent\n")
    _, page = page_of(tmp_path, "m.mmd", text)
    # Each line is its own node, so the two "Hotel" branches stay apart.
    assert page.node_labels() == ["Trip", "Budget", "Hotel", "Packing", "Hotel"]
    assert len(page.edge_curves()) == 4
    assert page.arrowheads() == []
    assert not any("icon" in label for label in page.text_values())


def test_sequence_diagram_behind_front_matter(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", "---\nconfig:\n  theme: dark\n---\nsequenceDiagram\nA->>B: hi\n")
    assert page.format == "sequence_diagram"
    assert "hi" in page.text_values()
    assert "theme: dark" not in page.text_values()


@pytest.mark.parametrize("text,labels,edge_labels", [
    # A colon inside a node's brackets belongs to the node's text.
    ("flowchart LR\n  A --> F[fa:fa-car Car]\n", ["A", "fa:fa-car Car"], []),
    ("flowchart LR\n  A -->|go| F(\"a:b\") --> G\n", ["A", "a:b", "G"], ["go"]),
    ("flowchart LR\n  A[x:y] --> B{k:v}\n", ["x:y", "k:v"], []),
    # A colon after the target still labels the edge; a ":::look" is no label and no name.
    ("stateDiagram-v2\n  s1 --> s2 : a:b\n", ["s1", "s2"], ["a:b"]),
    ("flowchart LR\n  A:::hot --> B:::cold\n", ["A", "B"], []),
])
def test_colon_inside_a_node_text_keeps_the_node(tmp_path, text, labels, edge_labels):
    _, page = page_of(tmp_path, "f.mmd", text)
    assert sorted(page.node_labels()) == sorted(labels)
    assert page.edge_labels() == edge_labels
    assert len(page.edge_curves()) == len(labels) - 1


def test_look_statements_of_a_flowchart_draw_nothing(tmp_path):
    text = ("flowchart TD\n  A --> B\n  style A fill:#f9f\n  classDef hot fill:#f00\n  class B hot\n"
            "  linkStyle 0 stroke:#f00\n  click A callback\n")
    _, page = page_of(tmp_path, "f.mmd", text)
    assert page.node_labels() == ["A", "B"]


@pytest.mark.parametrize("text,labels,notes", [
    ('classDiagram\n  class A\n  note for A "first line\n  second line()"\n  A --> B\n', ["A", "B"],
     [["first line", "second line()"]]),
    ("stateDiagram-v2\n  s1 --> s2\n  note right of s1 : one line\n  note left of s2\n"
     "    spans\n    lines\n  end note\n  s2 --> s3\n", ["s1", "s2", "s3"], [["one line"], ["spans", "lines"]]),
])
def test_notes_over_several_lines_are_note_boxes(tmp_path, text, labels, notes):
    _, page = page_of(tmp_path, "n.mmd", text)
    # The note's lines are no states or classes: they are drawn in a note box each.
    note_boxes = [p for p in page.paths if p.get("fill") == "#fef9c3"]
    assert len(note_boxes) == len(notes)
    assert [v for v in page.node_labels() if v not in sum(notes, [])] == labels
    assert sorted(v for v in page.node_labels() if v in sum(notes, [])) == sorted(sum(notes, []))


def test_state_declarations_and_composites_are_no_raw_lines(tmp_path):
    text = ("stateDiagram-v2\n  state check <<choice>>\n  state \"Waiting for input\" as Wait\n"
            "  [*] --> Wait\n  Wait --> check\n  check --> Active : ok\n  Wait : idles here\n"
            "  state Active {\n    [*] --> Playing\n    --\n    [*] --> Screen\n  }\n  Active --> [*]\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    labels = page.node_labels()
    # No "state ...", "{", "}" or "--" boxes, nor a box for the composite (its frame's label);
    # each region's start is its own, not the outer one, and an end is a node of its own:
    # three starts (filled dots, no label) and one end. A description is a line of its own
    # under the state's name.
    assert sorted(labels) == sorted(["Playing", "Screen", "Waiting for input", "idles here", "check",
                                     "", "", "", "\u25cf"])
    assert page.text_values().count("Active") == 1
    check = [t for t in page.texts if text_of(t) == "check"][0]
    x, y = float(check.get("x")), float(check.get("y"))
    around = [d for d in page.outlines() if box_of(d)[0] <= x <= box_of(d)[2] and box_of(d)[1] <= y <= box_of(d)[3]]
    assert around[0].count(" L ") == 3  # the choice is a diamond


def test_shape_data_gives_the_node_its_shape_and_label(tmp_path):
    _, page = page_of(tmp_path, "f.mmd", 'flowchart TD\n  A@{ shape: cyl, label: "DB, main" }\n  A --> B\n')
    assert page.node_labels() == ["DB, main", "B"]
    assert page.outlines()[0].count(" C ") >= 4  # the cylinder's caps


def test_state_start_and_end_are_separate_dots(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", "stateDiagram-v2\n  [*] --> A\n  A --> [*]\n")
    rings = [p for p in page.paths if p.get("stroke") == "#2563eb"]
    # A's box, the start's dot (filled dark), the end's outer and inner rings.
    assert len(rings) == 4
    assert "#1e293b" in [p.get("fill") for p in rings]
    assert len([p for p in page.paths if p.get("stroke") == "#4b5563" and p.get("fill") == "none"]) == 2


@pytest.mark.parametrize("head, wide", [("flowchart LR", True), ("flowchart TD", False), ("graph RL", True),
                                        ("flowchart BT", False)])
def test_flowchart_direction_and_subgraph_frames(tmp_path, head, wide):
    text = f"{head}\n  subgraph one[First]\n    A --> B\n  end\n  B --> C\n"
    _, page = page_of(tmp_path, "f.mmd", text)
    assert (page.width > page.height) == wide
    frames = page.frames()
    assert len(frames) == 1
    assert "First" in page.text_values()
    # The frame holds A and B, not C.
    fx0, fy0, fx1, fy1 = box_of(frames[0].get("d"))
    boxes = {label: box_of(d) for label, d in zip(page.node_labels(), page.outlines())}
    for label in ("A", "B"):
        x0, y0, x1, y1 = boxes[label]
        assert fx0 <= x0 and x1 <= fx1 and fy0 <= y0 and y1 <= fy1
    x0, y0, x1, y1 = boxes["C"]
    assert x1 <= fx0 or fx1 <= x0 or y1 <= fy0 or fy1 <= y0


@pytest.mark.parametrize("text, lines", [
    ("flowchart TD\n  A[one<br/>two] --> B\n", ["one", "two"]),
    ("flowchart TD\n  A[\"one<br>two<BR />three\"]\n", ["one", "two", "three"]),
    ("mindmap\n  root((a<br/>b))\n", ["a", "b"]),
])
def test_line_breaks_in_labels(tmp_path, text, lines):
    _, page = page_of(tmp_path, "f.mmd", text)
    labels = page.node_labels()
    assert labels[:len(lines)] == lines
    assert not any("<br" in label.lower() for label in page.text_values())
    ys = [float(t.get("y")) for t in page.texts if text_of(t) in lines]
    assert ys == sorted(ys) and len(set(ys)) == len(lines)


def test_sequence_activation_marks_are_no_participants(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", "sequenceDiagram\n  Alice->>+John: Hi\n  John-->>-Alice: Bye\n")
    names = [t for t in page.text_values() if t not in ("Hi", "Bye")]
    # Alice and John, each in the top and the bottom band; no "+John" or "-Alice".
    assert sorted(set(names)) == ["Alice", "John"]
    bars = [p for p in page.paths if p.get("fill") == "#e2e8f0"]
    assert len(bars) == 1
    x0, y0, x1, y1 = box_of(bars[0].get("d"))
    assert x1 - x0 == 10 and y1 > y0
    # The bar stands on John's lifeline, from Hi down to Bye.
    john = [float(t.get("x")) for t in page.texts if text_of(t) == "John"][0]
    assert x0 < john < x1


def test_composite_state_is_a_frame_around_its_inner_states(tmp_path):
    text = "stateDiagram-v2\n  [*] --> F\n  state F {\n    [*] --> P\n    P --> Q\n  }\n  F --> [*]\n"
    _, page = page_of(tmp_path, "s.mmd", text)
    frames = [f for f in page.frames() if f.get("id") != "cluster-divider"]
    assert len(frames) == 1
    fx0, fy0, fx1, fy1 = box_of(frames[0].get("d"))
    for label in ("P", "Q"):
        t = [e for e in page.texts if text_of(e) == label][0]
        assert fx0 < float(t.get("x")) < fx1 and fy0 < float(t.get("y")) < fy1
    # The state is drawn once, as its frame (its label), though the first transition named it
    # before its block: no box of its own.
    assert page.text_values().count("F") == 1
