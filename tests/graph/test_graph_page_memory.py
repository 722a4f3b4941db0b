"""Big diagrams of one page (Mermaid, DOT, PlantUML, D2, GraphML), each converted in a process of
its own: the page is written as it is drawn, so the conversion's peak over the import stays
within twice the page's bytes and 16 MiB (the node records of a diagram held whole took four
to eight times the page)."""

import shutil

import pytest

from conversion_alone import SANITIZED, convert_alone

MIB = 1 << 20

# name, text, and the words the page must show as text elements, with how many times.
CASES = [
    ("mermaid sequence", "talk.mmd", "sequenceDiagram\n" + "A->>B: m\n" * 60_000, b">m</tspan>", 60_000),
    ("dot star", "star.dot", "digraph G {\n" + "".join(f"a -> n{i};\n" for i in range(30_000)) + "}\n",
     b">n29999</tspan>", 1),
    ("mermaid flowchart", "flow.mmd", "flowchart TD\n" + "".join(f"  A --> N{i}\n" for i in range(20_000)),
     b">N19999</tspan>", 1),
    ("plantuml sequence", "talk.puml", "@startuml\n" + "A -> B: m\n" * 50_000 + "@enduml\n", b">m</tspan>", 50_000),
    ("d2 star", "star.d2", "".join(f"a -> n{i}\n" for i in range(30_000)), b">n29999</tspan>", 1),
    ("graphml star", "star.graphml",
     '<?xml version="1.0"?><graphml xmlns="http://graphml.graphdrawing.org/xmlns"><graph edgedefault="directed">'
     '<node id="a"/>' + "".join(f'<node id="n{i}"/><edge source="a" target="n{i}"/>' for i in range(30_000))
     + "</graph></graphml>", b">node</tspan>", 30_001),
]


@pytest.mark.parametrize("kind,name,text,word,count", CASES, ids=[c[0] for c in CASES])
def test_a_big_diagram_peaks_within_twice_its_page(tmp_path, kind, name, text, word, count):
    result = convert_alone(tmp_path, name, text)
    assert result.get("error") is None, result.get("error")
    assert result["pages"] == 1 and result["warnings"] == []
    page = (result["out"] / "page-0001.svg").read_bytes()
    shutil.rmtree(result["out"])
    assert page.startswith(b"<?xml") and page.endswith(b"</svg>\n")
    assert page.count(word) == count
    assert len(page) > 20 * MIB
    if not SANITIZED:
        assert result["peak_over_import_mib"] <= 2 * len(page) / MIB + 16, (kind, len(page) / MIB)
