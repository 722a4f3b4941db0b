"""The byte caps of the data listings (JSON, YAML, XML, OpenAPI) are defaults that
max_input_bytes raises, and a listing longer than max_pages is refused at once; every refusal
names its format and the option that lifts it."""

import json

import pytest

from json_helpers import convert, fails  # noqa: F401  (fixtures)

MIB = 1 << 20
OPENAPI_HEAD = 'openapi: 3.0.0\ninfo: {title: t, version: "1"}\npaths: {}\n'
# Comment lines pad a YAML text without adding values (the loader's line cap is 1 MiB).
YAML_PAD = ("#" + "x" * 199 + "\n") * (17 * MIB // 200)


@pytest.mark.lq_slow
@pytest.mark.parametrize("name, build, label, cap", [
    ("big.json", lambda: "[1]" + " " * (64 * MIB), "JSON input", 64 * MIB),
    ("big.yaml", lambda: "a: 1\n" + YAML_PAD, "YAML input", 16 * MIB),
    ("big.xml", lambda: "<a/>" + " " * (16 * MIB), "XML input", 16 * MIB),
    ("api.yaml", lambda: OPENAPI_HEAD + YAML_PAD, "OpenAPI YAML", 16 * MIB),
    ("api.json", lambda: json.dumps({"openapi": "3.0.0", "info": {"title": "t", "version": "1"}, "paths": {}})
     + " " * (64 * MIB), "OpenAPI input", 64 * MIB),
], ids=["json", "yaml", "xml", "openapi-yaml", "openapi-json"])
def test_byte_caps_are_defaults_that_max_input_bytes_raises(convert, fails, name, build, label, cap):
    data = build()
    assert len(data) > cap
    assert fails(data, name) == (f"safety limit exceeded: {label} exceeds max_input_bytes ({cap}); "
                                 "raise max_input_bytes to read more")
    assert len(convert(data, name, max_input_bytes=200000000).pages) == 1


RAISED = {"max_xml_events": 50000000}


@pytest.mark.parametrize("name, data, options, what", [
    ("r.json", json.dumps(list(range(300000))), RAISED, "JSON document"),
    ("r.yaml", "- 1\n" * 300000, RAISED, "YAML document"),
    ("r.xml", "<a>" + "<b/>" * 300000 + "</a>", RAISED, "XML document"),
    # Paragraphs of several lines pass the count of paragraphs and run past the limit as
    # they are laid out: the same refusal.
    ("w.json", json.dumps(["word " * 200] * 40), {"max_pages": 2}, "JSON document"),
    ("w.yaml", "".join(f"- {'word ' * 200}\n" for _ in range(40)), {"max_pages": 2}, "YAML document"),
    ("w.xml", "<a>" + f"<b>{'word ' * 200}</b>" * 20 + "</a>", {"max_pages": 2}, "XML document"),
], ids=["json", "yaml", "xml", "json-late", "yaml-late", "xml-late"])
def test_listings_past_max_pages_name_the_option(fails, name, data, options, what):
    message = fails(data, name, **options)
    pages = options.get("max_pages", 10000)
    assert message == (f"safety limit exceeded: {what} needs more than {pages} pages (max_pages); "
                       "raise max_pages to read more")


# The readers of API descriptions and XML vocabularies follow the same rule: their own byte
# caps hold while max_input_bytes is at its default, and any other value is the cap.
K8S_YAML = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n"
K8S_JSON = json.dumps({"apiVersion": "v1", "kind": "ConfigMap", "metadata": {"name": "c"}})
ASYNC_YAML = "asyncapi: 2.0.0\ninfo:\n  title: t\n  version: '1'\nchannels:\n  a:\n    description: x\n"
ASYNC_JSON = json.dumps({"asyncapi": "2.0.0", "info": {"title": "t", "version": "1"}, "channels": {"a": {}}}, indent=1)
SCHEMA_YAML = "type: object\nproperties:\n  a:\n    type: string\n"
SCHEMA_JSON = json.dumps({"type": "object", "properties": {"a": {"type": "string"}}})
JUNIT = '<testsuite name="s"><testcase name="a"/></testsuite>\n'
# Past 16 MiB: comment lines pad YAML, and white space inside a tag after the sniffed head pads
# XML (it is no text, which the vocabularies cap on their own).
PADDED = {"yaml": lambda data: data + YAML_PAD, "xml": lambda data: data.replace("/>", " " * (16 * MIB) + "/>", 1)}



@pytest.mark.lq_slow
@pytest.mark.parametrize("name, data, fmt, label, cap", [
    ("m.yaml", K8S_YAML, "kubernetes", "Kubernetes YAML", 16 * MIB),
    ("a.yaml", ASYNC_YAML, "asyncapi", "AsyncAPI YAML", 16 * MIB),
    ("s.schema.yaml", SCHEMA_YAML, "jsonschema", "JSON Schema YAML", 16 * MIB),
    ("r.xml", JUNIT, "junit", "JUnit XML input", 16 * MIB),
    ("m.json", K8S_JSON, "kubernetes", "Kubernetes manifest input", 64 * MIB),
    ("a.json", ASYNC_JSON, "asyncapi", "AsyncAPI input", 64 * MIB),
    ("s.schema.json", SCHEMA_JSON, "jsonschema", "JSON Schema input", 64 * MIB),
], ids=["kubernetes-yaml", "asyncapi-yaml", "jsonschema-yaml", "junit", "kubernetes-json", "asyncapi-json",
        "jsonschema-json"])
def test_reader_caps_are_defaults_that_max_input_bytes_raises(convert, fails, name, data, fmt, label, cap):
    kind = name.rsplit(".", 1)[1]
    padded = PADDED[kind](data) if kind in PADDED else data + " " * (64 * MIB)
    assert len(padded) > cap
    assert fails(padded, name) == (f"safety limit exceeded: {label} exceeds max_input_bytes ({cap}); "
                                   "raise max_input_bytes to read more")
    assert convert(padded, name, max_input_bytes=200000000).report["source_format"] == fmt
