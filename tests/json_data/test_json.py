"""Generic JSON: every value listed by path in document order, repeated names kept, number
and string display, the budgets and the reader's error positions."""

import pytest
from json_helpers import convert, fails  # noqa: F401


def lines(c):
    texts = c.texts()
    assert texts[0] == "JSON data"
    return texts[1:]


def test_document_order_and_repeated_names(convert):
    c = convert('{"b": 1, "a": 1, "a": 2, "n": null, "t": true, "e": [], "o": {}}', "doc.json")
    assert c.report["source_format"] == "json"
    assert lines(c) == ["$.b (number): 1", "$.a (number): 1", "$.a (number): 2", "$.n (null): null",
                        "$.t (boolean): true", "$.e (array): []", "$.o (object): {}"]
    assert c.report["warnings"] == []
    assert c.root().find("{http://www.w3.org/2000/svg}title").text == "JSON data"


@pytest.mark.parametrize("text, expected", [
    ("42", ["$ (number): 42"]),
    ("[]", ["$ (array): []"]),
    ('{"1x": 0, "a b": 0, "\u00e9": 0, "": 0, "_x": 0, "$x": 0}',
     ['$["1x"] (number): 0', '$["a b"] (number): 0', '$["\u00e9"] (number): 0', '$[""] (number): 0',
      "$._x (number): 0", "$.$x (number): 0"]),
    ('[[1, [2]], {"k": [true]}]', ["$[0][0] (number): 1", "$[0][1][0] (number): 2", "$[1].k[0] (boolean): true"]),
    ('"a\\nb\\u0001\\"\u00e9"', ['$ (string): "a\\nb\\u0001\\"\u00e9"']),
    ("18446744073709551615", ["$ (number): 18446744073709551615"]),
    ("-9223372036854775808", ["$ (number): -9223372036854775808"]),
])
def test_values(convert, text, expected):
    assert lines(convert(text, "v.json")) == expected


def test_normalized_numbers_are_counted(convert):
    c = convert("[1.0, 1e2, 0.1, 1e20, 1e-7, -0.0, 18446744073709551616, 1e-400]", "n.json")
    assert lines(c) == ["$[0] (number): 1", "$[1] (number): 100", "$[2] (number): 0.1",
                        "$[3] (number): 100000000000000000000", "$[4] (number): 0.0000001", "$[5] (number): -0",
                        "$[6] (number): 18446744073709551616", "$[7] (number): 0"]
    assert c.warnings == ["7 JSON decimal/exponent number(s) were normalized for display; original number spelling "
                          "is not retained"]


@pytest.mark.parametrize("data, message", [
    (b"", "invalid input: invalid JSON input: EOF while parsing a value at line 1 column 0"),
    (b"  \n ", "invalid input: invalid JSON input: EOF while parsing a value at line 2 column 1"),
    (b"{} {}", "invalid input: invalid trailing JSON data: trailing characters at line 1 column 4"),
    (b"\xef\xbb\xbf{}", "invalid input: invalid JSON input: expected value at line 1 column 1"),
    (b"[1,\n 1e400]", "invalid input: invalid JSON input: number out of range at line 2 column 2"),
    (b"[tru]", "invalid input: invalid JSON input: expected ident at line 1 column 5"),
    (b'{"a" 1}', "invalid input: invalid JSON input: expected `:` at line 1 column 6"),
    (b"[\xff]", "invalid input: JSON input must be UTF-8: 1 byte at offset 1 forms no character"),
])
def test_reader_errors(fails, data, message):
    assert fails(data, "bad.json") == message


# Ten pages of values before the fault: the text is refused whole, with the reader's message,
# and no page is written (the text is read through before its first line is laid out).
LONG = ",".join(f'{{"n": {i}, "s": "v {i}"}}' for i in range(150))


@pytest.mark.parametrize("data, message", [
    ("[" + LONG + "] x", "invalid input: invalid trailing JSON data: trailing characters at line 1 column 3533"),
    ("[" + LONG + ", tru]", "invalid input: invalid JSON input: expected ident at line 1 column 3536"),
    ("[" + LONG + "," + "[" * 101 + "]" * 101 + "]", "safety limit exceeded: JSON nesting exceeds 100 levels"),
    ("[" + LONG + ', "' + "x" * 2097153 + '"]', "safety limit exceeded: JSON string exceeds 2097152 bytes"),
], ids=["trailing", "syntax", "nesting", "string"])
def test_a_fault_after_many_lines_writes_no_page(convert, fails, data, message):
    assert len(convert("[" + LONG + "]", "long.json").pages) >= 10
    assert fails(data, "bad.json") == message


def test_nesting_limit(convert, fails):
    c = convert("[" * 101 + "]" * 101, "deep.json")
    assert " ".join(lines(c)) == "$" + "[0]" * 100 + " (array): []"
    assert fails("[" * 102 + "]" * 102, "deep.json") == "safety limit exceeded: JSON nesting exceeds 100 levels"
    # Deeper than the reader's own limit still meets the viewer's budget first.
    assert fails("[" * 200, "deep.json") == "safety limit exceeded: JSON nesting exceeds 100 levels"


def test_value_budget(convert, fails):
    assert len(lines(convert("[" + ",".join(["0"] * 199999) + "]", "many.json"))) == 199999
    assert fails("[" + ",".join(["0"] * 200000) + "]", "many.json") == (
        "safety limit exceeded: JSON contains more than 200000 values; raise max_xml_events to read more")


def test_raised_max_xml_events_lifts_the_value_and_text_caps(convert, fails):
    doc = "[" + ",".join(["7"] * 200001) + "]"
    assert fails(doc, "many.json", max_xml_events=5000000).endswith("raise max_xml_events to read more")
    c = convert(doc, "many.json", max_xml_events=10000000)
    assert c.report["warnings"] == [] and c.texts()[-1] == "$[200000] (number): 7"
    # The caps grow in proportion to the option: twice the default allows twice the values.
    assert fails("[" + ",".join(["7"] * 400000) + "]", "more.json", max_xml_events=10000000) == (
        "safety limit exceeded: JSON contains more than 400000 values; raise max_xml_events to read more")
    # A lowered option keeps the fixed caps.
    assert len(lines(convert("[1, 2]", "few.json", max_xml_events=10))) == 2


def test_string_and_key_budgets(fails, convert):
    assert fails('["' + "a" * 2097153 + '"]', "s.json") == "safety limit exceeded: JSON string exceeds 2097152 bytes"
    assert fails('{"' + "a" * 2097153 + '": 1}', "k.json") == (
        "safety limit exceeded: JSON object key exceeds 2097152 bytes")
    assert convert('["' + "a" * 2097152 + '"]', "s.json").report["page_count"] >= 1


def test_long_paths_are_cut_on_a_character_boundary(convert):
    key = "\u00e9" * 1500  # 3000 bytes, two bytes per character
    c = convert('{"%s": {"%s": {"b": 1}}}' % (key, key), "p.json")
    assert c.warnings == ["2 JSON field path(s) were truncated to 4096 bytes for display"]
    # The member path of "b" passes 4096 bytes too, so its name is cut off after the dot.
    joined = " ".join(lines(c))
    assert "\ufffd" not in c.joined() and joined.endswith("\u00e9. (number): 1")
    assert len(joined.encode()) == 4096 + len(" (number): 1")


def test_preview_text_budget(fails):
    item = '"' + "x" * 2000 + '"'
    doc = "[" + ",".join([item] * 17000) + "]"
    assert fails(doc, "big.json") == (
        "safety limit exceeded: JSON preview text exceeds 33554432 bytes; raise max_xml_events to read more")
    assert fails(doc, "big.json", max_xml_events=5100000) == (
        "safety limit exceeded: JSON preview text exceeds 34225520 bytes; raise max_xml_events to read more")


@pytest.mark.parametrize("text, expected", [
    ("[123456789012345678901234567890]", "$[0] (number): 123456789012345678901234567890"),
    ("[-123456789012345678901234567890]", "$[0] (number): -123456789012345678901234567890"),
    ("[-0]", "$[0] (number): -0"),
    ('["\\uFFFF"]', '$[0] (string): "\\uffff"'),
    ('["a\\uFFFEb"]', '$[0] (string): "a\\ufffeb"'),
    ('["a   b", " c"]', '$[0] (string): "a   b"'),
    ('["new\\u00a0line", 1]', '$[0] (string): "new\\u00a0line"'),
    ('["a\\u2028b\\u2029c\\u3000d"]', '$[0] (string): "a\\u2028b\\u2029c\\u3000d"'),
])
def test_values_shown_as_the_file_has_them(convert, text, expected):
    c = convert(text, "v.json")
    assert lines(c)[0] == expected
    assert c.warnings == []


@pytest.mark.parametrize("text, message", [
    ('["\\uDFAA"]', "lone trailing surrogate in hex escape at line 1 column 3"),
    ('["\\ud800"]', "lone leading surrogate in hex escape at line 1 column 3"),
    ('["x\\ud800\\u0041"]', "lone leading surrogate in hex escape at line 1 column 4"),
])
def test_lone_surrogates_are_named(fails, text, message):
    assert fails(text.encode(), "v.json") == "invalid input: invalid JSON input: " + message
