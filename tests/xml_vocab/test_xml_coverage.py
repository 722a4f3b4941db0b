"""JaCoCo and Cobertura coverage reports: package rows, totals, the DOCTYPE both write and the
real line counts of Cobertura packages."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
JACOCO_DOCTYPE = '<!DOCTYPE report PUBLIC "-//JACOCO//DTD Report 1.1//EN" "report.dtd">'
JACOCO = ('<report name="demo"><sessioninfo id="host-secret" start="1" dump="2"/><group name="g">'
          '<package name="org/x"><class name="org/x/A" sourcefilename="A.java"><method name="m">'
          '<counter type="LINE" missed="99" covered="99"/></method></class>'
          '<counter type="LINE" missed="10" covered="30"/><counter type="BRANCH" missed="2" covered="6"/>'
          '<counter type="METHOD" missed="1" covered="4"/><counter type="CLASS" missed="0" covered="1"/>'
          '</package></group><package name="org/y"><counter type="line" missed="+5" covered="x"/></package>'
          '</report>')


def rows(c):
    return c.rows("Line%", 6)


def paragraph(c):
    return [t for t in c.texts() if ": " in t]


def test_jacoco_counters(convert):
    c = convert('<?xml version="1.0"?>' + JACOCO, "jacoco.xml")
    assert c.report["source_format"] == "coverage"
    assert rows(c) == [["org/x", "1", "30/10", "6/2", "4/1", "75.0%"], ["org/y", "0", "0/5", "0/0", "0/0", "0.0%"]]
    assert paragraph(c) == ["Name: demo", "Packages: 2", "Classes: 1", "Lines covered/missed: 30/15",
                            "Branches covered/missed: 6/2", "Methods covered/missed: 4/1", "Line coverage: 66.7%"]
    assert "host-secret" not in c.joined() and "A.java" not in c.joined()


def test_jacoco_doctype_is_passed_over_never_fetched(convert, tmp_path):
    # The DTD named by the declaration does not exist; nothing is fetched, the rows are those
    # of the same report without the declaration.
    plain = convert('<?xml version="1.0"?>' + JACOCO, "jacoco.xml")
    declared = convert('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' + JACOCO_DOCTYPE + JACOCO,
                       "jacoco.xml")
    assert declared.report["source_format"] == "coverage"
    assert rows(declared) == rows(plain)
    assert paragraph(declared) == paragraph(plain)


@pytest.mark.parametrize("doc", [
    '<!DOCTYPE report [<!ENTITY x SYSTEM "boom.ent">]><report><package name="&x;"/></report>',
    '<!DOCTYPE report SYSTEM "report.dtd" [<!ENTITY x SYSTEM "file:///etc/passwd">]><report><package/></report>',
])
def test_external_entities_are_refused(fails, doc):
    assert fails(doc, "jacoco.xml") == "invalid input: coverage document type declarations are not supported"


def test_undeclared_entity_still_fails(fails):
    assert "coverage" in fails(JACOCO_DOCTYPE + '<report><package name="&x;"/></report>', "jacoco.xml")


COBERTURA_DOCTYPE = "<!DOCTYPE coverage SYSTEM 'http://cobertura.sourceforge.net/xml/coverage-04.dtd'>"


def cobertura(packages, doctype=""):
    return (f'<?xml version="1.0"?>{doctype}<coverage line-rate="0.5" branch-rate="0" version="6.5">'
            f'<sources><source>/home/secret/src</source></sources><packages>{packages}</packages></coverage>')


LINES = ('<package name="pkg" line-rate="0.8333" branch-rate="0.5"><classes><class name="a.py" filename="a.py">'
         '<methods><method name="f"><lines><line number="1" hits="1"/></lines></method></methods><lines>'
         '<line number="1" hits="1"/><line number="2" hits="0"/><line number="3" hits="4" branch="true" '
         'condition-coverage="50% (1/2)"/></lines></class><class name="b.py"><lines><line number="1" hits="0" '
         'branch="true" condition-coverage="0% (0/2)"/></lines></class></classes></package>')


def test_cobertura_counts_lines_not_rates(convert):
    c = convert(cobertura(LINES), "coverage.xml")
    assert c.report["source_format"] == "coverage"
    # Real lines: a.py 2 of 3, b.py 0 of 1 (the method's line repeats the class's and is not
    # counted again); branches 1 of 4 from condition-coverage.
    assert rows(c) == [["pkg", "2", "2/2", "1/3", "0/0", "50.0%"]]
    assert paragraph(c)[0] == f"Name: {DASH}"
    assert "/home/secret" not in c.joined()


def test_cobertura_system_doctype_same_rows(convert):
    assert rows(convert(cobertura(LINES, COBERTURA_DOCTYPE), "coverage.xml")) == \
        rows(convert(cobertura(LINES), "coverage.xml"))


def test_empty_lines_list_is_a_real_zero(convert):
    # coverage.py gives an empty module line-rate 1 and an empty lines list: 0 lines, not 1000.
    c = convert(cobertura('<package name="e" line-rate="1"><classes><class name="i.py"><methods/><lines/>'
                          '</class></classes></package>'), "coverage.xml")
    assert rows(c) == [["e", "1", "0/0", "0/0", "0/0", DASH]]


@pytest.mark.parametrize("attrs, cells", [
    ('line-rate="0.5" branch-rate="1"', ["500/500", "1000/0", "0/0", "50.0%"]),
    ('line-rate="0.8333"', ["833/167", "0/0", "0/0", "83.3%"]),
    ('line-rate="1.5"', ["1500/0", "0/0", "0/0", "100.0%"]),
    ('line-rate="-1" branch-rate="inf"', ["0/0", "0/0", "0/0", DASH]),
    ('line-rate="abc"', ["0/0", "0/0", "0/0", DASH]),
    ('', ["0/0", "0/0", "0/0", DASH]),
])
def test_rate_only_packages(convert, attrs, cells):
    c = convert(cobertura(f'<package name="p" {attrs}><classes><class name="c"/></classes></package>'),
                "coverage.xml")
    assert rows(c) == [["p", "1"] + cells]


@pytest.mark.parametrize("doc, message", [
    ('<coverage><packages/></coverage>', "invalid input: coverage XML contains no package elements"),
    ('<Report><package/></Report>', "invalid input: coverage XML root must be report (JaCoCo) or coverage (Cobertura)"),
])
def test_errors(fails, doc, message):
    assert fails(doc, "coverage.xml") == message


def test_package_limit(convert, fails):
    body = "<package/>" * 100000
    assert fails(f"<report>{body}<package/></report>", "jacoco.xml") == \
        "safety limit exceeded: coverage packages exceed 100000"
