"""XSL-FO layouts, FHIR XML resources and OCEL XML event logs: count rows only, root and
namespace tests, and no text, identifier or value of the input on any page."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

FO = "http://www.w3.org/1999/XSL/Format"
FHIR = "http://hl7.org/fhir"


def page_stamp(c, fmt, title, desc):
    assert c.report["source_format"] == fmt
    for page, meta in zip(c.pages, c.report["pages"]):
        assert meta["warnings"] == c.warnings
        assert f"<desc>{desc}</desc>" in page and f"<title>{title}</title>" in page


def test_fo_counts(convert):
    doc = (f'<fo:root xmlns:fo="{FO}"><fo:layout-master-set><fo:simple-page-master master-name="A4">'
           '<fo:region-body margin="2cm"/><fo:region-before/></fo:simple-page-master><fo:simple-page-master>'
           '<fo:region-after/></fo:simple-page-master><fo:page-sequence-master/></fo:layout-master-set>'
           '<fo:bookmark-tree><fo:bookmark><fo:bookmark-title>Secret mark</fo:bookmark-title></fo:bookmark>'
           '<fo:bookmark/></fo:bookmark-tree><fo:page-sequence master-reference="A4">'
           '<fo:static-content flow-name="xsl-region-before"><fo:block>Head <fo:page-number/></fo:block>'
           '</fo:static-content><fo:flow flow-name="xsl-region-body"><fo:block font-size="12pt">Secret text'
           '<fo:inline>in</fo:inline><fo:basic-link external-destination="url(http://x.example/)">l</fo:basic-link>'
           '<fo:footnote><fo:inline>1</fo:inline><fo:footnote-body><fo:block>n</fo:block></fo:footnote-body>'
           '</fo:footnote></fo:block><fo:block-container><fo:list-block/></fo:block-container>'
           '<fo:table-and-caption><fo:table><fo:table-body><fo:table-row><fo:table-cell><fo:block/></fo:table-cell>'
           '<fo:table-cell/></fo:table-row></fo:table-body></fo:table></fo:table-and-caption>'
           '<fo:block><fo:external-graphic src="url(secret.png)"/><fo:instream-foreign-object/>'
           '<fo:page-number-citation ref-id="x"/><fo:inline-container/></fo:block></fo:flow></fo:page-sequence>'
           '</fo:root>')
    c = convert(doc, "d.fo")
    page_stamp(c, "xsl-fo", "XSL-FO layout",
               "XSL-FO formatting-object structure is rendered as bounded inert metadata; FO formatting and external "
               "resources are not executed")
    assert c.rows("Detail", 3) == [["Pages", "1", "layoutMasters=1 pageMasters=3"],
                                   ["Flows", "1", "staticContent=1 regions=3"],
                                   ["Text", "6", "inlines=3 lists=1 footnotes=1"],
                                   ["Tables", "2", "rows=1 cells=2"],
                                   ["Media", "2", "links=1 bookmarks=3 pageNumbers=2"]]
    assert c.warnings == [
        "XSL-FO properties, text, coordinates, links, graphics, fonts and generated PDF output are omitted or redacted",
        "XSL-FO external graphics, links, resource URLs, pagination, layout engines and PDF/PostScript formatting "
        "never run"]
    for secret in ("Secret", "A4", "2cm", "x.example", "secret.png", "12pt"):
        assert secret not in c.joined()


def test_fo_capital_root_and_empty_document(convert):
    c = convert(f'<ROOT xmlns="{FO}"/>', "d.fo")
    assert c.rows("Detail", 3)[0] == ["Pages", "0", "layoutMasters=0 pageMasters=0"]


@pytest.mark.parametrize("doc, message", [
    ('<fo:root xmlns:fo="http://www.w3.org/1999/xsl/format"/>', "invalid input: XSL-FO root uses an unsupported namespace"),
    ('<root/>', "invalid input: XSL-FO root uses an unsupported namespace"),
    (f'<fo:block xmlns:fo="{FO}"><root/></fo:block>', "invalid input: XSL-FO root must be fo:root"),
])
def test_fo_errors(fails, doc, message):
    assert fails(doc, "d.fo") == message


def test_fo_detected_by_content_then_refused(fails):
    # The head holds "<root" and the namespace text, but the document's root is another element.
    doc = f'<?xml version="1.0"?><document xmlns:fo="{FO}"><root/></document>'
    assert fails(doc, "d.xml") == "invalid input: XSL-FO root must be fo:root"


FHIR_WARNINGS = [
    "FHIR XML clinical values, text, identifiers, names, addresses, telecom, coded displays, URLs, references, "
    "extensions and contained payloads are omitted or redacted",
    "FHIR XML schemas, profiles, terminology services, narrative XHTML, URLs and clinical operations are never "
    "fetched, validated or executed"]


def test_fhir_empty_patient(convert):
    c = convert(f'<Patient xmlns="{FHIR}"/>', "p.fhir.xml")
    page_stamp(c, "fhir-xml", "FHIR XML",
               "FHIR XML resource structure is rendered inertly; clinical values, narrative XHTML, identifiers and "
               "references are not displayed or resolved")
    assert c.rows("Detail", 3) == [["Root", "Patient", "resources=1 bundles=0"], ["Types", "1", "Patient"],
                                   ["Bundle entries", "0", "contained=0 narratives=0"],
                                   ["Extensions", "0", "extension elements counted; values omitted"]]
    assert c.warnings == FHIR_WARNINGS


def test_fhir_bundle_counts_without_values(convert):
    doc = (f'<Bundle xmlns="{FHIR}"><type value="collection"/>'
           '<entry><fullUrl value="urn:uuid:secret-1"/><resource><Patient><id value="pat-secret"/>'
           '<text><status value="generated"/><div xmlns="http://www.w3.org/1999/xhtml"><p>Jane Secret</p>'
           '<div>x</div></div></text><extension url="http://e.example/x"><valueString value="v"/></extension>'
           '<name><family value="Secretsson"/></name></Patient></resource></entry>'
           '<entry><resource><patient><contained><Organization><name value="Org Secret"/></Organization>'
           '</contained></patient></resource></entry>'
           '<entry><resource><AllergyIntolerance><text><status value="empty"/></text>'
           '<patient><reference value="Patient/pat-secret"/></patient></AllergyIntolerance></resource></entry>'
           '<entry><resource><Encounter><location><location><reference value="Location/1"/></location></location>'
           '</Encounter></resource></entry></Bundle>')
    c = convert(doc, "b.fhir.xml")
    # The patient reference of the AllergyIntolerance and the location of the Encounter are
    # fields that share a resource type's name: they are not resources.
    assert c.rows("Detail", 3) == [
        ["Root", "Bundle", "resources=6 bundles=1"],
        ["Types", "6", "AllergyIntolerance, Bundle, Encounter, Organization, Patient, patient"],
        ["Bundle entries", "4", "contained=1 narratives=1"],
        ["Extensions", "1", "extension elements counted; values omitted"]]
    for secret in ("secret", "Secret", "collection", "e.example", "Location/1"):
        assert secret not in c.joined()


def test_fhir_types_list_is_summarised_after_16(convert):
    names = ["Account", "Basic", "Binary", "Claim", "Condition", "Consent", "Contract", "Coverage", "Device", "Flag",
             "Goal", "Group", "Invoice", "Library", "Linkage", "Media", "Measure", "Person", "Slot", "Task"]
    entries = "".join(f"<entry><resource><{n}/></resource></entry>" for n in names)
    c = convert(f'<Bundle xmlns="{FHIR}">{entries}</Bundle>', "b.fhir.xml")
    listed = sorted(names + ["Bundle"])
    assert c.rows("Detail", 3)[1] == ["Types", "21", ", ".join(listed[:16]) + ", +5 more"]


@pytest.mark.parametrize("doc, message", [
    ('<Patient/>', "invalid input: FHIR XML root uses an unsupported namespace"),
    ('<Patient xmlns="http://hl7.org/fhir/"/>', "invalid input: FHIR XML root uses an unsupported namespace"),
    (f'<Foo xmlns="{FHIR}"/>', "invalid input: FHIR XML root 'Foo' is not a recognized resource"),
])
def test_fhir_errors(fails, doc, message):
    assert fails(doc, "p.fhir.xml") == message


def test_fhir_resource_cap(fails):
    entries = "<entry><resource><Basic/></resource></entry>" * 100000
    assert fails(f'<Bundle xmlns="{FHIR}">{entries}</Bundle>', "b.fhir.xml") == \
        "safety limit exceeded: FHIR XML resources exceed 100000"


def test_ocel_counts(convert):
    doc = ('<?xml version="1.0"?><log><object-types><object-type name="Secret order"><attributes>'
           '<attribute name="price" type="float"/></attributes></object-type><object-type name="item"/>'
           '</object-types><event-types><event-type name="place order"/></event-types><objects>'
           '<object id="o-secret" type="Secret order"><attributes><attribute name="price" time="1970-01-01">'
           '<float>12.5</float></attribute></attributes><objects><relationship object-id="i1" qualifier="q"/>'
           '</objects></object><object id="i1"/></objects><events><event id="e1" time="2026-12-19T10:00:00">'
           '<attributes><attribute><string>secret</string></attribute><attribute><time>2026</time></attribute>'
           '</attributes><objects><relationship object-id="o-secret"/></objects></event></events></log>')
    c = convert(doc, "l.ocel.xml")
    page_stamp(c, "ocel-xml", "OCEL XML event log",
               "OCEL XML event/object structure is rendered as bounded inert metadata; identifiers, values and "
               "process operations are not exposed")
    assert c.rows("Detail", 3) == [["Log", "1", "eventTypes=1 objectTypes=2"],
                                   ["Events", "events=1", "attributes=4 relationships=2"],
                                   ["Objects", "objects=2", "attributeTypes=3"]]
    assert c.warnings == [
        "OCEL event/object IDs, types, timestamps, attribute names/values, relationships and private log data are "
        "omitted or redacted",
        "OCEL XML schema locations, external resources, process-mining discovery, filtering and event-log operations "
        "never run"]
    for secret in ("Secret", "secret", "12.5", "2026", "o-secret", "place order"):
        assert secret not in c.joined()


def test_ocel_empty_capital_log(convert):
    c = convert("<LOG/>", "l.ocel.xml")
    assert c.rows("Detail", 3) == [["Log", "1", "eventTypes=0 objectTypes=0"],
                                   ["Events", "events=0", "attributes=0 relationships=0"],
                                   ["Objects", "objects=0", "attributeTypes=0"]]


def test_ocel_root(fails):
    assert fails("<logs><event-types/></logs>", "l.ocel.xml") == "invalid input: OCEL XML root must be <log>"
