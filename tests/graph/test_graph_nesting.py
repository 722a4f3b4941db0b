"""Nesting depth of the text diagram languages: Mermaid subgraphs and composite states, D2
containers and PlantUML packages, frames and class bodies nest at most 512 deep, like DOT
subgraphs; deeper texts fail with the family's LimitExceeded message instead of growing
without bound, and a text exactly at the bound still draws."""

import pytest

from graph_helpers import error_of, page_of


def mermaid_subgraphs(depth):
    return "flowchart TD\n" + "".join(f"subgraph S{i}\n" for i in range(depth)) + "  A --> B\n" + "end\n" * depth


def mermaid_states(depth):
    return ("stateDiagram-v2\n" + "".join(f"state C{i} {{\n" for i in range(depth)) + "  A --> B\n"
            + "}\n" * depth)


def d2_containers(depth):
    return "".join(f"c{i}: {{\n" for i in range(depth)) + "A -> B\n" + "}\n" * depth


def plantuml_packages(depth):
    kinds = ("package", "frame")
    return ("@startuml\n" + "".join(f"{kinds[i % 2]} P{i} {{\n" for i in range(depth)) + "class A\nA --> B\n"
            + "}\n" * depth + "@enduml\n")


LANGUAGES = [
    ("deep.mmd", mermaid_subgraphs, "diagram input"),
    ("deep-state.mmd", mermaid_states, "diagram input"),
    ("deep.d2", d2_containers, "D2 input"),
    ("deep.puml", plantuml_packages, "plantuml input"),
]
IDS = ["mermaid-subgraph", "mermaid-state", "d2-container", "plantuml-package"]


@pytest.mark.parametrize("name,build,label", LANGUAGES, ids=IDS)
@pytest.mark.parametrize("depth", [513, 100_000])
def test_deeper_than_the_bound_is_refused(tmp_path, name, build, label, depth):
    error = error_of(tmp_path, name, build(depth))
    assert error == f"safety limit exceeded: {label} exceeds maximum nesting depth (512)"
    assert not (tmp_path / "out").exists() or not any((tmp_path / "out").iterdir())


@pytest.mark.parametrize("name,build,label", LANGUAGES, ids=IDS)
def test_at_the_bound_still_draws(tmp_path, name, build, label):
    _, page = page_of(tmp_path, name, build(512))
    assert {"A", "B"} <= set(page.node_labels())


def test_closed_blocks_do_not_add_up(tmp_path):
    # 600 subgraphs one after another never nest deeper than one.
    text = "flowchart TD\n" + "subgraph S\nA --> B\nend\n" * 600
    _, page = page_of(tmp_path, "flat.mmd", text)
    assert page.node_labels() == ["A", "B"]
