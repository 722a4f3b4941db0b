"""OAI-PMH, PREMIS and EAC-CPF summaries: the rows, what stays hidden and the errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
OAI = "http://www.openarchives.org/OAI/2.0/"


def paragraph(c):
    return [t for t in c.texts() if ": " in t]


def test_oaipmh_counts(convert):
    c = convert(f'<OAI-PMH xmlns="{OAI}"><responseDate>2002-06-01</responseDate><ListRecords><record><header>'
                '<identifier>oai:secret:1</identifier><setSpec>s</setSpec><setSpec>t</setSpec></header><metadata>'
                '<dc>Secret Title</dc></metadata></record><record><header status="deleted"/></record>'
                '<resumptionToken>tok-123</resumptionToken></ListRecords></OAI-PMH>', "o.xml")
    assert c.report["source_format"] == "oaipmh"
    assert c.rows("Detail", 3) == [["Verbs", "1", "identify=0 listRecords=1 listIdentifiers=0"],
                                   ["Records", "2", "headers=2 metadata=1 sets=2"],
                                   ["Requests", "0", "metadataFormats=0 listSets=0"],
                                   ["Paging", "1", "errors=0 tokens never followed"]]
    for secret in ("oai:secret:1", "Secret Title", "tok-123"):
        assert secret not in c.joined()
    assert len(c.warnings) == 2


@pytest.mark.parametrize("doc, message", [
    (f'<oai-pmh xmlns="{OAI}"/>', None),
    ('<OAI-PMH xmlns="http://example.org/"/>', "invalid input: OAI-PMH root uses an unsupported namespace"),
    ('<OAI-PMH/>', "invalid input: OAI-PMH root uses an unsupported namespace"),
    (f'<OAI-PMH2 xmlns="{OAI}"/>', "invalid input: OAI-PMH root must be <OAI-PMH>"),
])
def test_oaipmh_root(convert, fails, doc, message):
    if message is None:
        assert convert(doc, "o.oai.xml").report["source_format"] == "oaipmh"
    else:
        assert fails(doc, "o.oai.xml") == message


PREMIS = "http://www.loc.gov/premis/v3"


def test_premis_rows_mask_identifiers(convert):
    c = convert(f'<premis xmlns="{PREMIS}" version="3.0"><object><objectCategory>file</objectCategory>'
                '<objectIdentifierValue>ark:/secret/1</objectIdentifierValue><fixity>d41d8cd98f</fixity></object>'
                '<object><objectIdentifier><objectIdentifierValue>nested</objectIdentifierValue></objectIdentifier>'
                '</object><event><eventType>ingestion</eventType><eventDateTime>2020-01-02</eventDateTime>'
                '<linkingObjectIdentifier/><linkingAgentIdentifier/><linkingAgentIdentifier/></event><event/>'
                '<agent><agentType>software</agentType><agentName>Archivematica</agentName></agent>'
                '<rightsStatement><rightsBasis>copyright</rightsBasis><act/><act/></rightsStatement></premis>',
                "p.premis.xml")
    assert c.report["source_format"] == "premis"
    assert paragraph(c) == ["Version: 3.0", "Objects: 2", "Events: 2", "Agents: 1", "Rights statements: 1"]
    assert c.rows("Value", 4) == [["object", "file", "identifier omitted", "[identifier omitted]"],
                                  ["object", "", "identifier omitted", ""],
                                  ["event", "ingestion", "date 2020-01-02, links 3", "detail omitted"],
                                  ["event", "", f"date {DASH}, links 0", "detail omitted"],
                                  ["agent", "software", "Archivematica", "name shown"],
                                  ["rights", "copyright", "acts 2", "statement omitted"]]
    for secret in ("ark:/secret/1", "d41d8cd98f", "nested"):
        assert secret not in c.joined()


def test_premis_url_type_and_errors(convert, fails):
    c = convert(f'<PREMIS xmlns="{PREMIS}"><agent><agentType>http://x/y</agentType></agent></PREMIS>',
                "p.premis.xml")
    assert c.rows("Value", 4)[0][:2] == ["agent", "[URL omitted]"]
    assert paragraph(c)[0] == f"Version: {DASH}"
    assert fails(f'<premis xmlns="{PREMIS}"><note/></premis>', "p.premis.xml") == \
        "invalid input: PREMIS document contains no object, event, agent or rightsStatement entities"
    assert fails('<premisx/>', "p.premis.xml") == "invalid input: PREMIS XML root must be <premis>"


EAC = "urn:isbn:1-931666-33-4"


def test_eac_cpf_identity_rows(convert):
    c = convert(f'<eac-cpf xmlns="{EAC}"><control><recordId>secret-id</recordId></control><cpfDescription>'
                '<identity><entityType>person</entityType><nameEntry><part>Doe, Jane</part></nameEntry>'
                '<nameEntryParallel><nameEntry><part>hidden</part></nameEntry></nameEntryParallel>'
                '<nameEntry><part>J. Doe</part></nameEntry></identity><description><existDates><date>1900</date>'
                '</existDates><biogHist><p>Private biography</p></biogHist><occupation/></description><relations>'
                '<cpfRelation/><resourceRelation/><resourceRelation/></relations></cpfDescription></eac-cpf>',
                "a.eac-cpf.xml")
    assert c.report["source_format"] == "eac-cpf"
    assert paragraph(c) == ["Entity type: person", "Names: 2", "Date elements: 2", "Description elements: 3",
                            "CPF relations: 1", "Resource relations: 2", "Function relations: 0"]
    assert c.rows("Detail", 4) == [["name", "person", "Doe, Jane", "identity"],
                                   ["name", "person", "J. Doe", "identity"],
                                   ["dates", "person", "2 date elements", "metadata"],
                                   ["description", "person", "3 elements", "text omitted"],
                                   ["relations", DASH, "CPF 1, resource 2, function 0", "targets omitted"]]
    for secret in ("secret-id", "Private biography", "hidden"):
        assert secret not in c.joined()


def test_eac_cpf_errors(fails):
    assert fails(f'<eac-cpf xmlns="{EAC}"><cpfDescription><relations><cpfRelation/></relations>'
                 '</cpfDescription></eac-cpf>', "a.eac-cpf.xml") == \
        "invalid input: EAC-CPF document contains no cpfDescription identity"
    assert fails('<eac/>', "a.eac-cpf.xml") == "invalid input: EAC-CPF XML root must be <eac-cpf>"


MARC = "http://www.loc.gov/MARC21/slim"


def test_marcxml_rows_mask_identifiers_and_links(convert):
    c = convert(f'<collection xmlns="{MARC}"><record><leader>00000nam a2200000 a 4500</leader>'
                '<controlfield tag="001">ocm12345</controlfield><controlfield tag="008"> 850101s1984 </controlfield>'
                '<datafield tag="020" ind1=" " ind2=" "><subfield code="a">9780262510875</subfield></datafield>'
                '<datafield tag="035"><subfield code="a">(OCoLC)777</subfield></datafield>'
                '<datafield tag="245" ind1="1" ind2="0"><subfield code="a">Structure and Interpretation</subfield>'
                '</datafield><datafield tag="856"><subfield code="u">catalog.example/x</subfield></datafield>'
                '<datafield tag="500"><subfield code="a">see https://example.org</subfield></datafield>'
                '<datafield tag="999" ind1="x"/></record><record/><Record/></collection>', "m.marcxml")
    assert c.report["source_format"] == "marcxml"
    assert paragraph(c) == ["Records: 2", "Leaders: 1", "Control fields: 2", "Data fields: 6", "Subfields: 5"]
    assert c.rows("Value", 4) == [["1", "leader", DASH, "00000nam a2200000 a 4500"],
                                  ["1", "001", DASH, "[identifier omitted]"],
                                  ["1", "008", DASH, "850101s1984"],
                                  ["1", "020", "a", "[identifier omitted]"],
                                  ["1", "035", "a", "[identifier omitted]"],
                                  ["1", "245", "a", "Structure and Interpretation"],
                                  ["1", "856", "u", "[URL omitted]"],
                                  ["1", "500", "a", "[URL omitted]"],
                                  ["1", "999", f"x{DASH}", "no subfields"]]
    for secret in ("ocm12345", "9780262510875", "OCoLC", "catalog.example"):
        assert secret not in c.joined()


def test_marcxml_single_record_and_errors(convert, fails):
    c = convert(f'<marc:record xmlns:marc="{MARC}"><marc:controlfield tag="003">DLC</marc:controlfield>'
                '</marc:record>', "m.marcxml")
    assert c.rows("Value", 4) == [["1", "003", DASH, "DLC"]]
    assert fails(f'<collection xmlns="{MARC}"><Record/></collection>', "m.marcxml") == \
        "invalid input: MARCXML collection contains no records"
    assert fails('<marc/>', "m.marcxml") == "invalid input: MARCXML root must be collection or record"
