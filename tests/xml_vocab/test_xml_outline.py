"""The generic XML outline: paths with sibling indexes, namespaces with generated prefixes,
escaped values, masked secrets and the outline's budgets."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)


def lines(c):
    return c.texts()[1:]


def nested(levels):
    return "<e>" * levels + "</e>" * levels


def test_paths_indexes_and_namespaces(convert):
    c = convert('<?xml version="1.0"?>\n<a xmlns="urn:one" xmlns:q="urn:two" k="v">'
                '<b/><b><q:c>  x </q:c></b><c>   </c><d xmlns=""/></a>', "doc.xml")
    assert c.report["source_format"] == "xml"
    assert c.texts()[0] == "XML document"
    assert lines(c) == [
        'namespace ns1 = "urn:one"', 'namespace ns2 = "urn:two"',
        "/ns1:a (element)", '/ns1:a/@k = "v"',
        "/ns1:a/b[1] (element)", "/ns1:a/b[2] (element)",
        "/ns1:a/b[2]/ns2:c[1] (element)", '/ns1:a/b[2]/ns2:c[1]/text = "  x "',
        "/ns1:a/c[1] (element)", "/ns1:a/d[1] (element)"]
    assert c.warnings == []


def test_values_are_escaped_and_secrets_masked(convert):
    c = convert('<cfg user="u" db_password="hunter2" apiToken="t0k" note="say &quot;hi&quot;&#9;now"/>',
                "cfg.xml")
    assert lines(c) == ["/cfg (element)", '/cfg/@apiToken = "***"', '/cfg/@db_password = "***"',
                        '/cfg/@note = "say \\"hi\\"\\tnow"', '/cfg/@user = "u"']
    assert "hunter2" not in c.joined() and "t0k" not in c.joined()
    assert c.warnings == ["2 XML attribute value(s) with secret-like names were masked"]
    assert c.pages and all(w in c.report["pages"][0]["warnings"] for w in c.warnings)


def test_eighty_levels_convert_and_eighty_one_fail(convert, fails):
    c = convert(nested(80), "deep.xml")
    # The long path wraps over several text lines.
    assert "".join(c.texts()).replace(" ", "").endswith("/e" + "/e[1]" * 79 + "(element)")
    assert fails(nested(81), "deep.xml") == "safety limit exceeded: XML nesting exceeds 80 levels"


def test_long_paths_are_cut_with_a_notice(convert):
    name = "n" * 300
    c = convert(f"<{name}>" * 14 + f"</{name}>" * 14, "long.xml")
    assert all(len(line.encode()) <= 4096 + len(" (element)") for line in lines(c))
    assert c.warnings == ["1 XML element path(s) were truncated to 4096 bytes for display"]


@pytest.mark.parametrize("text, options, message", [
    ("<a/>" + "\n" * 100000, {}, "safety limit exceeded: XML input exceeds 100000 lines"),
    ("<a/>", {"max_pages": 0}, "safety limit exceeded: XML conversion requires at least one page; max_pages is zero"),
    ('<!DOCTYPE a [<!ENTITY e SYSTEM "e.ent">]><a>&e;</a>', {}, "XML document type declarations are not supported"),
    ("<a>" + "<b k='v'>t</b>" * 70000 + "</a>", {}, "XML preview exceeds 200000 rendered rows"),
], ids=["lines", "no-pages", "doctype", "rows"])
def test_budgets(fails, text, options, message):
    assert message in fails(text, "bad.xml", **options)


def test_line_budget_edges_and_event_option(convert):
    assert lines(convert("<a/>" + "\n" * 99999, "edge.xml")) == ["/a (element)"]
    assert lines(convert("<a>" + "x" * 1048569 + "</a>", "wide.xml"))[0] == "/a (element)"
    # Lines are not measured: a document on one line of 1.4 MB reads as any other.
    assert lines(convert("<a>" + "x" * 1400000 + "</a>", "wider.xml"))[0] == "/a (element)"
    # The outline's event budget is its own; the option does not lower it.
    assert len(lines(convert("<a>" + "<b/>" * 20 + "</a>", "many.xml", max_xml_events=10))) == 21


def test_raised_max_xml_events_lifts_the_outline_caps(convert, fails):
    text = "<a>\n" + "<b/>\n" * 100000 + "</a>"
    assert fails(text, "big.xml") == ("safety limit exceeded: XML input exceeds 100000 lines; "
                                      "raise max_xml_events to read more")
    assert len(lines(convert(text, "big.xml", max_xml_events=5000100))) == 100001
    # Rows and events grow in proportion to the option too.
    rows = "<a>" + "<b k='v'>t</b>" * 70000 + "</a>"
    assert fails(rows, "rows.xml") == ("safety limit exceeded: XML preview exceeds 200000 rendered rows; "
                                       "raise max_xml_events to read more")
    assert len(lines(convert(rows, "rows.xml", max_xml_events=6000000))) == 210001
    events = "<a>" + ("<!--c-->" * 40 + "\n") * 10001 + "</a>"
    assert fails(events, "ev.xml").endswith("exceeds 400000 XML events; raise max_xml_events to read more")
    assert fails("<a>" + "<b/>" * 200000 + "</a>", "nodes.xml").endswith(
        "node/depth limit exceeded; raise max_xml_events to read more")


@pytest.mark.parametrize("text, name, message", [
    ('<a b="&#0;"/>', "bad.xml", "invalid input: invalid XML attribute value: character reference '&#0;'"),
    ('<p:a xmlns:q="urn:q"/>', "bad.xml", "invalid input: XML uses an undeclared namespace prefix 'p'"),
    ('<!DOCTYPE a [<!ENTITY e "<b/>">]><a>&e;</a>', "bad.xml", "invalid input: XML entities that hold markup are not"),
    # A format's own label is still followed by the word.
    ('<a b="&#0;"/>', "bad.gpx", "invalid input: invalid GPX XML attribute value: character reference '&#0;'"),
])
def test_messages_name_xml_once(fails, text, name, message):
    assert fails(text, name).startswith(message)
