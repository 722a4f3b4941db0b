"""S1000D data modules: identification lines and the content rows by depth."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
MODULE = ('<dmodule xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><identAndStatusSection><dmAddress>'
          '<dmIdent><dmCode modelIdentCode="S1000DBIKE" systemCode="DA0" infoCode="040"/><issueInfo '
          'issueNumber="001" inWork="00"> first </issueInfo></dmIdent><dmAddressItems><dmTitle><techName>Brake'
          '</techName><infoName>Description</infoName></dmTitle></dmAddressItems></dmAddress><dmStatus>'
          '<security securityClassification="01"/></dmStatus></identAndStatusSection><content><description>'
          '<levelledPara><title>Overview</title><para>The brake <emphasis>stops</emphasis> it.</para>'
          '<figure><graphic/></figure></levelledPara><note><notePara>Check</notePara></note></description>'
          '<procedure><proceduralStep><para>Loosen</para></proceduralStep></procedure></content></dmodule>')


def test_identification_and_rows(convert):
    c = convert(MODULE, "DMC-BIKE.s1000d")
    assert c.report["source_format"] == "s1000d"
    lines = [t for t in c.texts() if ": " in t]
    assert lines[:4] == ["DMC: modelIdentCode=S1000DBIKE systemCode=DA0 infoCode=040", "Title: Brake Description",
                         "Issue: first", "Security classification: 01"]
    assert lines[4:] == ["Paragraphs: 3", "Steps: 1", "Notes: 1", "Figures/graphics: 2", "Tables: 0"]
    rows = c.rows("Detail", 4)
    assert [r[:2] for r in rows] == [["description", "1"], ["title", "2"], ["para", "2"], ["note", "2"],
                                     ["step", "1"], ["para", "2"]]
    # The element's own text comes first, then its children's.
    assert rows[2][2:] == ["The brake it. stops", "text"]
    assert rows[4][3] == "procedure"


def test_title_only_and_errors(convert, fails):
    c = convert('<dmodule><dmTitle><techName>T</techName></dmTitle><content/></dmodule>', "DMC-X.s1000d")
    assert [t for t in c.texts() if t.startswith(("DMC", "Issue", "Security"))] == \
        [f"DMC: {DASH}", f"Issue: {DASH}", f"Security classification: {DASH}"]
    assert fails('<dmodule><content/></dmodule>', "DMC-X.s1000d") == \
        "invalid input: S1000D data module contains no renderable content"
    assert fails('<pm><content/></pm>', "DMC-X.s1000d") == "invalid input: S1000D XML root must be <dmodule>"
