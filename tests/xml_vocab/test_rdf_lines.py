"""Turtle, N-Triples and N-Quads through the line scanner: statement rows, the quad rule, the
line warnings and the limits."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

A, B, C, G = "<http://a/s>", "<http://a/p>", "<http://a/o>", "<http://a/g>"


def table(c, width=3):
    return c.rows("Object", width)


def test_ntriples_one_statement_per_line(convert):
    c = convert(f"{A} {B} {C} .\n{A} {B} \"two\" .\n<http://x> {B} {C} .\n", "g.nt")
    assert table(c) == [[A, B, C], [A, B, '"two"'], ["<http://x>", B, C]]
    assert c.warnings == []


@pytest.mark.parametrize("text, rows", [
    (f"{A} {B} {C} .", [[A, B, C]]),
    (f"{A} {B} {C}.", [[A, B, C]]),
    (f"{A} {B} {C} , <http://a/o2> .", [[A, B, C], [A, B, "<http://a/o2>"]]),
    (f"{A} {B} {C} ;\n  <http://a/p2> \"x\" .", [[A, B, C], [A, "<http://a/p2>", '"x"']]),
    (f"{A} {B} {C};\n  <http://a/p2> \"x\".", [[A, B, C], [A, "<http://a/p2>", '"x"']]),
    (f'{A} {B} "a, b c"@en .', [[A, B, '"a, b c"@en']]),
    (f"{A} {B} 1.5 .", [[A, B, "1.5"]]),
    (f"{A} {B} wait... .", [[A, B, "wait..."]]),
])
def test_statements(convert, text, rows):
    c = convert("@prefix ex: <http://a/> .\n" + text + "\n", "g.ttl")
    assert table(c) == rows
    assert c.warnings == ["RDF prefix declarations are displayed without namespace expansion (1)"]


def test_object_on_next_line_warns(convert):
    c = convert(f"@prefix ex: <http://a/> .\n{A} {B}\n  {C} .\n", "g.ttl")
    assert table(c) == [[A, B, C]]
    assert "RDF line 2 continues a statement without a terminator" in c.warnings


def test_comma_at_line_end_warns(convert):
    c = convert(f"@prefix ex: <http://a/> .\n{A} {B} {C} ,\n  <http://a/o2> .\n", "g.ttl")
    assert table(c) == [[A, B, C], [A, B, "<http://a/o2>"]]
    assert "RDF line 2 continues a statement without a terminator" in c.warnings


def test_quads_add_graph_column(convert):
    c = convert(f"{A} {B} {C} {G} .\n{A} {B} {C} .\n", "g.nq")
    assert table(c, 4) == [[A, B, C, G], [A, B, C, ""]]


def test_comment_after_statement_is_not_read(convert):
    c = convert(f"{A} {B} {C} . # a comment, with a comma\n{A} {B} \"#not a comment\" . #c\n"
                f"<http://a/s#frag> {B} {C} .\n", "g.nt")
    assert table(c) == [[A, B, C], [A, B, '"#not a comment"'], ["<http://a/s#frag>", B, C]]


def test_open_statement_at_end_and_sorted_warnings(convert):
    c = convert(f"@prefix ex: <http://a/> .\n{A} {B} {C} ;\n", "g.ttl")
    assert table(c) == [[A, B, C]]
    assert c.warnings == sorted(c.warnings)
    assert "RDF input ended with an incomplete statement" in c.warnings


def test_long_term_cut_and_crlf(convert):
    long = "<http://a/" + "é" * 600 + ">"
    c = convert(f"{A} {B} {long} .\r\n{A} {B} {C} .\r\n", "g.nt")
    cells = table(c)
    assert cells[0][2].replace(" ", "") == long[:512]
    assert cells[1] == [A, B, C]


@pytest.mark.parametrize("data, message", [
    ("@prefix ex: <http://a/> .\n", "invalid input: RDF input contains no renderable statements"),
    (b"<http://a> <http://b> \"\xff\" .\n", "invalid input: RDF input is not UTF-8: "),
    ("# only a comment\n\n", "invalid input: RDF input contains no renderable statements"),
])
def test_errors(fails, data, message):
    assert fails(data, "g.nt").startswith(message)


def test_line_limits(fails):
    assert fails("<a> <b> <" + "c" * 1048577 + "> .\n", "g.nt") == "safety limit exceeded: RDF line exceeds 1048576 bytes"
    assert fails("\n" * 1000001, "g.nt") == "safety limit exceeded: RDF input exceeds 1000000 lines"


def test_statement_limit(fails):
    assert fails(f"{A} {B} {C} .\n" * 200001, "g.nt") == "safety limit exceeded: RDF exceeds 200000 statements"
