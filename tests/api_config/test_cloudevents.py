"""CloudEvents: validation of the context attributes, payload summaries, masked sources and
the batch statistics."""

import json

import pytest
from api_config_helpers import cells_after, same_cells

N1 = ("CloudEvents data/data_base64 payloads are summarized by type and size only; payloads are never decoded, "
      "rendered, executed or sent to a network endpoint")
N2 = ("CloudEvents source and dataschema URI values are displayed inertly with query values masked; no URI is fetched "
      "or resolved")
DOT = " \u00b7 "
DASH = "\u2014"


def event(**extra):
    base = {"specversion": "1.0", "type": "com.example.t", "source": "/s", "id": "1"}
    base.update(extra)
    return base


def rows(c):
    return cells_after(c.texts(), "Context (source \u00b7 time \u00b7 subject \u00b7 data)")


def convert_events(convert, value):
    return convert(json.dumps(value), "e.cloudevents.json")


def test_batch(convert):
    batch = [event(source="https://user:pw@bus.example.org/a?token=abc#f", time="2024-01-01T00:00:00Z",
                   subject="s1", data={"b": 1, "a": [True, None]}, datacontenttype="application/json",
                   dataschema="https://schemas.example/x?k=1", traceparent="00-ab", tenant="t"),
             event(id="2", source="/a/b?k=v&flag&=x&", data_base64="AAECAwQF", datacontenttype="(invalid)"),
             event(id="3", data="hi")]
    c = convert_events(convert, batch)
    assert c.report["source_format"] == "cloudevents"
    assert c.texts()[1:8] == ["Events: 3", "Specversion: 1.0", "With data: 2", "With data_base64: 1",
                              "With dataschema: 1", "Extension attributes: 2", "Content types: application/json"]
    check = rows(c)
    assert same_cells(check, [
        "com.example.t", "1", "user@bus.example.org?\u2026" + DOT + "2024-01-01T00:00:00Z" + DOT + "s1" + DOT + "object/23B",
        "com.example.t", "2", "/a/b?k=[redacted]&flag=[redacted]&[redacted]" + DOT + DASH + DOT + DASH + DOT +
        "base64 (8 chars)",
        "com.example.t", "3", "/s" + DOT + DASH + DOT + DASH + DOT + "string/4B"]), check
    assert "abc" not in c.joined() and "pw@" not in c.joined()
    assert c.warnings == [N1, N2, "2 CloudEvents extension attribute(s) were counted but their values were omitted"]


def test_single_event_without_content_type(convert):
    c = convert_events(convert, event(data=None))
    assert c.texts()[7] == "Content types: " + DASH
    assert rows(c)[2].endswith("null/4B")
    assert c.warnings == [N1, N2]


@pytest.mark.parametrize("value, message", [
    (event(specversion="0.3"), "CloudEvents specversion '0.3' is unsupported (expected 1.0)"),
    (event(specversion=1.0), "CloudEvents batch item 1 requires string specversion"),
    ([event(), event(id="")], "CloudEvents batch item 2 id must not be empty"),
    ([event(), 5], "CloudEvents batch item 2 must be an object"),
    (event(time=5), "CloudEvents batch item 1 time must be a string"),
    (event(dataschema=""), "CloudEvents batch item 1 dataschema must not be empty"),
    (event(data=None, data_base64="AA=="), "CloudEvents batch item 1 cannot contain both data and data_base64"),
    (event(data_base64=1), "CloudEvents batch item 1 data_base64 must be a string"),
    ([], "CloudEvents JSON batch must contain at least one event"),
    ("x", "CloudEvents JSON root must be an event object or batch array"),
    ([0] * 100001, "CloudEvents batch exceeds 100000 events"),
    ([0] * 100000, "CloudEvents batch item 1 must be an object"),
])
def test_refusals(fails, value, message):
    assert message in fails(json.dumps(value), "e.cloudevents.json")


def test_lines_of_events_fail_as_json(fails):
    text = json.dumps(event()) + "\n" + json.dumps(event(id="2")) + "\n"
    assert "invalid CloudEvents JSON: " in fails(text, "e.cloudevents.json")
