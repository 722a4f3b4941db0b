"""OpenAPI descriptions: a YAML description is walked as its JSON twin is, so both give the
same summary and one row per operation, whether the YAML is written in block or flow style;
four-space files read as their two-space twins; references stay text."""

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
    assert texts[:7] == ["OpenAPI description", "Specification: 3.0.3", "Title: Pets", "API version: 1.2",
                         "Description: Demo API", "Servers: https://api.example.org/v1, https://staging.example.org",
                         "Components: 0 schema(s), 0 security scheme(s)"]
    # As in JSON: the tags list is joined and every key of responses is listed.
    check_rows(texts, ["GET /pets", "listPets [tags: pets, store]\n [params: 1]", "List",
                       "200, 404, default, x-foo", "POST /pets", "", "Add", "201"])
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
    assert c.texts()[1:3] == ["Specification: 2.0", "Components: 1 schema(s), 0 security scheme(s)"]
    check_rows(c.texts(), [])
    assert c.warnings == [N1, N3]


@pytest.mark.parametrize("text, name, message", [
    ("[1]", "a.openapi.json", "OpenAPI root must be a mapping/object"),
    ("{\"openapi\": 3}", "a.openapi.json", "OpenAPI document requires an openapi or swagger version field"),
    ("{\"openapi\": }", "a.openapi.json", "invalid OpenAPI JSON: "),
    ("{openapi: [}", "a.openapi.json", "invalid OpenAPI JSON: "),
    ("{\"a\": " + "[" * 101 + "\"]]\"" + "]" * 101 + "}", "a.openapi.json", "OpenAPI nesting exceeds 100 levels"),
    ("info:\n  openapi: 3.0.0\n", "a.openapi.yaml", "OpenAPI YAML requires an openapi or swagger version field"),
    ("openapi: ''\n", "a.openapi.yaml", "OpenAPI YAML requires an openapi or swagger version field"),
    ("openapi: [\n", "a.openapi.yaml", "YAML"),
])
def test_refusals(fails, text, name, message):
    assert message in fails(text, name)


def test_bracket_inside_a_string_does_not_nest(convert):
    text = "{\"openapi\": \"3\", \"x\": \"" + "[" * 200 + "\"}"
    assert convert(text, "a.openapi.json").texts()[1] == "Specification: 3"


def test_yaml_ref_and_detection(convert):
    # A reference is a $ref key, as in JSON; the words "$ref:" in a text are not one.
    text = "title: x\nopenapi: 3.0.0\ninfo:\n  description: 'mentions $ref: only in words'\n"
    c = convert(text, "plain.yaml")
    assert c.report["source_format"] == "openapi"
    assert c.warnings == [N1, N3]
    c = convert(text + "paths:\n  /a:\n    get:\n      responses: {'200': {$ref: '#/r'}}\n", "plain.yaml")
    assert c.warnings == [N1, N2]


@pytest.mark.parametrize("text", [
    '{swagger: "2.0", info: {title: t, version: "1"}, paths: {/pets: {get: {responses: {"200": {}}}}}}\n',
    '\ufeff{"swagger": "2.0", "info": {"title": "t", "version": "1"}, "paths": {"/pets": {"get": {"responses": '
    '{"200": {}}}}}}',
])
def test_text_opening_with_a_brace_that_json_refuses_is_read_as_yaml(convert, text):
    # Flow-style YAML, and JSON after a byte order mark, read as the JSON document does.
    twin = {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "paths": {"/pets": {"get": {"responses": {"200": {}}}}}}
    assert convert(text, "f.openapi.yaml").texts() == convert(json.dumps(twin), "f.openapi.json").texts()


def test_byte_order_mark_before_the_version_line(convert):
    assert convert("\ufeffopenapi: 3.0.0\n", "a.openapi.yaml").texts()[1] == "Specification: 3.0.0"


def test_methods_are_the_members_of_a_path_item(convert):
    # A method key outside a path item, a method written "Get" and path-level parameters
    # make no rows and add to none, as in the JSON twin.
    text = ("openapi: 3.0.0\npaths:\n  get:\n    operationId: early\n  /p:\n    Get:\n      summary: S\n"
            "    parameters:\n      - name: id\n    put:\n      summary: P\n")
    check_rows(convert(text, "a.openapi.yaml").texts(), ["PUT /p", "", "P", ""])


SWAGGER = {"swagger": "2.0", "info": {"title": "t", "version": "1"},
           "definitions": {"A": {}, "B": {}},
           "securityDefinitions": {"k": {"type": "apiKey", "name": "k", "in": "header"}},
           "paths": {"/pets": {"get": {"responses": {"200": {"description": "ok"}}}}}}
FLOW = 'swagger: "2.0"\ninfo: {title: t, version: "1"}\npaths:\n  /pets: {get: {responses: {"200": {description: ok}}}}\n'
BLOCK_SCALARS = ('openapi: 3.0.0\ninfo:\n  title: >-\n    Folded\n    title\n  version: "1"\n  description: |\n'
                 '    Long text\n    on two lines\npaths:\n  /a:\n    get:\n      summary: |+\n        kept\n\n'
                 '      responses: {}\n')


@pytest.mark.parametrize("yaml_text, twin, expected", [
    (FLOW, {"swagger": "2.0", "info": {"title": "t", "version": "1"},
            "paths": {"/pets": {"get": {"responses": {"200": {"description": "ok"}}}}}},
     ["Specification: 2.0", "Title: t", "API version: 1", "Components: 0 schema(s), 0 security scheme(s)",
      "Endpoint", "Operation", "Summary", "Responses", "GET /pets", "", "", "200"]),
    (json.dumps(SWAGGER), SWAGGER,
     ["Specification: 2.0", "Title: t", "API version: 1", "Components: 2 schema(s), 1 security scheme(s)"]),
    ("swagger: '2.0'\ndefinitions:\n  A: {}\n  B:\n    type: object\nsecurityDefinitions:\n  k:\n    type: basic\n",
     {"swagger": "2.0", "definitions": {"A": {}, "B": {"type": "object"}}, "securityDefinitions": {"k": {}}},
     ["Specification: 2.0", "Components: 2 schema(s), 1 security scheme(s)"]),
    (BLOCK_SCALARS, {"openapi": "3.0.0", "info": {"title": "Folded title", "version": "1",
                                                  "description": "Long text\non two lines\n"},
                     "paths": {"/a": {"get": {"summary": "kept\n\n", "responses": {}}}}},
     ["Specification: 3.0.0", "Title: Folded title", "API version: 1", "Description: Long text", "on two lines",
      "Components: 0 schema(s), 0 security scheme(s)", "Endpoint", "Operation", "Summary", "Responses",
      "GET /a", "", "kept", ""]),
])
def test_yaml_and_its_json_twin_give_the_same_page(convert, yaml_text, twin, expected):
    # The flow-style YAML (JSON is flow YAML too) and the block style read as the JSON twin.
    shown = convert(yaml_text, "f.openapi.yaml").texts()
    assert shown[1:1 + len(expected)] == expected
    assert shown == convert(json.dumps(twin, indent=1), "f.openapi.json").texts()


def version_head_cut_at(offset):
    """An OpenAPI document whose padding comment puts a three-byte character at `offset`,
    across the end of the 4096-byte head for offsets 4094 and 4095."""
    head = 'openapi: 3.0.0\ninfo:\n  title: Pets\n  version: "1"\npaths:\n  /pets:\n    get:\n      summary: L\n'
    pad = offset - len(head) - len("# ") - len("\nx: ")
    text = head + "# " + "p" * pad + "\nx: 用户\n"
    assert text.encode().index("用".encode()) == offset
    return text


INDENTED = ('  swagger: "2.0"\n  info:\n    title: Pets\n    version: "1"\n  paths:\n    /pets:\n      get:\n'
            '        summary: L\n        responses:\n          "200":\n            description: ok\n')


@pytest.mark.parametrize("text", [version_head_cut_at(n) for n in (4093, 4094, 4095, 4096)] + [INDENTED],
                         ids=["4093", "4094", "4095", "4096", "indented"])
def test_found_by_content_across_the_head_end_and_when_indented(convert, text):
    c = convert(text, "api.yaml")
    assert c.report["source_format"] == "openapi"
    assert "GET /pets" in c.texts()


def test_nested_version_key_is_not_a_description(convert):
    c = convert("service:\n  openapi: 3.0.0\n  name: x\n", "svc.yaml")
    assert c.report["source_format"] == "yaml"


def test_every_band_of_the_operations_begins_with_the_endpoint(tmp_path):
    """Three operations whose paths, ids and summaries are too wide for one page: every band of
    the summary table begins with its Endpoint column (once a band of Summary alone)."""
    import json as _json
    import re as _re
    from lanternquill import _native
    paths = {f"/repositories/{{workspace}}/{'P' * 40}/item{i}": {"get": {
        "operationId": "get" + "O" * 60 + str(i), "summary": f"Returns comments of R{i}: " + "Q" * 80,
        "responses": {"200": {"description": "ok"}}}} for i in range(3)}
    source = tmp_path / "bands.json"
    source.write_text(_json.dumps({"openapi": "3.0.0", "info": {"title": "T", "version": "1"}, "paths": paths}))
    out = tmp_path / "out"
    report = _json.loads(_native._convert_json(str(source), str(out)))
    headers = [_re.findall(r'data-semantic-role="table-header">\s*<tspan[^>]*>([^<]*)', (out / p["svg"]).read_text())
               for p in report["pages"]]
    bands = [h for h in headers if h]
    assert len(bands) > 1 and all(h[0] == "Endpoint" for h in bands)
