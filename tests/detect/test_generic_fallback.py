"""A vocabulary reader that refuses a well-formed file for its shape hands it to the generic
view of its syntax, with a notice naming the format tried; a syntax error stays an error."""

import json

import pytest

from lanternquill import _native


def convert(tmp_path, name, data):
    source = tmp_path / name
    source.write_text(data, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    pages = "".join((out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"])
    return report, pages


@pytest.mark.parametrize("name, data, source_format, notice, shown", [
    ("compose.yml", "- name: task\n  debug: {msg: hi}\n", "yaml", "not a Docker Compose file; shown as YAML", "task"),
    ("run.junit.xml", '<root><record id="r1"/><record id="r2"/></root>', "xml", "not a JUnit report file; shown as XML",
     "record"),
    # An example document with a record-like "type" taken for an Avro schema.
    ("example.avsc", '{"type":"record","name":"Example","fields":[{"name":"parameters"}]}', "json",
     "not an Avro schema file; shown as JSON", "parameters"),
])
def test_shape_refusals_fall_back_to_the_generic_view(tmp_path, name, data, source_format, notice, shown):
    report, pages = convert(tmp_path, name, data)
    assert report["source_format"] == source_format
    assert report["warnings"][0] == notice
    assert shown in pages


@pytest.mark.parametrize("name, data, message", [
    ("compose.yaml", "services: [\n", "invalid YAML input"),
    ("broken.avsc", '{"type":"record","name":"x","fields":[', "Avro"),
])
def test_a_syntax_error_stays_an_error(tmp_path, name, data, message):
    with pytest.raises(ValueError, match=message):
        convert(tmp_path, name, data)
    assert not any((tmp_path / "out").iterdir())
