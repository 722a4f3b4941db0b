"""UBL, XBRL, DMN and XMI readers: rows, paragraphs, warnings, roots and limits."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
UBL_INV = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
CBC = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"
CAC = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
XBRLI = "http://www.xbrl.org/2003/instance"
DMN13 = "https://www.omg.org/spec/DMN/20191111/MODEL/"
XMI21 = "http://schema.omg.org/spec/XMI/2.1"


def ubl(body, root="Invoice", ns=UBL_INV):
    return f'<{root} xmlns="{ns}" xmlns:cbc="{CBC}" xmlns:cac="{CAC}">{body}</{root}>'


# ---- UBL -----------------------------------------------------------------------------------

def test_ubl_invoice_rows_hide_business_values(convert):
    c = convert(ubl('<cbc:UBLVersionID>2.1</cbc:UBLVersionID><cbc:ID>INV-42</cbc:ID><cbc:IssueDate/>'
                    '<cbc:IssueDate>2024-01-31</cbc:IssueDate><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>'
                    '<cac:AccountingSupplierParty><cac:Party><cbc:ID>SUP-9</cbc:ID><cbc:Name>ACME Ltd</cbc:Name>'
                    '</cac:Party></cac:AccountingSupplierParty><cac:AccountingCustomerParty/><cac:BuyerCustomerParty/>'
                    '<cac:PaymentMeans><cbc:PayeeFinancialAccount>DE89370400440532013000</cbc:PayeeFinancialAccount>'
                    '</cac:PaymentMeans><cac:TaxTotal/><cac:LegalMonetaryTotal><cbc:PayableAmount>99.50'
                    '</cbc:PayableAmount></cac:LegalMonetaryTotal><cac:AllowanceCharge/>'
                    '<cac:AdditionalDocumentReference><cac:Attachment/></cac:AdditionalDocumentReference>'
                    '<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Item><cbc:Name>Widget</cbc:Name></cac:Item>'
                    '</cac:InvoiceLine><cac:InvoiceLine/>'), "i.xml")
    assert c.report["source_format"] == "ubl"
    rows = c.rows("Detail", 3)
    rows[11][0] = rows[11][0].replace(" ", "")  # the narrow column wraps the kind mid-word
    assert rows == [
        ["Document", "Invoice", "UBL root"], ["UBL version", "2.1", "schema version"],
        ["Issue date", "2024-01-31", "document header"], ["Due date", "", "document header"],
        ["Currency", "EUR", "document header"], ["Identifiers", "3", "values omitted"],
        ["Line items", "2", "line payload omitted"],
        ["Parties", "supplier=1 customer=2", "party names/addresses omitted"],
        ["Totals", "tax=1 monetary=1", "amount values omitted"],
        ["Payment structure", "means=1 terms=0", "credentials and account data omitted"],
        ["Adjustments", "1", "allowance/charge values omitted"],
        ["References/attachments", "references=1 attachments=1", "locations and payloads omitted"]]
    shown = " ".join(c.texts())
    assert "UBL Invoice" in shown and "Due date: -" in shown and "Parties: 3" in shown and "Totals: 2" in shown
    for secret in ("INV-42", "SUP-9", "ACME", "DE89", "99.50", "Widget"):
        assert secret not in shown
    assert len(c.warnings) == 2 and c.warnings[1].startswith("UBL XML traversal and rendered rows are bounded")


def test_ubl_link_header_and_identifier_only(convert):
    c = convert(ubl('<cbc:ID>1</cbc:ID><cbc:IssueDate>https://evil.example/x</cbc:IssueDate>', root="Order",
                    ns="urn:oasis:names:specification:ubl:schema:xsd:Order-2"), "o.xml")
    assert c.rows("Detail", 3)[2] == ["Issue date", "[URL omitted]", "document header"]
    assert "evil" not in c.joined()


def test_ubl_without_structure_fails(fails):
    assert fails(ubl('<cbc:IssueDate>2024-01-01</cbc:IssueDate>'), "i.xml") == \
        "invalid input: UBL document contains no bounded business structure"


# ---- XBRL ----------------------------------------------------------------------------------

def xbrl(body):
    return (f'<xbrli:xbrl xmlns:xbrli="{XBRLI}" xmlns:link="http://www.xbrl.org/2003/linkbase" '
            f'xmlns:xbrldi="http://xbrl.org/2006/xbrldi" xmlns:us="urn:x">{body}</xbrli:xbrl>')


def test_xbrl_facts_with_contexts_and_units(convert):
    c = convert(xbrl(
        '<link:schemaRef href="https://x/t.xsd"/><xbrli:context id="c1"><xbrli:entity><xbrli:identifier>SECRET-CIK'
        '</xbrli:identifier><xbrli:segment><xbrldi:explicitMember>m</xbrldi:explicitMember></xbrli:segment>'
        '</xbrli:entity><xbrli:period><xbrli:instant> 2024-12-31 </xbrli:instant></xbrli:period></xbrli:context>'
        '<xbrli:context id="c2"><xbrli:period><xbrli:startDate>2024-01-01</xbrli:startDate></xbrli:period>'
        '</xbrli:context><xbrli:context id="c3"><xbrli:period/></xbrli:context><xbrli:context id="c3"/>'
        '<xbrli:unit id="usd"><xbrli:measure>iso4217:USD</xbrli:measure></xbrli:unit><xbrli:unit id="eps">'
        '<xbrli:divide><xbrli:unitNumerator/></xbrli:divide></xbrli:unit>'
        '<us:Assets contextRef="c1" unitRef="usd" decimals="INF" precision="2">1000</us:Assets>'
        '<us:Shares contextRef="c2" unitRef="" precision="4">7</us:Shares>'
        '<us:Note contextRef="c3">see https://x/y</us:Note><us:Eps contextRef="zz" unitRef="eps">1.5</us:Eps>'
        '<us:Pair><us:A/></us:Pair><us:Comp contextRef="c1" unitRef="nope"><us:A/></us:Comp>'
        '<link:footnoteLink><link:footnote>private</link:footnote></link:footnoteLink>'), "x.xml")
    assert c.report["source_format"] == "xbrl"
    assert c.rows("Context / unit", 3) == [
        ["Assets", "1000", "period=2024-12-31 unit=iso4217:USD precision=INF"],
        ["Shares", "7", "period=2024-01-01..? unit=- precision=4"],
        ["Note", "[URL omitted]", "period=[period omitted] unit=- precision=-"],
        ["Eps", "1.5", "period=[context omitted] unit=[divide unit] precision=-"],
        ["Comp", "[tuple/compound fact]", "period=2024-12-31 unit=[unit omitted] precision=-"]]
    shown = " ".join(c.texts())
    for line in ("Contexts: 3", "Units: 2", "Facts: 5 (numeric: 3)", "Tuples: 1", "Taxonomy references: 1",
                 "Linkbase references: 0", "Dimensions: 1", "Footnotes: 1"):
        assert line in shown
    assert "SECRET-CIK" not in shown and "private" not in shown


def test_xbrl_contexts_only_and_errors(convert, fails):
    c = convert(xbrl('<xbrli:context id="a"><xbrli:period><xbrli:endDate>2020</xbrli:endDate></xbrli:period>'
                     '</xbrli:context>'), "x.xml")
    assert c.cells() == [] and "Facts: 0 (numeric: 0)" in " ".join(c.texts())
    assert fails(xbrl('<link:schemaRef/>'), "x.xml") == \
        "invalid input: XBRL instance contains no bounded facts or contexts"
    assert fails(f'<xbrl xmlns="urn:other"><!-- {XBRLI} --><a contextRef="c"/></xbrl>', "x.xml") == \
        "invalid input: XBRL instance namespace is missing or unsupported"


# ---- DMN -----------------------------------------------------------------------------------

DMN_DOC = f'''<definitions xmlns="{DMN13}" xmlns:o="urn:other" id="defs" name="D">
  <inputData id="age" name="Age"/><inputData id="bare"/>
  <decision id="d1" name="Eligible">
    <informationRequirement><requiredInput href="#age"/></informationRequirement>
    <informationRequirement><requiredInput href="#bare"/><requiredDecision href="#missing"/>
      <requiredDecision href="other.dmn#x"/><requiredInput/><requiredKnowledge href="#k"/></informationRequirement>
    <decisionTable hitPolicy="COLLECT" aggregation="SUM">
      <input label="Age"><inputExpression><text>age</text></inputExpression></input>
      <input><inputExpression><text>  income </text></inputExpression></input><input/>
      <output name="ok"/><output/>
      <rule><inputEntry><text>&gt;= 18</text></inputEntry><inputEntry><text>-</text></inputEntry>
        <inputEntry/><outputEntry><text>true</text></outputEntry><outputEntry><text>1</text></outputEntry></rule>
      <rule><inputEntry><text>&lt; 18</text></inputEntry><outputEntry><text>false</text></outputEntry>
        <annotationEntry><text>n</text></annotationEntry></rule>
    </decisionTable>
    <literalExpression><text>never shown</text></literalExpression>
  </decision>
  <o:decision id="foreign" name="Foreign"/>
  <businessKnowledgeModel id="k"><decision id="d2"><literalExpression><text>a + b</text></literalExpression>
  </decision></businessKnowledgeModel>
  <decision name=""/>
</definitions>'''


def test_dmn_decisions_tables_and_sorted_warnings(convert):
    c = convert(DMN_DOC, "m.dmn")
    assert c.report["source_format"] == "dmn"
    shown = c.texts()
    joined = " ".join(shown)
    for text in ("DMN decision model", "Eligible", "Decision: Eligible", "Requires inputData: Age",
                 "Requires inputData: bare", "Decision: d2",
                 "Literal expression (displayed, not evaluated): a + b",
                 "Decision table \u2014 hit policy: COLLECT / SUM. Expressions are shown as text; FEEL is not "
                 "evaluated."):
        assert text in joined, text
    assert "never shown" not in " ".join(shown) and "Foreign" not in " ".join(shown)
    assert c.cells() == [">= 18", "-", "", "true", "1", "< 18", "false", "", "", ""]
    assert c.warnings == sorted(set(c.warnings))
    assert c.warnings == [
        "DMN decision  has no supported decision table/literal expression",
        "DMN decision table Eligible has a rule with 2 entries for 5 columns; missing cells are blank and extra "
        "entries are omitted",
        "DMN external references are not fetched and were omitted",
        "DMN information requirement without href was omitted",
        "DMN local reference #missing has no matching element",
        "DMN requiredKnowledge references are not rendered",
        "DMN rule annotations for decision Eligible are omitted"]
    header = [t for t in shown if t in ("Age", "income", "Input 3", "ok", "Output 2")]
    assert header[-5:] == ["Age", "income", "Input 3", "ok", "Output 2"]


@pytest.mark.parametrize("body, message", [
    ('<decision id="a"/><inputData id="a"/>', "invalid input: DMN document contains duplicate id a"),
    ('<inputData id="a"/>',
     "unsupported input: DMN document contains no supported decision or literal-expression content"),
    ('<decision><decisionTable/></decision>',
     "invalid input: DMN decision table Unnamed decision has no input or output column"),
    ('<decision id="d1" name="Discount"><decisionTable id="dt1"/></decision>',
     "invalid input: DMN decision table Discount has no input or output column"),
    ('<decision><decisionTable>' + '<input/>' * 129 + '</decisionTable></decision>',
     "safety limit exceeded: DMN decision table has 129 columns; maximum is 128"),
])
def test_dmn_errors(fails, body, message):
    assert fails(f'<definitions xmlns="{DMN13}">{body}</definitions>', "m.dmn") == message


def test_dmn_limits_and_foreign_namespace(convert, fails):
    c = convert(f'<definitions xmlns="{DMN13}"><decision><decisionTable>' + '<output/>' * 128 +
                '</decisionTable></decision></definitions>', "m.dmn")
    assert "Output 128" in c.texts()
    assert fails('<definitions xmlns="http://www.omg.org/spec/DMN/20180521/MODELX/"><decision/></definitions>',
                 "m.dmn") == "unsupported input: DMN input must have a recognized DMN definitions namespace"
    assert fails(f'<definitions xmlns="{DMN13}"><decision/></definitions>', "m.dmn", max_pages=0) == \
        "safety limit exceeded: DMN conversion requires at least one page; max_pages is zero"


# ---- XMI -----------------------------------------------------------------------------------

XMI_DOC = (f'<xmi:XMI xmlns:xmi="{XMI21}" xmlns:uml="http://www.eclipse.org/uml2/3.0.0/UML" xmi:version="2.1">'
           '<uml:Model xmi:id="m" name="Shop"><packagedElement xmi:type="uml:Class" xmi:id="c1" name="Order" '
           'visibility="public" isAbstract="false" id="ignored"><ownedAttribute type="t" xmi:type="uml:Property" '
           'label="qty"/></packagedElement><wrapper><packagedElement name="A"/></wrapper>'
           '<packagedElement xmi:id="only"/><packagedElement type="plain" href="other.xmi#x"/></uml:Model>'
           '</xmi:XMI>')


def test_xmi_table_and_details(convert):
    c = convert(XMI_DOC, "m.xmi")
    assert c.report["source_format"] == "xmi"
    assert c.rows("Name", 4) == [["1", "m", "", "Shop"], ["2", "c1", "uml:Class", "Order"],
                                 ["3", "", "uml:Property", "qty"], ["3", "", "", "A"], ["2", "only", "", ""],
                                 ["2", "", "plain", ""]]
    shown = c.texts()
    assert "XMI model (version 2.1)" in shown and "Model element details" in shown
    for line in ("c1 \u2014 Order [uml:Class]: isAbstract=false; visibility=public",
                 "(no id) \u2014 qty [uml:Property]: type=t", "(no id) \u2014 A", "only \u2014",
                 "(no id) \u2014 [plain]: href=other.xmi#x"):
        assert line in shown, line
    assert c.warnings == ["XMI href references are displayed as attributes and never dereferenced"]


@pytest.mark.parametrize("doc, message, options", [
    (f'<xmi:XMI xmlns:xmi="http://www.omg.org/XMI2"/>',
     "unsupported input: XMI input must have an OMG XMI root and recognized namespace", {}),
    ('<XMI/>', "unsupported input: XMI input must have an OMG XMI root and recognized namespace", {}),
    (f'<xmi:XMI xmlns:xmi="{XMI21}"><a/></xmi:XMI>',
     "unsupported input: XMI document contains no model elements with xmi:id, xmi:type, or name", {}),
    (f'<xmi:XMI xmlns:xmi="{XMI21}"><a ' + " ".join(f'a{i}="1"' for i in range(129)) + '/></xmi:XMI>',
     "safety limit exceeded: XMI element exceeds 128 attributes", {}),
    (f'<xmi:XMI xmlns:xmi="{XMI21}"><a name="n"/></xmi:XMI>',
     "safety limit exceeded: XMI conversion requires at least one page; max_pages is zero", {"max_pages": 0}),
])
def test_xmi_errors(fails, doc, message, options):
    assert fails(doc, "m.xmi", **options) == message
