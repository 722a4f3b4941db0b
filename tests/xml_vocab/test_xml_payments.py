"""ISO 20022 messages: structure counts only; no account, card, party, amount, date or
reference value reaches any page."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

PACS008 = "urn:iso:std:iso:20022:tech:xsd:pacs.008.001.08"
SECRETS = ["DE89370400440532013000", "GB29NWBK60161331926819", "4111111111111111", "Erika Mustermann",
           "1234.56", "EUR", "2026-12-19", "E2E-REF-778", "Invoice 4711", "MSGID-991", "COBADEFFXXX",
           "19700101-1234"]


def pacs008():
    return (f'<?xml version="1.0" encoding="UTF-8"?><Document xmlns="{PACS008}"><FIToFICstmrCdtTrf><GrpHdr>'
            '<MsgId>MSGID-991</MsgId><CreDtTm>2026-12-19T10:00:00</CreDtTm><NbOfTxs>1</NbOfTxs>'
            '<TtlIntrBkSttlmAmt Ccy="EUR">1234.56</TtlIntrBkSttlmAmt><IntrBkSttlmDt>2026-12-19</IntrBkSttlmDt>'
            '</GrpHdr><CdtTrfTxInf><PmtId><EndToEndId>E2E-REF-778</EndToEndId></PmtId>'
            '<IntrBkSttlmAmt Ccy="EUR">1234.56</IntrBkSttlmAmt><Dbtr><Nm>Erika Mustermann</Nm><Id><PrvtId><Othr>'
            '<Id>19700101-1234</Id></Othr></PrvtId></Id></Dbtr><DbtrAcct><Id><IBAN>DE89370400440532013000</IBAN>'
            '</Id></DbtrAcct><DbtrAgt><FinInstnId><BICFI>COBADEFFXXX</BICFI></FinInstnId></DbtrAgt><Cdtr><Nm>'
            'Shop</Nm></Cdtr><CdtrAcct><Id><IBAN>GB29NWBK60161331926819</IBAN></Id></CdtrAcct><RmtInf><Ustrd>'
            'Invoice 4711 card 4111111111111111</Ustrd></RmtInf></CdtTrfTxInf></FIToFICstmrCdtTrf></Document>')


def test_pacs008_shows_no_financial_value(convert):
    c = convert(pacs008(), "pacs.008.xml")
    assert c.report["source_format"] == "iso20022"
    assert c.rows("Detail", 3) == [["Message", "Document", "documents=0 headers=0 messages=1"],
                                   ["Payments", "0", "transactions=1 accounts=2"],
                                   ["Parties", "2", "amountNodes=1 dates=2"],
                                   ["Remittance", "2", "account, amount and reference values omitted"]]
    for page in c.pages:
        for secret in SECRETS + ["pacs.008"]:
            assert secret not in page


@pytest.mark.parametrize("doc", [
    '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.002"/>'.replace("pain.002", "pain.002.001.10"),
    '<BusMsg xmlns="URN:ISO:STD:ISO:20022:TECH:XSD:HEAD.001.001.02"><AppHdr/></BusMsg>',
])
def test_any_root_in_the_namespace(convert, doc):
    assert convert(doc, "m.iso20022.xml").rows("Detail", 3)[0][0] == "Message"


def test_other_namespace_fails(fails):
    assert fails('<Document xmlns="urn:example"/>', "m.iso20022.xml") == \
        "invalid input: ISO 20022 root uses an unsupported namespace"


ABIWORD = "http://www.abisource.com/awml.dtd"


@pytest.mark.parametrize("attrs, value", [('fileformat="1.1" version="3.0.4"', "1.1"), ('version="3.0.4"', "3.0.4"),
                                          ("", "")])
def test_abiword_counts_without_text(convert, attrs, value):
    c = convert(f'<abiword xmlns="{ABIWORD}" {attrs}><section><p><c props="font-weight:bold">Secret words</c></p>'
                '<p><a xlink:href="http://x.example/" xmlns:xlink="http://www.w3.org/1999/xlink">l</a>'
                '<field type="date"/><image dataid="i1"/><bookmark/><hyperlink/></p><table><cell><p/></cell>'
                '<cell/></table></section><data><d name="i1">AAAA</d></data></abiword>', "d.abw")
    assert c.report["source_format"] == "abiword"
    assert c.rows("Detail", 3) == [["Document", value, "sections=1 paragraphs=3"], ["Text", "1", "tables=1 cells=2"],
                                   ["Resources", "1", "bookmarks=1 hyperlinks=1 fields=1"],
                                   ["Equations", "0", "text and field values omitted"]]
    assert "Secret words" not in c.joined() and "x.example" not in c.joined()


def test_abiword_root(fails):
    assert fails('<awml/>', "d.abw") == "invalid input: AbiWord root must be <abiword>"
