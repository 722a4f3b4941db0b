"""OpenSCAD sources: keyword counts, declared names, comments and strings, and the errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

SOURCE = (
    'include <lib/secret_parts.scad>\n'
    'use <MCAD/gears.scad>\n'
    '/* a block comment with cube( inside\n'
    '   over two lines */ module box(size = 1) { cube(size); }\n'
    'function double(x) = x * 2; // cube( in a comment\n'
    'text("http://example.org // not a comment"); sphere (2);\n'
    'translate([1, 0, 0]) rotate(45) difference() { cylinder(h = 3); my_cube(1); cubes(2); }\n'
    'rotate_extrude() square(1);\n'
    'x = 1 == 2;\n'
)


def test_counts_and_definitions(convert):
    c = convert(SOURCE, "part.scad")
    assert c.report["source_format"] == "openscad"
    assert c.rows("Detail", 3) == [
        ["Source", "OpenSCAD", "lines=9 assignments=6"],
        ["Declarations", "1", "functions=1 definitions=2"],
        ["Geometry", "5", "transforms=3 booleans=1"],
        ["References", "0", "use=1 include=1"],
        ["Definition", "box", "name only; body not executed"],
        ["Definition", "double", "name only; body not executed"],
    ]
    assert "secret_parts" not in c.joined()
    assert len(c.warnings) == 2


@pytest.mark.parametrize("line, primitives", [
    ("cube(1);", "1"), ("cube (1);", "1"), ("cube\t(1);", "1"), ("cubes(1);", "0"), ("my_cube(1);", "0"),
    ("cube;", "0"), ('s = "a\\"b // x"; cube(1);', "1"), ('s = "// x"; cube(1);', "1"), ("é cube(1);", "1"),
])
def test_keyword_rule_and_strings(convert, line, primitives):
    c = convert(line + "\nmodule m() {}\n", "p.scad")
    assert c.rows("Detail", 3)[2][1] == primitives


@pytest.mark.parametrize("data, message", [
    ("/* open\ncube(1);\n", "invalid input: OpenSCAD source has an unterminated block comment"),
    ("x = 1;\nunion() {}\n", "invalid input: OpenSCAD source contains no recognized language constructs"),
    (b"cube(1);\n\xff", "invalid input: OpenSCAD input must be UTF-8: 1 byte at offset 9 forms no character"),
])
def test_errors(fails, data, message):
    assert fails(data, "p.scad") == message


def test_line_limit(fails):
    assert fails("cube(1);" + " " * 1048577, "p.scad") == "safety limit exceeded: OpenSCAD line exceeds 1048576 bytes"
