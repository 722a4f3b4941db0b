"""GraphQL SDL: rows per field, enum value and bodiless definition; joined argument lists;
an opening brace on the line after the head; the refusals."""

import pytest
from api_config_helpers import cells_after, same_cells

W1 = ("GraphQL SDL descriptions, directives, default values, URLs, schema extensions and custom scalars are displayed "
      "inertly; no introspection, resolver, query, mutation or subscription is executed")

EXAMPLE = """type Query {   # the root type
  user(id: ID!): User
  users(
    first: Int
  ): [User]
}
enum Role { ADMIN }
union Item = User | Post
extend schema { query: Query }
"""


def rows(c):
    return cells_after(c.texts(), "Signature")


def check(c, expected):
    assert same_cells(rows(c), expected), rows(c)


def test_example(convert):
    c = convert(EXAMPLE, "s.graphql")
    assert c.report["source_format"] == "graphql"
    assert c.texts()[1:3] == ["Definitions: 3", "Fields: 3"]
    check(c, ["Query", "type", "user", "user(id: ID!): User", "Query", "type", "users", "users( first: Int ): [User]",
              "Role", "enum", "ADMIN", "ADMIN", "Item", "union", "", "= User | Post"])
    assert c.warnings == [W1, "1 GraphQL extension/unsupported top-level line(s) were omitted"]


def test_brace_on_the_next_line_opens_the_body(convert):
    allman = "type Query\n{\n  user(id: ID!): User\n  me: User\n}\nenum Role\n{\n  ADMIN\n  USER\n}\n"
    same_line = "type Query {\n  user(id: ID!): User\n  me: User\n}\nenum Role {\n  ADMIN\n  USER\n}\n"
    a = convert(allman, "a.graphql")
    assert a.texts() == convert(same_line, "b.graphql").texts()
    check(a, ["Query", "type", "user", "user(id: ID!): User", "Query", "type", "me", "me: User",
              "Role", "enum", "ADMIN", "ADMIN", "Role", "enum", "USER", "USER"])


@pytest.mark.parametrize("text, expected", [
    ("type Query {}\n", ["Query", "type", "", ""]),
    ("type Point { x: Float, y: Float }\n", ["Point", "type", "x", "x: Float, y: Float"]),
    ("enum Color { RED, GREEN, BLUE }\n", ["Color", "enum", "", ""]),
    ("extend type Query { x: Int }\n", ["Query", "extend type", "x", "x: Int"]),
    ("type A implements B & C @key(fields: \"id\") {\n  id: ID!\n}\n",
     ["A", "type", "id", "id: ID!"]),
    ('input F {\n  q: String = "a#b" # comment\n}\n', ["F", "input", "q", 'q: String = "a#b"']),
    ("directive @auth(requires: Role) on FIELD\n", ["auth", "directive", "", "(requires: Role) on FIELD"]),
    ("scalar Date\ntype T\n", ["Date", "scalar", "", "", "T", "type", "", ""]),
    ('"""\nA description with type words: type X {\n"""\ntype X {\n  a: Int\n}\n', ["X", "type", "a", "a: Int"]),
])
def test_rows(convert, text, expected):
    check(convert(text, "s.graphql"), expected)


def test_block_string_descriptions_are_skipped_whole(convert):
    # Prose inside a description spread over lines may hold "(", "{" or "name: text"; none
    # of it joins lines, opens a body or becomes a field.
    text = ('type Query {\n  """\n  The viewer (the user making the request\n  note: not a field {\n  """\n'
            '  viewer: User!\n  """One line"""\n  node(id: ID!): Node\n}\n')
    check(convert(text, "s.graphql"), ["Query", "type", "viewer", "viewer: User!", "Query", "type", "node",
                                       "node(id: ID!): Node"])


def test_unterminated_block_string_fails(fails):
    assert "GraphQL SDL has an unclosed definition or argument list" in fails('type Q {\n  a: Int\n}\n"""\nopen\n',
                                                                              "s.graphql")


def test_signature_of_a_definition_without_fields(convert):
    c = convert("type A implements B\n", "s.graphql")
    check(c, ["A", "type", "", "implements B"])


@pytest.mark.parametrize("text, message", [
    ("", "GraphQL SDL contains no type definitions or fields"),
    ("# only\n\"\"\"doc\"\"\"\n", "GraphQL SDL contains no type definitions or fields"),
    ("type Q {\n  a(x: Int: T\n}\n", "GraphQL SDL has an unclosed definition or argument list"),
    ("type Q {\n  a: Int\n", "GraphQL SDL has an unclosed definition or argument list"),
    ("type Q {\n" + "x" * 1048577 + "\n}\n", "GraphQL line 2 exceeds 1048576 bytes"),
    ("scalar A\n" * 500001, "GraphQL SDL exceeds 500000 lines"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "s.graphql")
