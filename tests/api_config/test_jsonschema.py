"""JSON Schema documents: the JSON walk in pre-order with members in key order, the YAML
property scan by relative indentation, metadata, references and the refusals."""

import json

import pytest
from api_config_helpers import cells_after, same_cells

N1 = ("JSON Schema `$ref`, `$id`, URI values, regular-expression patterns, examples, and format annotations are "
      "displayed inertly and are never resolved, fetched, executed, or evaluated")
N2 = "JSON Schema reference(s) were retained as text and not resolved"
DIALECT = "https://json-schema.org/draft/2020-12/schema"


def rows(c):
    return cells_after(c.texts(), "Details")


def check_rows(c, expected):
    assert same_cells(rows(c), expected), rows(c)


def test_json_walk_order_paths_and_constraints(convert):
    doc = {"$schema": DIALECT, "$id": "urn:x", "title": "Person", "type": "object",
           "properties": {"b": {"type": "string"}, "a": {"type": "integer", "minimum": 0},
                          "first name": {"type": ["string", "null"], "items": {"$ref": "#/$defs/N"}},
                          "_id": {"const": None, "enum": [1, 2], "maxLength": 2.5},
                          "1st": {"pattern": "^[a-z]+$", "default": {"k": 1}, "uniqueItems": True}},
           "required": ["a"],
           "$defs": {"N": {"type": "number", "examples": [{"$ref": 1}]}},
           "prefixItems": [{"type": "string"}, True, {"type": "null"}]}
    c = convert(json.dumps(doc, indent=1), "p.schema.json")
    assert c.report["source_format"] == "jsonschema"
    assert c.texts()[1:4] == [f"Dialect: {DIALECT}", "ID: urn:x", "Title: Person"]
    check_rows(c, ["$", "type: object; title: Person; required: 1",
                   '$["1st"]', "type: schema; default={1 key(s)}, pattern=^[a-z]+$, uniqueItems=true",
                   "$._id", "type: schema; enum: 2; const=null, maxLength=2.5",
                   "$.a", "type: integer; minimum=0", "$.b", "type: string",
                   '$["first name"]', "type: array",
                   '$["first name"][]', "type: $ref; $ref: #/$defs/N",
                   "$#$defs/N", "type: number",
                   "$#prefixItems[0]", "type: string", "$#prefixItems[2]", "type: null"])
    assert c.warnings == [N1, N2]


@pytest.mark.parametrize("doc, ok", [
    ({"title": "T", "type": "object"}, True),
    ({"definitions": 1}, True),
    ({"title": "T"}, False),
    ({"type": "object", "items": {}}, False),
])
def test_shape(convert, fails, doc, ok):
    text = json.dumps(doc, indent=1)
    if ok:
        assert rows(convert(text, "a.schema.json"))[0] == "$"
    else:
        # Not a schema by its shape: shown as the JSON it is.
        c = convert(text, "a.schema.json")
        assert c.report["source_format"] == "json"
        assert c.warnings[0] == "not a JSON Schema file; shown as JSON"


def test_metadata_none(convert):
    c = convert('{"properties": {}}', "a.schema.json")
    assert c.texts()[1] == "Schema metadata: (none)"
    assert c.warnings == [N1]


YAML = """$schema: https://json-schema.org/draft/2020-12/schema
title: "Order" # the order
type: object
properties:
  id:
    type: string
    format: uuid
  lines:
    type: array
    minItems: 1
    items:
      $ref: '#/$defs/Line'
required: [id]
"""


def test_yaml_scan(convert):
    c = convert(YAML, "order.schema.yaml")
    assert c.texts()[1:3] == ["Dialect: https://json-schema.org/draft/2020-12/schema", "Title: Order"]
    check_rows(c, ["$", "type: object; title: Order", "$.id", "type: string; format: uuid",
                   "$.lines", "type: array; minItems=1, items=, $ref=#/$defs/Line"])
    assert c.warnings == [N1, N2]


def test_yaml_four_space_file_reads_as_its_two_space_twin(convert):
    four = "\n".join(" " * (2 * (len(l) - len(l.lstrip(" ")))) + l.lstrip(" ") for l in YAML.splitlines()) + "\n"
    assert convert(four, "a.schema.yaml").texts() == convert(YAML, "b.schema.yaml").texts()


def test_yaml_root_without_title(convert):
    check_rows(convert("$defs:\n  a:\n    type: string\n", "a.schema.yaml"), ["$", "type: schema; title:"])


@pytest.mark.parametrize("text, message", [
    ("\ufeff{\"title\": \"x\"}", "invalid JSON Schema JSON: "),
    ("{\"$schema\": 1, \"a\": " + "[" * 100 + "]" * 100 + "}", "JSON Schema nesting exceeds 100 levels"),
    ("a: [\n", "YAML"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "a.schema.json")


def test_array_text_takes_the_yaml_path(convert):
    # The page text is stripped, so the empty title shows as "title:".
    check_rows(convert("[1]", "a.schema.json"), ["$", "type: schema; title:"])


def test_deep_properties_fail_in_the_walk_or_budget(fails):
    node = {"type": "string"}
    for _ in range(60):
        node = {"properties": {"p": node}}
    assert "JSON Schema nesting exceeds 100 levels" in fails(json.dumps(node), "a.schema.json")


@pytest.mark.parametrize("block, shown", [
    ("title: >-\n  A folded\n  title\n", "Title: A folded title"),
    ("title: |\n  Two\n  lines\n", "Title: Two\nlines"),
    ("title: >\n  a\n\n  b\n", "Title: a\nb"),
    ("title: |2- # indicated\n    deeper\n  next\n", "Title: deeper\nnext"),
    ("title: >+\n  kept\n\n", "Title: kept"),
])
def test_yaml_block_scalar_is_its_text(convert, block, shown):
    c = convert("$schema: https://json-schema.org/draft/2020-12/schema\n" + block + "type: object\n"
                "properties:\n  a:\n    type: string\n    description: |\n      Line one\n      b: not a key\n",
                "x.schema.yaml")
    texts = c.texts()
    assert "\n".join(texts[2:2 + shown.count("\n") + 1]) == shown
    check_rows(c, ["$", "type: object; title: " + " ".join(shown[7:].split()), "$.a",
                   "type: string; description: Line one b: not a key"])
