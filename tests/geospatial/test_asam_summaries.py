"""OpenCRG and OpenSCENARIO summaries: the section table and counts of a CRG header with
clear-text and binary payloads, and the scenario structure table with its warnings."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from map_helpers import SVG, error_of

from lanternquill import _native

CRG_OMIT = ("OpenCRG road-surface samples and binary payloads are omitted; `$ROAD_CRG_FILE` references are never "
            "followed and no tire/vehicle/surface evaluation runs")
CRG_BINARY = "binary-looking bytes were detected outside the clear-text header and were not decoded"
SC_INERT = ("OpenSCENARIO CatalogLocations, CatalogReference paths, RoadNetwork LogicFile/SceneGraphFile, controllers, "
            "trajectories, parameter values, triggers, expressions and entity attributes remain inert; no external "
            "file or simulator is opened")
SC_BOUNDED = ("Only bounded XML structure and selected names/counts are displayed; maneuvers, actions, dynamics and "
              "conditions are never evaluated")


def convert(tmp_path, name, data):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out)))
    roots = [ET.fromstring((out / p["svg"]).read_text(encoding="utf-8")) for p in report["pages"]]
    texts = ["".join(t.itertext()).strip() for root in roots for t in root.iter(SVG + "text")]
    return report, roots, texts


def test_crg_sections_and_counts(tmp_path):
    text = "$CT\nexample\n$ROAD_CRG\nkey = 0\n$\n$$$$$$$$\n1.0 2.0\n"
    report, [root], texts = convert(tmp_path, "road.crg", text)
    assert report["source_format"] == "opencrg" and report["warnings"] == [CRG_OMIT]
    assert root.find(SVG + "title").text == "ASAM OpenCRG"
    for line in ["Sections: 2", "Lines: 7", "Unsectioned road-data lines: 1", "Binary bytes detected: no"]:
        assert line in texts
    assert texts[-6:] == ["CT", "1", "header section", "ROAD_CRG", "1", "header section"]


def test_crg_binary_payload_is_summarised_by_size(tmp_path):
    # A 1.5 MB binary payload with no line feed: summarised, never split into "lines".
    header = b"$CT\nCRG with binary road data\n$ROAD_CRG\nREFLINE_START_U = 0.0\n$KD_Definition\n#:KRBI\n" \
             b"D:reference line u,m\nD:long section 1,m\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n"
    payload = bytes(range(256)) * 6000
    report, [root], texts = convert(tmp_path, "bin.crg", header + payload)
    assert report["warnings"] == [CRG_OMIT, CRG_BINARY]
    for line in ["Sections: 3", "Lines: 9", "Binary bytes detected: yes", f"Binary payload bytes: {len(payload)}"]:
        assert line in texts
    assert "KD_Definition" in texts


def test_crg_clear_text_edge_cases(tmp_path):
    text = "$$NAME extra words\n\n   $\ndata\x00line\n$" + "A" * 300 + "\n"
    report, _, texts = convert(tmp_path, "e.crg", text)
    assert CRG_BINARY in report["warnings"]
    assert "NAME" in texts and "Lines: 5" in texts and "Unsectioned road-data lines: 1" in texts
    assert any(t.startswith("A" * 20) for t in texts)
    assert not any(t.startswith("A" * 257) for t in texts)


def test_crg_text_line_limit_still_holds(tmp_path):
    # Clear text after the header, one line past the limit.
    data = b"$CT\n$$$$\n" + b"x" * 1048577 + b"\n"
    assert "OpenCRG line exceeds 1048576 bytes" in error_of(tmp_path, "bad.crg", data)


def test_crg_without_sections_fails(tmp_path):
    # Detected by its extension; the content has no `$` line.
    assert "OpenCRG contains no clear-text header sections" in error_of(tmp_path, "bad.crg", "1.0 2.0\n3.0 4.0\n")


SCENARIO = """<?xml version="1.0" encoding="UTF-8"?>
<OpenSCENARIO>
  <FileHeader revMajor="1" revMinor="2" date="2024-01-01T00:00:00" description="cut-in" author="x"/>
  <ParameterDeclarations><ParameterDeclaration name="EgoSpeed" parameterType="double" value="30"/></ParameterDeclarations>
  <CatalogLocations><VehicleCatalog><Directory path="../catalogs"/></VehicleCatalog></CatalogLocations>
  <RoadNetwork><LogicFile filepath="crossing.xodr"/></RoadNetwork>
  <Entities>
    <ScenarioObject name="Ego"><CatalogReference catalogName="VehicleCatalog" entryName="car"/></ScenarioObject>
    <ScenarioObject name="Target"><Vehicle name="v" vehicleCategory="car"/></ScenarioObject>
    <ScenarioObject/>
  </Entities>
  <Storyboard>
    <Init><Actions/></Init>
    <Story name="S"><Act name="A"><ManeuverGroup name="G" maximumExecutionCount="1">
      <Maneuver name="CutIn"><Event name="E" priority="override"><Action name="Go"/></Event></Maneuver>
    </ManeuverGroup></Act></Story>
  </Storyboard>
</OpenSCENARIO>
"""


def test_scenario_structure(tmp_path):
    report, [root], texts = convert(tmp_path, "cut_in.xosc", SCENARIO)
    assert report["source_format"] == "openscenario"
    assert report["warnings"] == [SC_INERT, SC_BOUNDED]
    assert root.find(SVG + "title").text == "ASAM OpenSCENARIO XML"
    for line in ["Entities: 3", "Stories: 1", "Acts: 1", "Maneuvers: 1", "Events: 1", "Actions: 1",
                 "Catalog references: 1", "Parameters: 1", "RoadNetwork: present"]:
        assert line in texts
    table = texts[texts.index("Detail") + 1:]
    rows = [table[i:i + 4] for i in range(0, len(table), 4)]
    assert [r[:2] for r in rows] == [
        ["FileHeader", "rev 1.2"], ["Parameter", "EgoSpeed"], ["Entity", "Ego"], ["Catalog", "VehicleCatalog"],
        ["Entity", "Target"], ["Entity", "(unnamed)"], ["Story", "S"], ["Act", "A"], ["Maneuver", "CutIn"],
        ["Event", "E"], ["Action", "Go"]]


def test_scenario_warnings_and_header(tmp_path):
    text = "<OpenSCENARIO><FileHeader revMajor='1'/><Entities><MyAction/><Actions/></Entities></OpenSCENARIO>"
    report, _, texts = convert(tmp_path, "h.xosc", text)
    assert report["warnings"][:2] == ["OpenSCENARIO RoadNetwork is missing",
                                      "OpenSCENARIO Storyboard contains no Story elements"]
    assert "rev 1.\u2014" in texts and "Actions: 0" in texts


@pytest.mark.parametrize("text, message", [
    ("<OpenSCENARIO/>", "OpenSCENARIO contains no recognized scenario structure"),
    ("<OpenDRIVE/>", "OpenSCENARIO XML root must be OpenSCENARIO"),
])
def test_scenario_refusals(tmp_path, text, message):
    assert message in error_of(tmp_path, "bad.xosc", text)
