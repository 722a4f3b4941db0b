"""PlantUML texts as the libraries write them: arrows with direction and style hints join
the participants they name, library files of procedures and sprites and diagrams that draw
only through included macros are refused by name, and C4 and other class-style texts are
not taken for sequence diagrams."""

import pytest

from graph_helpers import error_of, page_of


def test_class_style_arrow_hints_are_not_names(tmp_path):
    text = ("@startuml\nA -l-> B\nA -left-> C\nA -[hidden]right-> H\nA -[#red]-> D\nA .up.> E\n"
            "A -[#blue,dashed]down-> F : uses\nA -up-|> G\n@enduml\n")
    _, page = page_of(tmp_path, "c.puml", text)
    assert page.format == "diagram"
    # The hidden link is layout only: its far end is never drawn.
    assert page.node_labels() == ["A", "B", "C", "D", "E", "F", "G"]
    assert page.edge_labels() == ["uses"]
    assert len(page.edge_curves()) == 6


def test_sequence_style_hints_are_not_names(tmp_path):
    text = "@startuml\nAlice -[#red]> Bob : hi\nBob -[#0000FF]-> Alice : ok\n@enduml\n"
    _, page = page_of(tmp_path, "s.puml", text)
    assert page.format == "sequence_diagram"
    names = [v for v in page.text_values() if v not in ("hi", "ok")]
    assert sorted(set(names)) == ["Alice", "Bob"]


@pytest.mark.parametrize("text,message", [
    # A library file: procedures and sprites to be included, no @startuml.
    ("' icons\nsprite $Db [8x8/16z] ABCDEF\nsprite $Big [16x16/16z] {\nQWER\nTYUI\n}\n"
     "!procedure Db($id, $name=\"\")\n  rectangle \"$name\" as $id\n  $id --> X\n!endprocedure\n",
     "invalid input: PlantUML file holds only procedure or sprite definitions and no diagram"),
    ("!define ICON(x) x\n!function $f($a)\n!return $a\n!endfunction\n",
     "invalid input: PlantUML file holds only procedure or sprite definitions and no diagram"),
    # A diagram whose every element is a macro of an included file.
    ("@startuml\n!include lib/bootstrap.puml\ninclude('model/Element/Person')\n"
     "Saga(\"S\") [\n  Welcome\n  --description--\n  1. sends\n]\n@enduml\n",
     "unsupported input: PlantUML diagram draws only through included macros, which are not expanded"),
])
def test_texts_that_draw_nothing_are_refused_by_name(tmp_path, text, message):
    assert error_of(tmp_path, "lib.puml", text) == message


def test_a_procedure_body_draws_nothing_beside_a_diagram(tmp_path):
    text = ("@startuml\n!procedure Box($id)\n  rectangle $id\n  $id --> Hidden\n!endprocedure\n"
            "sprite $S [4x4/16] {\n0000\n}\nA --> B\n@enduml\n")
    _, page = page_of(tmp_path, "d.puml", text)
    assert page.node_labels() == ["A", "B"]


@pytest.mark.parametrize("text", [
    # C4: elements from included macros, relations written as messages would be.
    ("@startuml\n!include C4_Context.puml\nPerson(pbc, \"Customer\")\nSystem(ibs, \"Banking\")\n"
     "pbc --> ibs : Views balance\nibs -> pbc : Sends e-mail\n@enduml\n"),
    # Direction words are laid out links, which sequence diagrams have not.
    "@startuml\nweb -down-> api : calls\napi -right-> db : reads\n@enduml\n",
    # Declarations only class-style diagrams have.
    "@startuml\nnode Server\nAlice -> Server : hello\n@enduml\n",
    "@startuml\ncomponent Web\nWeb -> Api : calls\n@enduml\n",
])
def test_non_sequence_texts_are_not_sequence_diagrams(tmp_path, text):
    _, page = page_of(tmp_path, "c4.puml", text)
    assert page.format == "diagram"
    assert not any("-" in label.strip("-") and ">" in label for label in page.node_labels())


@pytest.mark.parametrize("text", [
    "@startuml\nA " + "-[" * 200000 + "]-> B\nC -[ -[ -> D\n@enduml\n",  # styles opened again and again
    "@startuml\nA " + "-l" * 200000 + "-> B\n@enduml\n",
    "@startuml\nA " + "-[" * 200000 + "-> B\n@enduml\n",  # styles that never close
])
def test_crafted_hints_read_in_one_pass(tmp_path, text):
    _, page = page_of(tmp_path, "x.puml", text)
    assert page.node_labels()


@pytest.mark.parametrize("body, nodes, edges", [
    # C4: the label arguments of element and relation macros, never their ids or raw text.
    ('Person(pbc, "Personal Banking Customer")\nContainer(wa, "Web Application", "Java")\n'
     'Rel(pbc, wa, "Views account balances")\nLay_R(pbc, wa)\n',
     ["Personal Banking Customer", "Web Application - Java"], ["Views account balances"]),
    ('System(a, "Alpha")\nSystem_Ext(b, "Beta, external")\nRel_Back(a, b, "calls")\nBiRel(a, b)\n',
     ["Alpha", "Beta, external"], ["calls"]),
    # Event storming elements are macros of the same shape.
    ('DomainEvent(placed, "Order placed")\nPolicy(ship, "Ship when paid")\nRel(placed, ship, "triggers")\n',
     ["Order placed", "Ship when paid"], ["triggers"]),
])
def test_c4_and_event_storming_macros_give_labelled_nodes_and_links(tmp_path, body, nodes, edges):
    text = "@startuml\n!include <C4/C4_Container>\n" + body + "@enduml\n"
    _, page = page_of(tmp_path, "c4.puml", text)
    assert sorted(page.node_labels()) == sorted(nodes)
    assert page.edge_labels() == edges
    assert not any("(" in t and ")" in t for t in page.text_values())


def test_macros_of_an_unknown_library_beside_known_ones_are_omitted_with_a_warning(tmp_path):
    text = ("@startuml\n!include lib/bootstrap.puml\ninclude('model/Element/Person')\nPerson(\"a\", \"Alice\")\n"
            "Saga(\"S\") [\n  Welcome\n  --description--\n  1. sends\n]\n@enduml\n")
    report, page = page_of(tmp_path, "lib.puml", text)
    assert page.node_labels() == ["Alice"]
    assert report["pages"][0]["warnings"] == [
        "1 PlantUML macro call(s) of an unknown library were not expanded and were omitted"]


@pytest.mark.parametrize("text", [
    # Quoted ids are ids, with the library included or not; a C4Relationship call on a link
    # is its label.
    'Person("pbc", "Personal Banking Customer", "A customer")\nContainer("wa", "Web Application", "Delivers", '
    '"Java")\npbc --> wa : C4Relationship("Visits using", "HTTPS")\n',
    '!include <C4/C4_Container>\nPerson("pbc", "Personal Banking Customer", "A customer")\n'
    'Container("wa", "Web Application", "Delivers", "Java")\nRel("pbc", "wa", "Visits using", "HTTPS")\n',
])
def test_c4_quoted_ids_and_relationship_labels(tmp_path, text):
    report, page = page_of(tmp_path, "c4.puml", "@startuml\n" + text + "@enduml\n")
    assert page.node_labels() == ["Personal Banking Customer - A customer", "Web Application - Delivers"]
    assert page.edge_labels() == ["Visits using"]
    assert report["pages"][0]["warnings"] == []
