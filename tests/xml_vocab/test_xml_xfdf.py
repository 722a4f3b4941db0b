"""XFDF form data: field paths, masking of sensitive names and card numbers, URL and rich
text markers, annotation counts and the field and row caps."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NS = "http://ns.adobe.com/xfdf/"
OMIT = "[sensitive value omitted]"


def xfdf(fields, extra=""):
    return f'<?xml version="1.0"?><xfdf xmlns="{NS}"><fields>{fields}</fields>{extra}</xfdf>'


def rows(c):
    return c.rows("Detail", 4)


def test_fields_values_and_nesting(convert):
    c = convert(xfdf('<field name="Name"><value>Ada</value><value>  </value></field>'
                     '<field name="Home"><value>see https://example.org/x</value></field>'
                     '<field name="Notes"><value>a</value><value-richtext><b>x</b></value-richtext></field>'
                     '<field><field name="x"/></field><field name="Empty"/>',
                     '<annots><highlight/><freetext/></annots><f href="form.pdf"/><ids original="1"/>'), "d.xfdf")
    assert c.report["source_format"] == "xfdf"
    assert rows(c) == [["Name", "value", "Ada", "depth=1"], ["Name", "value", "", "depth=1"],
                       ["Home", "value", "[URL omitted]", "depth=1"],
                       ["Notes", "value", "a", "depth=1"], ["Notes", "richtext", "[rich text omitted]", "depth=1"],
                       ["[unnamed]", "field", "-", "depth=1"], ["[unnamed].x", "field", "-", "depth=2"],
                       ["Empty", "field", "-", "depth=1"]]
    texts = c.texts()
    assert texts[1:7] == ["Fields: 6", "Sensitive fields: 0", "Values: 5", "Rich-text fields: 1", "Annotations: 2",
                          "PDF target/ID elements: 2"]
    assert "form.pdf" not in c.joined()
    assert c.warnings[0].startswith("XFDF field names, value kinds, safe values")


@pytest.mark.parametrize("name", ["BusinessName", "AuthToken", "CardNumber", "cc_cvv", "PIN", "iban", "dob",
                                  "Date-of-Birth", "Routing Number", "user pwd", "Api-Key", "Credentials"])
def test_sensitive_names_are_masked(convert, name):
    c = convert(xfdf(f'<field name="{name}"><value>visible-secret-1</value></field>'), "d.xfdf")
    assert rows(c)[0][2] == OMIT
    assert "visible-secret-1" not in c.joined()
    assert "Sensitive fields: 1" in c.texts()


@pytest.mark.parametrize("value, masked", [
    ("4111111111111111", True), ("4111 1111 1111 1111", True), ("4111-1111-1111-1111", True),
    ("card 378282246310005 on file", True), ("4111111111111112", False), ("123456789012", False),
    ("41111111111111111111", False),
])
def test_card_numbers_are_masked_whatever_the_field_is_called(convert, value, masked):
    c = convert(xfdf(f'<field name="Comment"><value>{value}</value></field>'), "d.xfdf")
    assert (rows(c)[0][2] == OMIT) == masked
    assert (value not in c.joined()) == masked


def test_nested_sensitive_path(convert):
    c = convert(xfdf('<field name="Password"><value>p</value><value>q</value><field name="card"><value>x</value>'
                     '</field></field>'), "d.xfdf")
    assert rows(c) == [["Password", "value", OMIT, "depth=1"], ["Password", "value", OMIT, "depth=1"],
                       ["Password.card", "value", OMIT, "depth=2"]]
    assert "Sensitive fields: 3" in c.texts()


def test_only_the_first_fields_element_is_walked(convert):
    c = convert(f'<xfdf xmlns="{NS}"><fields><field name="a"/></fields><fields><field name="b"/></fields></xfdf>',
                "d.xfdf")
    assert rows(c) == [["a", "field", "-", "depth=1"]]


def test_annotations_without_fields_render_the_header_alone(convert):
    c = convert(f'<xfdf xmlns="{NS}"><annots><highlight/></annots></xfdf>', "d.xfdf")
    assert c.texts()[-4:] == ["Field", "Kind", "Value", "Detail"]


@pytest.mark.parametrize("doc, message", [
    (f'<form xmlns="{NS}"/>', "invalid input: XFDF root must be <xfdf>"),
    ('<xfdf xmlns="urn:other"><fields><field name="a"/></fields></xfdf>',
     "invalid input: XFDF namespace is missing or unsupported"),
    (f'<xfdf xmlns="{NS}"><fields/></xfdf>', "invalid input: XFDF document contains no fields or annotations"),
    (xfdf('<field name="a"/>' * 100001), "safety limit exceeded: XFDF fields exceed 100000"),
    (xfdf('<field name="a"><value>1</value><value>2</value></field>' * 50001),
     "safety limit exceeded: XFDF rendered rows exceed 100000"),
], ids=["root", "namespace", "empty", "fields", "rows"])
def test_errors(fails, doc, message):
    assert fails(doc, "d.xfdf") == message


def test_upper_case_root_passes_the_converter(convert):
    c = convert(f'<XFDF xmlns="{NS}"><fields><field name="a"/></fields></XFDF>', "d.xfdf")
    assert c.report["source_format"] == "xfdf"
