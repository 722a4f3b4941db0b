"""D2 and PlantUML files end to end: nodes, labels, shapes and edges of the texts built
here, the sound handling of D2 styles and undirected links, PlantUML's choice between class
and sequence diagrams, and each format's empty-input and UTF-8 errors."""

import pytest

from graph_helpers import error_of, page_of


def test_d2_nodes_labels_shapes_and_chain(tmp_path):
    text = ("# comment\ntitle: Plan\nx: Ex\ny.shape: CIRCLE\nz: {shape: diamond; label: \"Zed\"}\n"
            "a -> b -> c: first\n\"with space\" <- x\np <-> q: both\n")
    report, page = page_of(tmp_path, "d.d2", text)
    assert report["source_format"] == "d2"
    assert page.format == "diagram"
    # Creation order, labels from the declarations; the title draws nothing.
    assert page.node_labels() == ["Ex", "y", "Zed", "a", "b", "c", "with space", "p", "q"]
    assert page.edge_labels() == ["first", "both"]
    assert len(page.edge_curves()) == 5
    assert len(page.arrowheads()) == 5
    outlines = page.outlines()
    assert outlines[1].count(" C ") == 4  # circle, from an upper-case shape name
    assert outlines[2].count(" L ") == 3 and " Q " not in outlines[2]  # diamond


def test_d2_undirected_link_has_no_arrowhead(tmp_path):
    _, page = page_of(tmp_path, "d.d2", "a -- b\nb -> c\n")
    assert len(page.edge_curves()) == 2
    assert len(page.arrowheads()) == 1


def test_d2_styles_are_not_nodes(tmp_path):
    text = ("a: {\n  style: {\n    fill: red\n    stroke-width: 2\n  }\n  shape: cylinder\n  label: Store\n}\n"
            "a.style.fill: blue\nstyle.stroke: green\nb.style: {\n  opacity: 0.5\n}\nb -> a\n")
    _, page = page_of(tmp_path, "d.d2", text)
    assert page.node_labels() == ["Store", "b"]
    assert page.outlines()[0].count(" C ") == 4  # the container's cylinder


def test_d2_skipped_blocks_and_containers(tmp_path):
    text = ("vars: {\n  d2-config: {\n    x: 1\n  }\n}\nouter: Outer {\n  inner\n  m -> n\n}\n"
            "classes: {\n  k: {\n    shape: circle\n  }\n}\nlabel: ignored\nshape: circle\n} // not a close\n")
    _, page = page_of(tmp_path, "d.d2", text)
    assert page.node_labels() == ["Outer", "m", "n"]


@pytest.mark.parametrize("text", ["", "lonely\n", "# only a comment\n", "vars: {\n  a: b\n}\n"])
def test_d2_without_nodes_fails(tmp_path, text):
    assert "invalid input: no nodes or connections found in D2 file" in error_of(tmp_path, "d.d2", text)


def test_d2_utf8_error(tmp_path):
    message = error_of(tmp_path, "d.d2", b"a -> \xc3")
    assert "D2 file is not valid UTF-8: the text ends inside a character begun at offset 5" in message


def test_plantuml_class_diagram(tmp_path):
    text = ("@startuml\nclass Foo extends Bar implements Baz, Qux {\n  +int x\n}\n"
            "class Foo2 as F\nFoo2 --> X : uses\nA <|-- B\n(Login) --> (Logout)\n"
            'Class01 "1" *-- "0..*" Class02 : contains\n\' A --> Z\n@enduml\n')
    report, page = page_of(tmp_path, "c.puml", text)
    assert report["source_format"] == "plantuml"
    assert page.format == "diagram"
    assert page.node_labels() == ["Foo", "Bar", "Baz", "Qux", "Foo2", "X", "B", "A", "Login", "Logout",
                                  "Class01", "Class02"]
    assert page.edge_labels() == ["uses", "contains"]
    assert len(page.edge_curves()) == 7
    outlines = page.outlines()
    assert " Q " not in outlines[0]  # class: rectangle
    assert outlines[2].count(" C ") == 4  # implemented: circle
    assert " Q " in outlines[5]  # relation endpoint: rounded


@pytest.mark.parametrize("text,kind", [
    ("Alice -> Bob : hello\n", "sequence_diagram"),
    ("Alice -> Bob\n", "diagram"),
    ("Alice -> Bob : hello\nclass X\n", "diagram"),
    ("participant Bob\n", "sequence_diagram"),
    ("[*] --> Active : start\n", "diagram"),
])
def test_plantuml_kind(tmp_path, text, kind):
    _, page = page_of(tmp_path, "p.puml", text)
    assert page.format == kind


def test_plantuml_sequence_diagram(tmp_path):
    text = ("@startuml\nautonumber\nBob <-- Alice : ok\nparticipant \"Long Name\" as L\nactor User\n"
            "L -> B : x\nalt good\nUser -> L\nelse\nend\nnote over L : hi\n@enduml\n")
    _, page = page_of(tmp_path, "s.puml", text)
    assert page.format == "sequence_diagram"
    values = page.text_values()
    # Declarations stand before implicit participants; each figure is drawn twice.
    labels = [v for v in values if not v[:1].isdigit()]
    assert labels == ["Long Name"] * 2 + ["User"] * 2 + ["Alice"] * 2 + ["Bob"] * 2 + ["B"] * 2
    assert [v for v in values if v[:1].isdigit()] == ["1: ok", "2: x", "3: "]
    # The actor is a stick figure: a head and a body per band.
    assert sum(1 for d in page.d() if "a 6.5 6.5 0 1 0 13 0" in d) == 2


@pytest.mark.parametrize("text,message", [
    ("", "no graph nodes or edges found in PlantUML"),
    ("enum Color\n", "no graph nodes or edges found in PlantUML"),
    ("@startuml\n@enduml\n", "no graph nodes or edges found in PlantUML"),
    ("participant \"\"\nA -> : x\n", "no sequence elements found in PlantUML"),
])
def test_plantuml_empty_diagrams(tmp_path, text, message):
    assert "invalid input: " + message in error_of(tmp_path, "p.puml", text)


def test_plantuml_utf8_error(tmp_path):
    message = error_of(tmp_path, "p.puml", b"A -> B\n\xff")
    assert "plantuml file is not valid UTF-8: 1 byte at offset 7 forms no character" in message
