"""SPDX: the JSON and tag-value forms, their rows, counts, cuts and refusals."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def doc(**members):
    base = {"spdxVersion": "SPDX-2.3", "SPDXID": "SPDXRef-DOCUMENT", "name": "demo"}
    base.update(members)
    return json.dumps(base)


def test_json_rows_and_counts(convert):
    c = convert(doc(packages=["x", {"SPDXID": "SPDXRef-p", "name": "pkg", "versionInfo": "1.0",
                                    "licenseConcluded": "MIT", "checksums": [{"checksumValue": "abc123"}]}],
                    files=[{"SPDXID": "SPDXRef-f"}], relationships=[{}, {}], annotations=[{}],
                    externalDocumentRefs=[{}]), "bom.spdx.json")
    assert c.report["source_format"] == "spdx"
    t = c.texts()
    assert t[:9] == ["SPDX document", "Name: demo", "SPDX version: SPDX-2.3", "Packages: 2", "Files: 1",
                     "Relationships: 2", "Annotations: 1", "Snippets: 0", "External documents: 1"]
    assert same_cells(cells_after(t, "Version"), ["package", "SPDXRef-p", "pkg", "1.0",
                                                  "file", "SPDXRef-f", "(unnamed file)", DASH])
    assert "abc123" not in c.joined() and "MIT" not in c.joined()
    assert len(c.warnings) == 2 and c.warnings[1].startswith("SPDX package/file identities")


def test_json_without_elements_has_the_placeholder_row(convert):
    t = convert(doc(packages={}), "x.spdx.json").texts()
    assert "Packages: 0" in t
    assert same_cells(cells_after(t, "Version"), ["(no package/file elements)", DASH, DASH, DASH])


TAG_VALUE = """SPDXVersion: SPDX-2.2
DataLicense: CC0-1.0
SPDXID: SPDXRef-DOCUMENT
DocumentName: tv
# a comment
PackageName: lib:core
PackageVersion: 2.1
Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-1
FileName: ./src/a.c
SPDXID: SPDXRef-2
PackageVersion: 9
packagename: ignored
Annotator: Person: x
Annotation: y
ExternalRef: a
ExternalDocumentRef: b
SnippetSPDXID: s
"""


def test_tag_value(convert):
    c = convert(TAG_VALUE.replace("\n", "\r\n"), "doc.spdx")
    t = c.texts()
    assert t[:8] == ["SPDX document", "Name: tv", "SPDX version: SPDX-2.2", "Packages/files: 2", "Relationships: 1",
                     "Annotations: 2", "Snippets: 1", "External documents: 2"]
    # The document's own SPDXID came first and names the first element.
    assert same_cells(cells_after(t, "Version"), ["package", "SPDXRef-DOCUMENT", "lib:core", "2.1",
                                                  "file", "SPDXRef-2", "./src/a.c", DASH])
    assert c.warnings[1].startswith("SPDX tag:value package/file identities")


@pytest.mark.parametrize("data, message", [
    ("", "invalid input: SPDX tag:value requires SPDXVersion"),
    ("  \n", "invalid input: SPDX tag:value requires SPDXVersion"),
    ("\ufeff" + doc(), "invalid input: SPDX tag:value requires SPDXVersion"),
    ("\ufeffSPDXVersion: SPDX-2.3\nPackageName: a\n", "invalid input: SPDX tag:value requires SPDXVersion"),
    ("SPDXVersion: SPDX-3.0\n", "unsupported input: SPDX version SPDX-3.0 is unsupported; SPDX-2.x tag:value is "
                                "required"),
    (doc(spdxVersion="SPDX-2"), "unsupported input: SPDX version SPDX-2 is unsupported; SPDX-2.x JSON is required"),
    (doc(spdxVersion=2), "invalid input: SPDX requires spdxVersion"),
    ("[]", "invalid input: SPDX tag:value requires SPDXVersion"),
    ("{]", "invalid input: invalid SPDX JSON: "),
    ('{"a": "' + "x" * 524289 + '"}', "safety limit exceeded: SPDX JSON string exceeds 524288 bytes"),
    ("[" * 101 + "]" * 101, "invalid input: SPDX tag:value requires SPDXVersion"),
    ("{" + '"a":' * 0 + "[" * 101, "safety limit exceeded: SPDX JSON nesting exceeds 100 levels"),
    (b"SPDXVersion: SPDX-2.3\n\xff\n", "invalid input: SPDX tag:value must be UTF-8: "),
    ("SPDXVersion: SPDX-2.3\n" + "\n" * 500000, "safety limit exceeded: SPDX tag:value exceeds 500000 lines"),
    ("SPDXVersion: SPDX-2.3\nX: " + "a" * 1048576 + "\n", "safety limit exceeded: SPDX tag:value line 2 exceeds "
                                                          "1048576 bytes"),
])
def test_refusals(fails, data, message):
    assert fails(data, "d.spdx").startswith(message)


def test_long_tag_value_is_cut(convert):
    c = convert("SPDXVersion: SPDX-2.3\nPackageName: " + "\u00e9" * 300000 + "\n", "d.spdx")
    assert c.report["page_count"] >= 1


def test_exactly_500000_lines_pass(convert):
    assert convert("SPDXVersion: SPDX-2.3\n" + "\n" * 499999, "d.spdx").report["page_count"] == 1


def test_json_member_name_is_not_length_checked(convert):
    assert convert(doc(**{"k" * 600000: 1}), "x.spdx.json").report["page_count"] == 1
