"""BCFZIP, AASX and OMEX package readers: what they count, which members they open, their path
checks and budgets."""

import json
import zipfile

import pytest
from xml_vocab_helpers import convert, fails, package  # noqa: F401 (fixtures)

REL = "http://schemas.openxmlformats.org/package/2006/relationships"
AAS = "http://www.admin-shell.io/aasx/relationships"


def summary(c):
    """The summary rows; the narrow kind column may wrap a kind mid-word, so its spaces go."""
    rows = c.rows("Detail", 3)
    for row in rows:
        row[0] = row[0].replace(" ", "")
    return rows


# ---- BCFZIP --------------------------------------------------------------------------------

def markup(title, topic_attrs='TopicType="Issue" TopicStatus="Open" Priority="High"', extra=""):
    return (f'<Markup><Topic Guid="t" {topic_attrs}><Title>{title}</Title><DocumentReference/></Topic>'
            f'<Comment Guid="c1"><Comment>text</Comment></Comment><Comment Guid="c2"/>'
            f'<Viewpoints Guid="v"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>{extra}</Markup>')


def test_bcfzip_topics_and_counts(convert):
    c = convert(package([
        ("bcf.version", '<Version VersionId="2.1"/>'),
        ("project.bcfp", "<ProjectExtension><Project><Name>Tower</Name></Project></ProjectExtension>"),
        ("a1/markup.bcf", markup("Crack")), ("a1/viewpoint.bcfv", b"\xff not xml"), ("a1/snapshot.png", b"\x89PNG"),
        ("B2/MARKUP.BCF", markup("Leak", topic_attrs="", extra="<Component/>")), ("B2/SNAPSHOT.JPEG", b"jpg"),
        ("sub/bcf.version", "ignored")]), "issues.bcfzip")
    assert c.report["source_format"] == "bcfzip"
    assert summary(c) == [
        ["Topic", "Crack", "type=Issue status=Open priority=High"],
        ["Topic", "Leak", "type=- status=- priority=-"],
        ["Package", "BCFZIP", 'version=<Version VersionId="2.1"/> project=Tower'],
        ["Topics", "2", "comments=4 viewpoints=2"],
        ["References", "2", "components=1 snapshots=2"]]
    shown = " ".join(c.texts())
    assert "Snapshots skipped: 2" in shown and "Components: 1" in shown
    assert c.warnings[0].startswith("BCF version/project/topic status")


@pytest.mark.parametrize("members, message", [
    ([("x/bcf.version", "2.1"), ("a/markup.bcf", markup("t"))],
     "invalid input: BCFZIP is missing the root bcf.version entry"),
    ([("bcf.version", "2.1"), ("a/markup.bcf", "<Markup/>")], "invalid input: BCFZIP contains no markup topics"),
    ([("bcf.version", "2.1"), ("a/Markup.bcf", "<Other><Topic/></Other>")],
     "invalid input: BCF markup a/Markup.bcf must have a Markup root"),
    ([("bcf.version", "2.1"), ("a/markup.bcf", "<Markup><Topic></Markup>")],
     "invalid input: BCF markup a/markup.bcf is invalid: XML error: mismatched end tag: expected </Topic>, found "
     "</Markup> at line 1 column 16"),
])
def test_bcfzip_errors(fails, members, message):
    assert fails(package(members), "p.bcfzip") == message


def test_bcfzip_bad_project_is_ignored(convert):
    c = convert(package([("bcf.version", "3.0"), ("project.bcfp", "<Project><Name>x"),
                         ("t/markup.bcf", markup("T"))]), "p.bcfzip")
    assert summary(c)[1] == ["Package", "BCFZIP", "version=3.0 project=-"]


def test_bcfzip_entry_budget_before_inflating(fails):
    # A markup that inflates to 17,000,000 bytes is refused by its declared size.
    big = b"<Markup>" + b" " * 17000000 + b"</Markup>"
    assert fails(package([("bcf.version", "2.1"), ("t/markup.bcf", big)]), "p.bcfzip") == \
        "safety limit exceeded: BCF entry t/markup.bcf exceeds 16777216 bytes"


# ---- AASX ----------------------------------------------------------------------------------

def rels(*items):
    body = "".join(f'<Relationship Id="r{i}" Type="{t}" Target="{target}"/>' for i, (t, target) in enumerate(items))
    return f'<Relationships xmlns="{REL}">{body}</Relationships>'


ROOT_RELS = rels((f"{AAS}/aasx-origin", "/aasx/aasx-origin"),
                 ("http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail", "/t.png"))


def aasx(origin_rels, *members):
    return package([("_rels/.rels", ROOT_RELS), ("aasx/aasx-origin", "Intentionally empty."),
                    ("aasx/_rels/aasx-origin.rels", origin_rels), *members])


def test_aasx_json_environment(convert):
    env = {"assetAdministrationShells": [{"idShort": "Shell"}, {}],
           "submodels": [{"idShort": "S1", "submodelElements": [{"idShort": "E1", "file": {}}, {}, {"blob": 1}]}],
           "conceptDescriptions": [], "nested": {"submodels": [1, 2, 3], "idShort": 7}}
    c = convert(aasx(rels((f"{AAS}/aas-spec", "data/env.json"), (f"{AAS}/aas-spec", "/aasx/data/env.json"),
                          (f"{AAS}/aas-suppl", "../manual.pdf")),
                     ("aasx/data/env.json", "  \n" + json.dumps(env)), ("manual.pdf", b"%PDF secret")), "a.aasx")
    assert c.report["source_format"] == "aasx"
    assert summary(c) == [
        ["idShort", "Shell", "identifier/value payload omitted"],
        ["idShort", "S1", "identifier/value payload omitted"],
        ["idShort", "E1", "identifier/value payload omitted"],
        ["Package", "AASX", "spec_parts=1 supplementary=1 thumbnails=1"],
        ["AAS", "2", "submodels=1 concepts=0"],
        ["Elements", "3", "files=1 blobs=1"]]
    assert "JSON parts: 1" in " ".join(c.texts())


def test_aasx_xml_environment_and_fallback_scan(convert):
    xml = ('<environment><assetAdministrationShells><assetAdministrationShell/></assetAdministrationShells>'
           '<submodels><submodel><submodelElements><submodelElement><file/></submodelElement>'
           '</submodelElements></submodel></submodels></environment>')
    c = convert(aasx(rels(), ("x.aas.xml", xml), ("y.AAS.JSON", "{}")), "a.aasx")
    assert summary(c) == [["Package", "AASX", "spec_parts=1 supplementary=0 thumbnails=1"],
                          ["AAS", "1", "submodels=1 concepts=0"], ["Elements", "1", "files=1 blobs=0"]]
    assert "XML parts: 1" in " ".join(c.texts())


@pytest.mark.parametrize("target, message", [
    ("../../env.xml", "invalid input: AASX relationship escapes package root"),
    ("./", "invalid input: empty AASX relationship target"),
    ("/", "invalid input: empty AASX relationship target"),
    ("data\\env.xml", "invalid input: unsafe AASX relationship target"),
    ("../env.xml", "invalid input: AASX is missing package part env.xml: specified file not found in archive"),
])
def test_aasx_targets_stay_inside_the_package(fails, target, message):
    assert fails(aasx(rels((f"{AAS}/aas-spec", target))), "a.aasx") == message


def test_aasx_package_errors(fails):
    no_origin_rels = package([("_rels/.rels", rels((f"{AAS}/aasx-origin", ""))), ("x.aas.xml", "<e/>")])
    assert fails(no_origin_rels, "a.aasx") == "invalid input: AASX root has no aasx-origin relationship"
    missing = package([("_rels/.rels", ROOT_RELS)])
    assert fails(missing, "a.aasx") == ("invalid input: AASX is missing package part aasx/_rels/aasx-origin.rels: "
                                        "specified file not found in archive")
    assert fails(aasx(rels()), "a.aasx") == "invalid input: AASX contains no aas-spec XML or JSON part"
    assert fails(aasx(rels(), ("e.aas.json", "{\"a\": [1,}")), "a.aasx").startswith(
        "invalid input: invalid AASX JSON specification: ")
    deep = "[" * 101 + "]" * 101
    assert fails(aasx(rels(), ("e.aas.json", '{"a": ' + deep + "}")), "a.aasx") == \
        "safety limit exceeded: AASX JSON nesting exceeds 100"


# ---- OMEX ----------------------------------------------------------------------------------

MANIFEST = '''<omexManifest xmlns="http://identifiers.org/combine.specifications/omex-manifest">
  <content location="." format="http://identifiers.org/combine.specifications/omex"/>
  <content location="./model.xml" format="http://identifiers.org/combine.specifications/sbml.level-3" master="true"/>
  <content location="./sim.sedml" format="http://identifiers.org/combine.specifications/sed-ml+sbml"/>
  <content location="./cell.cellml" format="http://identifiers.org/combine.specifications/cellml"/>
  <content location="./metadata.rdf" format="http://identifiers.org/combine.specifications/omex-metadata"/>
  <content location="HTTPS://models.example/x" format="application/xml"/>
  <group><content location="a.txt" format="text/plain"/></group>
</omexManifest>'''


def test_omex_counts_only_the_manifest(convert):
    c = convert(package([("models/", b""), ("model.xml", "<sbml>secret</sbml>"), ("sim.sedml", "x"),
                         ("meta.JSONLD", "{}"), ("data.json", "[]"), ("manifest.xml", MANIFEST)]), "a.omex")
    assert c.report["source_format"] == "omex"
    assert summary(c) == [["Archive", "6", "manifest=1 xml=2 json=2"],
                          ["Content", "7", "models=2 SED-ML=1 metadata=1"],
                          ["Modelformats", "SBML=1 CellML=1", "external references=1 targets unopened"]]
    assert "secret" not in " ".join(c.texts())


@pytest.mark.parametrize("name", ["../model.xml", "a/../b.xml", "/abs.xml", "\\x.xml"])
def test_omex_member_paths_must_stay_inside(fails, name):
    assert fails(package([("manifest.xml", MANIFEST), (name, "x")]), "a.omex") == \
        "invalid input: OMEX entry path escapes package root: " + name


def test_omex_manifest_choice_and_errors(convert, fails):
    both = package([("manifest.xml", "<bad/>"), ("a\\..\\b.xml", ""), ("META-INF/MANIFEST.XML", MANIFEST)])
    assert summary(convert(both, "a.omex"))[0] == ["Archive", "3", "manifest=2 xml=3 json=0"]
    assert fails(package([("sub/manifest.xml", MANIFEST)]), "a.omex") == \
        "invalid input: OMEX archive has no manifest.xml"
    assert fails(package([("manifest.xml", "<manifest/>")]), "a.omex") == \
        "invalid input: OMEX manifest root must be <omexManifest>"
    assert fails(b"PK\x05\x06" + b"\0" * 18, "a.omex") == "invalid input: OMEX archive has no manifest.xml"
