"""MathML formulas: the linear formula of each presentation form, the summary, rows, notices
and the refused inputs."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NS = "http://www.w3.org/1998/Math/MathML"
NOTICE = ("MathML presentation markup is rendered as a bounded inert formula summary; annotations and external "
          "resources are not evaluated")
WARNINGS = [
    "MathML presentation tokens and common fraction/script/root/fence/table structures are shown; annotation, "
    "annotation-xml, mglyph/image, URL, semantic metadata and arbitrary extension payloads are omitted",
    "MathML XML traversal and rows are bounded; DTD/entities, scripts, URL dereferencing, external "
    "styles/resources, content evaluation and symbolic algebra never run"]


def math(body, root="math", ns=NS):
    xmlns = f' xmlns="{ns}"' if ns is not None else ""
    return f"<{root}{xmlns}>{body}</{root}>"


def formula(convert, body):
    rows = convert(math(body), "f.mml").rows("Detail", 3)
    assert rows[0][0] == "Formula" and rows[0][2] == "presentation tree"
    return rows[0][1]


def test_single_identifier(convert):
    c = convert(math("<mi>x</mi>"), "x.mml")
    assert c.report["source_format"] == "mathml"
    assert c.rows("Detail", 3) == [["Formula", "x", "presentation tree"]]
    texts = c.texts()
    assert texts[0] == "MathML formula"
    assert texts[1:5] == ["Tokens: 1", "Annotations skipped: 0", "Structures: 0", "Formula: x"]
    assert c.warnings == WARNINGS
    for page in c.report["pages"]:
        assert page["warnings"] == WARNINGS


@pytest.mark.parametrize("body, expected", [
    ("<mfrac><mi>a</mi><mi>b</mi></mfrac>", "(a)/(b)"),
    ("<mfrac><mi>a</mi></mfrac>", "a"),
    ("<mfrac><mi/><mi>a</mi><mn>2</mn><mn>3</mn></mfrac>", "(a)/(2)"),
    ("<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>", "x_(i)^(2)"),
    ("<msubsup><mi>x</mi><mi>i</mi></msubsup>", "x i"),
    ("<msub><mi>x</mi><mi>i</mi></msub>", "x_(i)"),
    ("<msup><mi>x</mi><mn>2</mn></msup>", "x^(2)"),
    ("<msup><mi>x</mi></msup>", "x"),
    ("<msqrt><mi>a</mi><mi>b</mi></msqrt>", "sqrt(a b)"),
    ("<msqrt/><mi>y</mi>", "sqrt() y"),
    ("<mroot><mi>x</mi><mn>3</mn></mroot>", "root(x, 3)"),
    ("<mfenced><mi>a</mi><mi>b</mi></mfenced>", "(a,b)"),
    ('<mfenced separators=";,"><mi>a</mi><mi>b</mi></mfenced>', "(a;,b)"),
    ('<mfenced open="" close=""><mi>a</mi><mi>b</mi></mfenced>', "a,b"),
    ('<mfenced open="[" close="]" separators=""><mi>a</mi><mi>b</mi></mfenced>', "[ab]"),
    ("<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr>"
     "<mtr><mtd><mi>c</mi></mtd><mtd><mi>d</mi></mtd></mtr></mtable>", "a | b; c | d"),
    ("<mtable><mtr><mtd><mi>a</mi></mtd><mtd/></mtr><mtr/><mi>skipped</mi></mtable>", "a | ;"),
    ("<semantics><annotation>x+1</annotation><mrow><mi>y</mi></mrow>"
     "<annotation-xml><mi>z</mi></annotation-xml></semantics>", "y"),
    ("<semantics><annotation>only</annotation></semantics><mi>q</mi>", "q"),
    ("<mi>see https://example.org/x</mi>", "[URL omitted]"),
    ("<mrow><mi>  a  </mi><mo>+</mo><mglyph/><mn> 1 </mn></mrow>", "a + 1"),
    # A token's own text comes first, then that of the elements inside it.
    ("<mtext>deep <mi>inner</mi> text</mtext>", "deep text inner"),
    ("<munderover><mo>\u2211</mo><mi>i</mi><mi>n</mi></munderover>", "\u2211 i n"),
])
def test_linear_forms(convert, body, expected):
    assert formula(convert, body) == expected


def test_long_token_is_cut_on_a_character_boundary(convert):
    # The cell wraps the unbroken text onto several lines; their joins are taken out.
    assert formula(convert, "<mi>" + "a" * 3000 + "</mi>").replace(" ", "") == "a" * 2048 + "\u2026"
    # A two-byte character straddles byte 2048: the cut falls before it.
    cut = formula(convert, "<mi>" + "a" * 2047 + "\u00e9" * 10 + "</mi>")
    assert cut.replace(" ", "") == "a" * 2047 + "\u2026"


def test_structure_rows_and_counts(convert):
    body = ("<mrow><mfrac><mi>a</mi><mi>b</mi></mfrac><munder><mi>x</mi><mo>_</mo></munder>"
            "<mfenced><mi>c</mi></mfenced><mfrac><mn>1</mn><mn>2</mn></mfrac></mrow>"
            "<semantics><mi>s</mi><annotation-xml><mi>t</mi><mn>9</mn></annotation-xml>"
            "<annotation>u</annotation></semantics>")
    c = convert(math(body), "s.mml")
    assert c.rows("Detail", 3) == [["Formula", "(a)/(b) x _ (c) (1)/(2) s", "presentation tree"],
                                   ["mfenced", "1", "element count"], ["mfrac", "2", "element count"],
                                   ["mrow", "1", "element count"], ["munder", "1", "element count"]]
    # Tokens inside annotation-xml are counted although the formula leaves them out.
    assert c.texts()[1:5] == ["Tokens: 10", "Annotations skipped: 2", "Structures: 5",
                              "Formula: (a)/(b) x _ (c) (1)/(2) s"]


def test_upper_case_root_and_page_stamp(convert):
    c = convert(math("<mi>x</mi>", root="MATH"), "u.mml")
    assert c.rows("Detail", 3)[0][1] == "x"
    assert c.report["source_format"] == "mathml"


def test_only_a_space_is_a_formula(convert):
    c = convert(math("<mspace/>"), "s.mml")
    assert c.texts()[1:5] == ["Tokens: 1", "Annotations skipped: 0", "Structures: 0", "Formula:"]
    assert NOTICE in c.joined()


def test_formula_of_many_separators_stays_bounded(convert):
    # A long separator repeated between many children: only the first 2048 bytes are shown.
    body = '<mfenced separators="' + "s" * 100000 + '">' + "<mi>a</mi>" * 20000 + "</mfenced>"
    c = convert(math(body), "b.mml")
    value = c.rows("Detail", 3)[0][1].replace(" ", "")
    assert value == "(a" + "s" * 2046 + "\u2026"
    assert len(c.joined()) < 200000


@pytest.mark.parametrize("doc, message", [
    (math("<mi>x</mi>", root="mathx"), "invalid input: MathML XML root must be <math>"),
    (math("<mi>x</mi>", ns=None), "invalid input: MathML namespace is missing or unsupported"),
    (math("<mi>x</mi>", ns="http://www.w3.org/1998/math/mathml"),
     "invalid input: MathML namespace is missing or unsupported"),
    (math("<mi/><mrow><mi>  </mi></mrow>"), "invalid input: MathML contains no presentation tokens"),
    (math("<annotation>a+b</annotation><annotation-xml><mi>z</mi></annotation-xml>"),
     "invalid input: MathML contains no presentation tokens"),
    (math("<mrow><mglyph/></mrow>"), "invalid input: MathML contains no presentation tokens"),
])
def test_refused_documents(fails, doc, message):
    assert fails(doc, "r.mml") == message


def test_detection_by_content(convert):
    assert convert(math("<mi>x</mi>"), "f.xml").report["source_format"] == "mathml"
    assert convert(math("<mi>x</mi>"), "f.mathml").report["source_format"] == "mathml"


def test_external_dtd_is_passed_over_never_fetched(convert, fails):
    # As formula editors write it: a prefixed root naming the MathML DTD by a public id.
    doc = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE math:math PUBLIC "-//W3C//DTD MathML 2.0//EN" '
           '"http://www.w3.org/Math/DTD/mathml2/mathml2.dtd"><math:math xmlns:math="http://www.w3.org/1998/Math/MathML">'
           '<math:semantics><math:mfrac><math:mi>a</math:mi><math:mn>2</math:mn></math:mfrac>'
           '<math:annotation math:encoding="StarMath 5.0">a over 2</math:annotation></math:semantics></math:math>')
    c = convert(doc, "f.mml")
    assert c.rows("Detail", 3) == [["Formula", "(a)/(2)", "presentation tree"], ["mfrac", "1", "element count"]]
    assert c.texts()[1:3] == ["Tokens: 2", "Annotations skipped: 1"]
    # An external entity in the internal subset stays refused, and an entity the external DTD
    # would declare is shown as written.
    assert fails(f'<!DOCTYPE math [<!ENTITY x SYSTEM "x.ent">]><math xmlns="{NS}"><mi>&x;</mi></math>', "s.mml") == \
        "invalid input: MathML document type declarations are not supported"
    shown = convert(f'<!DOCTYPE math SYSTEM "mathml2.dtd"><math xmlns="{NS}"><mi>&alpha;</mi></math>', "e.mml")
    assert shown.rows("Detail", 3)[0][1] == "&alpha;"
