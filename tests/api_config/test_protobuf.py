"""Protocol Buffers: member rows of every definition under its qualified name, nested ones at any
depth and layout, an opening brace on the line after the definition, and the refusals."""

import pathlib

import pytest
from api_config_helpers import cells_after, same_cells

N1 = ("Protocol Buffers imports, options, annotations, default values and URLs remain inert; no protoc/code "
      "generation, external file access, RPC call or message validation is performed")
EXAMPLE = (pathlib.Path(__file__).parents[2] / "fuzz/corpus/protobuf_fuzz/example.proto").read_text()


def rows(c):
    return cells_after(c.texts(), "Number / options")


def check(c, expected):
    assert same_cells(rows(c), expected), rows(c)


def test_example(convert):
    c = convert(EXAMPLE, "demo.proto")
    assert c.report["source_format"] == "protobuf"
    assert c.texts()[1:5] == ['syntax = "proto3"', "package demo.v1", "Definitions: 5", "Members: 9"]
    check(c, ["User", "field", "name", "string", "1",
              "User", "field", "emails", "repeated string", "2 [packed = true]",
              "User", "field", "counts", "map<string, int32>", "3",
              "User.Address", "field", "city", "string", "4",
              "User", "oneof field", "phone", "string", "5",
              "Level", "enum value", "LEVEL_UNSPECIFIED", "", "0",
              "Level", "enum value", "LEVEL_HIGH", "", "1 [deprecated = true]",
              "Users", "rpc", "Get", "Get (GetRequest) returns (User)", "",
              "Users", "rpc", "List", "List (ListRequest) returns (stream User)", "",
              "Empty", "message", "", "", ""])
    assert c.warnings == [N1, "1 protobuf import(s) were not opened", "1 protobuf option line(s) were omitted from the table"]


def test_brace_on_the_next_line_gives_one_definition(convert):
    allman = "message A\n{\n  int32 x = 1;\n}\nmessage B\n{\n}\n"
    same_line = "message A {\n  int32 x = 1;\n}\nmessage B {\n}\n"
    a = convert(allman, "a.proto")
    check(a, ["A", "field", "x", "int32", "1", "B", "message", "", "", ""])
    b = convert(same_line, "b.proto")
    check(b, ["A", "field", "x", "int32", "1", "B", "message", "", "", ""])


@pytest.mark.parametrize("text, expected", [
    ("oneof top {\n  string a = 1;\n}\n", ["top", "oneof field", "a", "string", "1"]),
    ("extend Foo {\n  int32 bar = 100;\n}\n", ["Foo", "field", "bar", "int32", "100"]),
    ("message M {\n  option deprecated = true;\n  reserved 2, 3;\n  int32 a = 1; // note = 5;\n}\n",
     ["M", "field", "a", "int32", "1"]),
    ("optional int32 a = 1;\nmessage M { int32 b = 2; }\n", ["M", "field", "b", "int32", "2"]),
])
def test_rows(convert, text, expected):
    check(convert(text, "x.proto"), expected)


NESTED_ROWS = ["Outer", "field", "a", "int32", "1",
               "Outer.Inner", "field", "b", "string", "1",
               "Outer.Inner", "field", "c", "int64", "2",
               "Outer.Kind", "enum value", "K0", "", "0",
               "Outer.Kind", "enum value", "K1", "", "1",
               "Outer", "field", "inner", "Inner", "2",
               "Outer", "field", "kind", "Kind", "3",
               "Other", "field", "z", "bool", "1"]
NESTED = ('syntax = "proto3";\nmessage Outer {\n  int32 a = 1;\n  message Inner {\n    string b = 1;\n    int64 c = 2;\n  }\n'
          '  enum Kind {\n    K0 = 0;\n    K1 = 1;\n  }\n  Inner inner = 2;\n  Kind kind = 3;\n}\n'
          'message Other { bool z = 1; }\n')


@pytest.mark.parametrize("text", [
    NESTED,
    # the inner message on one line
    NESTED.replace("message Inner {\n    string b = 1;\n    int64 c = 2;\n  }", "message Inner { string b = 1; int64 c = 2; }"),
    # everything on one line, block comments between the members
    " ".join(NESTED.split()).replace("int32 a = 1;", "int32 a = 1; /* first */"),
    # braces on lines of their own
    NESTED.replace(" {\n", "\n{\n"),
])
def test_nested_definitions_under_their_qualified_names(convert, text):
    c = convert(text, "n.proto")
    assert c.texts()[1:4] == ['syntax = "proto3"', "Definitions: 4", "Members: 8"]
    check(c, NESTED_ROWS)


def test_nesting_at_depth(convert):
    c = convert("message A { message B { message C { enum E { X = 0; } int32 f = 1; } } }\n", "d.proto")
    check(c, ["A.B.C.E", "enum value", "X", "", "0", "A.B.C", "field", "f", "int32", "1", "A.B", "message", "", "", "",
              "A", "message", "", "", ""])


@pytest.mark.parametrize("text, message", [
    ('syntax = "proto3";\npackage a;\n', "Protocol Buffers input contains no message, enum or service members"),
    ("message M {\n  int32 a = 1;\n", "Protocol Buffers input has an unclosed declaration"),
    ("message M {\n" + "x" * 1048577 + "\n}\n", "Protocol Buffers line 2 exceeds 1048576 bytes"),
    ("\n" * 500001, "Protocol Buffers input exceeds 500000 lines"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "x.proto")
