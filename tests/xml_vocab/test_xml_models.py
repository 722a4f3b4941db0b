"""SED-ML, CellML, SBGN-ML and NeuroML summaries: count rows, root and namespace tests."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
SEDML = "http://sed-ml.org/sed-ml/level1/version3"
CELLML = "http://www.cellml.org/cellml/2.0#"
SBGN = "http://sbgn.org/libsbgn/0.2"
NEUROML = "http://www.neuroml.org/schema/neuroml2"


def test_sedml_counts(convert):
    c = convert(f'<sedML xmlns="{SEDML}" level="1" version="3"><listOfModels><model source="secret.xml">'
                '<listOfChanges><changeAttribute/><addXML/></listOfChanges></model></listOfModels>'
                '<listOfSimulations><uniformTimeCourse><algorithm kisaoID="KISAO:1"/></uniformTimeCourse>'
                '<steadyState/></listOfSimulations><listOfTasks><task/><repeatedTask><listOfRanges><vectorRange/>'
                '</listOfRanges></repeatedTask></listOfTasks><listOfDataGenerators><dataGenerator><listOfVariables>'
                '<variable/></listOfVariables></dataGenerator></listOfDataGenerators><listOfOutputs><plot2D/>'
                '<report/></listOfOutputs></sedML>', "e.sedml")
    assert c.report["source_format"] == "sedml"
    assert c.rows("Detail", 3) == [["Experiment", "level=1 version=3", "models=1 simulations=2"],
                                   ["Tasks", "1", "repeatedTasks=1 changes=2 ranges=1"],
                                   ["Analysis", "1", "dataDescriptions=0 variables=1 parameters=0"],
                                   ["Outputs", "0", "plots=1 reports=1 algorithms=1"]]
    assert "secret.xml" not in c.joined() and "KISAO" not in c.joined()
    bare = convert(f'<SEDML xmlns="{SEDML}" level=""/>', "e.sedml")
    assert bare.rows("Detail", 3)[0][1] == f"level={DASH} version={DASH}"


def test_cellml_counts(convert):
    c = convert(f'<model xmlns="{CELLML}" name="SecretModel"><import><component/></import><units><unit/></units>'
                '<component><variable initial_value="4242.5"/><variable/><math><apply/></math><reset/></component>'
                '<connection><map_variables/></connection><encapsulation/>'
                '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></model>', "m.cellml")
    assert c.report["source_format"] == "cellml"
    assert c.rows("Detail", 3) == [["Model", "1", "components=2 variables=2"],
                                   ["Units", "2", "connections=1 mappings=1"],
                                   ["Imports", "1", "encapsulation=1 resets=1"],
                                   ["Equations", "1", "annotations=1 MathML omitted"]]
    assert "SecretModel" not in c.joined() and "4242.5" not in c.joined()


@pytest.mark.parametrize("doc, rows", [
    (f'<map xmlns="{SBGN}" language="process description"><glyph><label text="Secret protein"/><bbox/><state/>'
     '<clone/></glyph><glyph><port/><port/><bbox/></glyph><arc/><arc/></map>',
     [["Map", "2", "language=process description arcs=2"], ["Geometry", "2", "labels=1 ports=2 callouts=0"],
      ["Glyph state", "1", "cloneMarkers=1 terminals=0 submaps=0"]]),
    (f'<map xmlns="{SBGN}"/>', [["Map", "0", f"language={DASH} arcs=0"], ["Geometry", "0", "labels=0 ports=0 callouts=0"],
                                ["Glyph state", "0", "cloneMarkers=0 terminals=0 submaps=0"]]),
])
def test_sbgnml_map(convert, doc, rows):
    c = convert(doc, "m.sbgn")
    assert c.report["source_format"] == "sbgnml"
    assert c.rows("Detail", 3) == rows
    assert "Secret" not in c.joined()


def test_neuroml_counts(convert):
    c = convert(f'<neuroml xmlns="{NEUROML}" id="secret"><include href="other.nml"/><ionChannel/>'
                '<expTwoSynapse/><iafCell/><cell><morphology><segment/><segment/><segmentGroup/></morphology>'
                '<biophysicalProperties><channelDensity/></biophysicalProperties></cell><network>'
                '<population/><projection><connectionWD/><connection/></projection><inputList><input/></inputList>'
                '</network></neuroml>', "n.nml")
    assert c.report["source_format"] == "neuroml"
    assert c.rows("Detail", 3) == [["Cells", "2", "morphologies=1 segments=2 segmentGroups=1"],
                                   ["Networks", "1", "populations=1 projections=1 connections=2"],
                                   ["Synapses", "1", "inputs=2 channels=2"],
                                   ["Imports", "1", "external model paths omitted"]]
    assert "other.nml" not in c.joined() and "secret" not in c.joined()


@pytest.mark.parametrize("doc, name, message", [
    (f'<sedML xmlns="http://example.org/"/>', "e.sedml", "invalid input: SED-ML root uses an unsupported namespace"),
    (f'<sedMLx xmlns="{SEDML}"/>', "e.sedml", "invalid input: SED-ML root must be <sedML>"),
    ('<model/>', "m.cellml", "invalid input: CellML root uses an unsupported namespace"),
    (f'<models xmlns="{CELLML}"/>', "m.cellml", "invalid input: CellML root must be <model>"),
    (f'<sbgn xmlns="{SBGN}"><map/></sbgn>', "m.sbgn", "invalid input: SBGN-ML root must be <map>"),
    ('<map xmlns="http://example.org/"/>', "m.sbgn", "invalid input: SBGN-ML root uses an unsupported namespace"),
    ('<neuroml xmlns="http://www.neuroml.org/schema/neuroml2/"/>', "n.nml",
     "invalid input: NeuroML root uses an unsupported namespace"),
    ('<neuroml xmlns="http://www.NeuroML.org/schema/neuroml2"/>', "n.nml",
     "invalid input: NeuroML root uses an unsupported namespace"),
    (f'<Lems xmlns="{NEUROML}"/>', "n.nml", "invalid input: NeuroML root must be <neuroml>"),
])
def test_model_root_errors(fails, doc, name, message):
    assert fails(doc, name) == message
