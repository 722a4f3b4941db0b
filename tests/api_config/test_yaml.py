"""YAML files through the bounded loader: path rows in document order, inert aliases and
tags, duplicate keys, budgets and the loader's errors."""

import pytest

EXAMPLE = "base: &b {x: 1}\nname: demo\nitems: [a, b]\nempty: {}\n1x: *b\n"


def rows(converted):
    return converted.texts()


def test_example_rows_and_alias_notice(convert):
    c = convert(EXAMPLE, "a.yaml")
    assert rows(c) == ["YAML data", "Document 1", '$.base.x (scalar): "1"', '$.name (scalar): "demo"',
                       '$.items[0] (scalar): "a"', '$.items[1] (scalar): "b"', "$.empty (mapping): {}",
                       '$["1x"] (alias): *b (not expanded)']
    assert c.warnings == ["1 YAML alias reference(s) are shown as placeholders and were not expanded"]
    page = c.report["pages"][0]
    assert page["warnings"] == c.warnings
    assert c.report["source_format"] == "yaml"


@pytest.mark.parametrize("text, expected", [
    ("", []),
    ("# only a comment\n", []),
    ("hello\n", ['$ (scalar): "hello"']),
    ("[]\n", ["$ (sequence): []"]),
    ("{}\n", ["$ (mapping): {}"]),
    ("key:\n", ['$.key (scalar): ""']),
    ("port: 8080\nx: null\n", ['$.port (scalar): "8080"', '$.x (scalar): "null"']),
    ('s: "a\\n\\"b\\""\n', ['$.s (scalar): "a\\n\\"b\\""']),
    ("<<: *b\n", None),
    ("$ref: x\n_x1: y\n'a b': z\n'': e\n", ['$.$ref (scalar): "x"', '$._x1 (scalar): "y"',
                                            '$["a b"] (scalar): "z"', '$[""] (scalar): "e"']),
    ("--- \n...\n", ['$ (scalar): ""']),
])
def test_rows(convert, fails, text, expected):
    if expected is None:
        assert "undefined alias" in fails(text, "a.yaml")
        return
    heading = ["YAML data"] + (["Document 1"] if text.strip() and not text.startswith("#") else [])
    assert rows(convert(text, "a.yaml")) == heading + expected


def test_merge_key_and_alias_key_are_not_expanded(convert):
    c = convert("base: &k {a: 1}\nm:\n  <<: *k\n*k : v\n", "a.yaml")
    assert '$.m["<<"] (alias): *k (not expanded)' in rows(c)
    assert '$["*k"] (scalar): "v"' in rows(c)
    assert c.warnings == ["2 YAML alias reference(s) are shown as placeholders and were not expanded"]


def test_documents_tags_and_duplicates(convert):
    c = convert("a: 1\na: 2\nb: {a: 3}\n---\n!!int 5\n---\n!custom x\n", "a.yaml")
    r = rows(c)
    assert r[:7] == ["YAML data", "Document 1", '$.a (scalar): "1"', '$.a (scalar): "2"', '$.b.a (scalar): "3"',
                     "Document 2", '$ (scalar): "5"']
    assert r[7:] == ["Document 3", '$ (scalar): "x"']
    assert c.warnings == [
        "2 YAML custom-tagged node(s) are displayed as inert data; tag semantics were not applied",
        "1 duplicate YAML mapping key(s) are shown as separate path rows"]


def test_billion_laughs_is_not_expanded(convert):
    lines = ['a0: &a0 ["lol","lol","lol","lol","lol","lol","lol","lol","lol"]']
    for i in range(1, 10):
        lines.append(f"a{i}: &a{i} [" + ",".join([f"*a{i - 1}"] * 9) + "]")
    c = convert("\n".join(lines) + "\n", "bomb.yaml")
    assert '$.a9[0] (alias): *a8 (not expanded)' in rows(c)
    assert c.warnings == ["81 YAML alias reference(s) are shown as placeholders and were not expanded"]


def nested(levels):
    return "[" * levels + "]" * levels + "\n"


def test_nesting_limit(convert, fails):
    assert rows(convert(nested(80), "a.yaml"))[-1].endswith("(sequence): []")
    assert fails(nested(81), "a.yaml").endswith("YAML nesting exceeds 80 levels")


@pytest.mark.parametrize("text, message", [
    ("a: [1, 2\n", "invalid YAML input: "),
    ("x\n" * 100001, "YAML input exceeds 100000 lines"),
    ("a: " + "x" * 1048577 + "\n", "YAML line exceeds 1048576 bytes"),
    ("---\n" * 101, "YAML stream exceeds 100 documents"),
    (b"a: \xff\n", "YAML input must be UTF-8: 1 byte at offset 3 forms no character"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "a.yaml")


def test_parse_error_names_its_position(fails):
    message = fails("a: [1, 2\n", "a.yaml")
    assert message.startswith("invalid input: invalid YAML input: ")
    assert " at byte " in message and " line " in message and " column " in message


def test_raised_max_xml_events_lifts_the_line_cap(convert, fails):
    text = "# c\n" * 100000 + "a: 1\n"
    assert fails(text, "a.yaml") == ("safety limit exceeded: YAML input exceeds 100000 lines; "
                                      "raise max_xml_events to read more")
    assert rows(convert(text, "a.yaml", max_xml_events=5000050))[-1] == '$.a (scalar): "1"'
    # The vocabulary readers keep the loader's fixed caps.
    assert fails("openapi: 3.0.0\n" + text, "a.openapi.yaml", max_xml_events=10000000).endswith(
        "YAML input exceeds 100000 lines")


def test_exact_line_count_and_scalar_size_pass(convert):
    assert rows(convert("# c\n" * 99999 + "a: 1\n", "a.yaml"))[-1] == '$.a (scalar): "1"'
    c = convert("k: " + "y" * 1048573 + "\n", "a.yaml")
    assert c.report["page_count"] >= 1


def test_long_path_is_cut_on_a_character_boundary(convert):
    # 600 bytes a key, two per character: the seventh key's path (4208 bytes) is cut, and so
    # is the leaf's, built on the cut path.
    key = "é" * 300
    text = "".join("  " * level + key + ":\n" for level in range(7)) + "  " * 7 + "leaf: 1\n"
    c = convert(text, "a.yaml")
    assert c.warnings == ["2 YAML field path(s) were truncated to 4096 bytes for display"]
    # The pages decode as UTF-8 (no character was split), and the leaf's own key was cut away.
    text = "".join(c.texts())
    assert '(scalar): "1"' in text and "leaf" not in text and "\ufffd" not in text


def test_max_pages_zero_after_load(fails):
    assert fails("a: 1\n", "a.yaml", max_pages=0).endswith(
        "YAML conversion requires at least one page; max_pages is zero")
    assert "invalid YAML input: " in fails("a: [\n", "a.yaml", max_pages=0)


def test_detected_by_name_only(convert, fails):
    assert convert("a: 1\n", "config.YML").report["source_format"] == "yaml"


COMPLEX_NOTE = "1 YAML complex mapping key(s) are shown as their source text and were not expanded"


@pytest.mark.parametrize("text, expected", [
    ("a: 1\n? [x, y]\n: z\nb: 2\n", ['$.a (scalar): "1"', '$["[x, y]"] (scalar): "z"', '$.b (scalar): "2"']),
    ("? {k: [1, 2]}\n: v\n", ['$["{k: [1, 2]}"] (scalar): "v"']),
    ("? - p\n  - q\n: [r]\n", ['$["- p - q"][0] (scalar): "r"']),
    ("m:\n  ? [a]\n  : {n: 1}\n", ['$.m["[a]"].n (scalar): "1"']),
])
def test_complex_key_shows_its_source_text_and_the_rest_is_read(convert, text, expected):
    c = convert(text, "k.yaml")
    assert rows(c) == ["YAML data", "Document 1"] + expected
    assert c.warnings == [COMPLEX_NOTE]


def test_alias_shows_the_anchor_name_the_file_gives(convert):
    c = convert("base: &base {a: 1}\nuse: *base\nlist: [&x 1, *x, *base]\n", "a.yaml")
    assert rows(c)[-4:] == ['$.use (alias): *base (not expanded)', '$.list[0] (scalar): "1"',
                            '$.list[1] (alias): *x (not expanded)', '$.list[2] (alias): *base (not expanded)']


@pytest.mark.parametrize("text, expected", [
    ('s: "a   b"\n', '$.s (scalar): "a   b"'),
    ("s: '// ||  ||__'\n", '$.s (scalar): "// ||  ||__"'),
    ('s: "\\uFFFF"\n', '$.s (scalar): "\\uffff"'),
])
def test_scalar_shown_as_the_file_has_it(convert, text, expected):
    assert rows(convert(text, "a.yaml"))[2] == expected
