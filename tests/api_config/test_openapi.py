"""OpenAPI descriptions: the JSON walk and the YAML line scan give the same summary and one
row per operation; four-space files read as their two-space twins; references stay text."""

import json

import pytest
from api_config_helpers import cells_after, same_cells, widened

N1 = ("OpenAPI `$ref`, externalDocs, server URLs, callbacks, links, examples, and security schemes are displayed "
      "inertly and are never fetched or executed")
N2 = "OpenAPI reference(s) were retained as text and not resolved"
N3 = "OpenAPI document contains no HTTP path operations"

YAML_API = """openapi: 3.0.3
info:
  title: Pets
  version: "1.2"
  description: Demo API
servers:
  - url: https://api.example.org/v1
  - description: second
    url: https://staging.example.org
paths:
  /pets:
    get:
      operationId: listPets
      tags: [pets, store]
      summary: List
      parameters:
        - name: limit
          in: query
          description: How many
      responses:
        "404":
          description: missing
        200:
          description: ok
        default:
          description: error
        x-foo:
          description: ext
    post:
      description: Add
      responses:
        '201':
          $ref: '#/components/responses/Created'
"""


def rows(texts):
    return cells_after(texts, "Responses")


def check_rows(texts, expected):
    assert same_cells(rows(texts), expected), rows(texts)


def test_yaml_example(convert):
    c = convert(YAML_API, "api.openapi.yaml")
    texts = c.texts()
    assert texts[:6] == ["OpenAPI description", "Specification: 3.0.3", "Title: Pets", "API version: 1.2",
                         "Description: Demo API", "Servers: https://api.example.org/v1, https://staging.example.org"]
    check_rows(texts, ["GET /pets", "listPets [tags: [pets, store]]\n [params: 1]", "List", "200, 404, default",
                "POST /pets", "", "Add", "201"])
    assert c.warnings == [N1, N2]
    assert c.report["source_format"] == "openapi"




def test_four_space_file_reads_as_its_two_space_twin(convert):
    two = YAML_API
    assert convert(widened(two), "a.openapi.yaml").texts() == convert(two, "b.openapi.yaml").texts()
    assert len(rows(convert(widened(two), "a.openapi.yaml").texts())) == 8


def test_summary_comes_only_from_directly_under_the_operation(convert):
    text = ("openapi: 3.1.0\npaths:\n  /a:\n    get:\n      parameters:\n        - name: q\n"
            "          description: the query\n      responses:\n        '200':\n          description: fine\n"
            "      summary: Fetch\n    put:\n      responses:\n        '204':\n          description: done\n")
    check_rows(convert(text, "a.yaml").texts(), ["GET /a", "[params: 1]", "Fetch", "200", "PUT /a", "", "", "204"])


def test_json_example(convert):
    doc = {"openapi": 3, "swagger": "2.0", "info": {"title": "T", "version": 7},
           "servers": [{"url": "https://a.example"}, {"url": 5}, "x"],
           "components": {"schemas": {"A": {}, "B": {"properties": {"c": {"$ref": "#/x"}}}}},
           "paths": {"/b": {"post": {}, "connect": {}, "get": {"summary": "", "description": "D"}, "summary": "s"},
                     "/a": {"get": {"operationId": "g", "tags": ["a", 1, "b"], "parameters": [],
                                    "responses": {"404": {}, "200": {}, "default": {}}}, "put": "str"}}}
    c = convert(json.dumps(doc, indent=1), "a.openapi.json")
    texts = c.texts()
    assert texts[1:5] == ["Specification: 2.0", "Title: T", "Servers: https://a.example",
                          "Components: 2 schema(s), 0 security scheme(s)"]
    check_rows(texts, ["GET /a", "g [tags: a, b]", "", "200, 404, default", "GET /b", "", "", "",
                       "POST /b", "", "", "", "CONNECT /b", "", "", ""])
    assert c.warnings == [N1, N2]


def test_json_without_paths(convert):
    c = convert('{\n"swagger": "2.0", "host": "h", "definitions": {"A": {}}}', "s.json")
    assert c.texts()[1:3] == ["Specification: 2.0", "Components: 0 schema(s), 0 security scheme(s)"]
    check_rows(c.texts(), [])
    assert c.warnings == [N1, N3]


@pytest.mark.parametrize("text, name, message", [
    ("[1]", "a.openapi.json", "OpenAPI root must be a mapping/object"),
    ("{\"openapi\": 3}", "a.openapi.json", "OpenAPI document requires an openapi or swagger version field"),
    ("\ufeff{\"openapi\": \"3\"}", "a.openapi.json", "invalid OpenAPI JSON: "),
    ("{\"a\": " + "[" * 101 + "\"]]\"" + "]" * 101 + "}", "a.openapi.json", "OpenAPI nesting exceeds 100 levels"),
    ("info:\n  openapi: 3.0.0\n", "a.openapi.yaml", "OpenAPI YAML requires an openapi or swagger version field"),
    ("openapi: ''\n", "a.openapi.yaml", "OpenAPI YAML requires an openapi or swagger version field"),
    ("\ufeffopenapi: 3.0.0\n", "a.openapi.yaml", "OpenAPI YAML requires an openapi or swagger version field"),
    ("openapi: [\n", "a.openapi.yaml", "YAML"),
])
def test_refusals(fails, text, name, message):
    assert message in fails(text, name)


def test_bracket_inside_a_string_does_not_nest(convert):
    text = "{\"openapi\": \"3\", \"x\": \"" + "[" * 200 + "\"}"
    assert convert(text, "a.openapi.json").texts()[1] == "Specification: 3"


def test_yaml_ref_text_and_detection(convert):
    text = "title: x\nopenapi: 3.0.0\ninfo:\n  description: 'mentions $ref: only in words'\n"
    c = convert(text, "plain.yaml")
    assert c.report["source_format"] == "openapi"
    assert c.warnings == [N1, N2, N3]


def test_method_before_path_and_path_level_parameters(convert):
    # A method met before any path keeps its fields until a flush finds a path.
    text = ("openapi: 3.0.0\npaths:\n  get:\n    operationId: early\n  /p:\n    Get:\n      summary: S\n"
            "    parameters:\n      - name: id\n")
    check_rows(convert(text, "a.openapi.yaml").texts(), ["GET /p", "early", "", "", "GET /p", "[params: 1]", "S", ""])
