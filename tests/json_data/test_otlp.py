"""OTLP JSON: rows per signal and scope, the counters, and the omitted telemetry values."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def service(value):
    return {"attributes": [{"key": "service.name", "value": value},
                           {"key": "service.name", "value": {"stringValue": "second"}}]}


def test_trace_row(convert):
    c = convert(json.dumps({"resourceSpans": [{"resource": service({"stringValue": "checkout"}), "scopeSpans": [
        {"scope": {"name": "io.x", "version": "1.2"}, "spans": [
            {"traceId": "5b8efff798038103d269b633813fc60c", "events": [{}, {}],
             "attributes": [{"key": "http.url", "value": {"stringValue": "https://secret.example/?token=1"}}]},
            {"links": [{}]}, {}]}]}]}), "t.otlp.json")
    assert c.report["source_format"] == "otlp-json"
    t = c.texts()
    assert t[1:4] == ["Rows: 1", "Resources: 1", "Spans: 3"]
    assert same_cells(cells_after(t, "Structure"),
                      ["traces", "checkout", "io.x 1.2", "3", "events 2 \u00b7 links 1 \u00b7 attrs omitted"])
    page = c.joined()
    assert "second" not in page and "secret.example" not in page and "5b8efff7" not in page


@pytest.mark.parametrize("resource, scope, svc, label", [
    (service({"intValue": "3"}), {"version": "1.2"}, "(set)", DASH + " 1.2"),
    (None, {"name": "n", "version": ""}, DASH, "n"),
])
def test_labels(convert, resource, scope, svc, label):
    item = {"scopeSpans": [{"scope": scope, "spans": []}]}
    if resource is not None:
        item["resource"] = resource
    cells = cells_after(convert(json.dumps({"resourceSpans": [item]}), "t.otlp.json").texts(), "Structure")
    assert same_cells(cells, ["traces", svc, label, "0", "events 0 \u00b7 links 0 \u00b7 attrs omitted"])


def test_signal_order_and_points(convert):
    doc = {"resourceLogs": [{"scopeLogs": [{"logRecords": [{"body": {"stringValue": "private log"}}, {}]}]}],
           "resourceMetrics": [{"scopeMetrics": [{"metrics": [
               {"gauge": {"dataPoints": [{}, {}]}, "sum": {"dataPoints": [{}, {}, {}]}}, 7]}]}],
           "resourceSpans": [{"scopeSpans": [{"spans": [{}]}]}]}
    c = convert(json.dumps(doc), "t.otlp.json")
    t = c.texts()
    assert t[1:8] == ["Rows: 3", "Resources: 3", "Spans: 1", "Metrics: 2", "Data points: 5", "Log records: 2",
                      "Profiles: 0"]
    cells = cells_after(t, "Structure")
    assert [cells[0][:2], cells[5][:2], cells[10][:2]] == ["tr", "me", "lo"]
    assert "private log" not in c.joined()


@pytest.mark.parametrize("doc, message", [
    ({}, "non-empty"),
    ({"resourceSpans": [{"scopeSpans": []}]}, "non-empty"),
    ({"resourceSpans": {}}, "OTLP resourceSpans must be an array"),
    ({"resourceSpans": [], "resourceMetrics": "x"}, "OTLP resourceMetrics must be an array"),
])
def test_refusals(fails, doc, message):
    assert message in fails(json.dumps(doc), "t.otlp.json")


def test_reader_refuses_a_byte_order_mark(fails):
    assert "invalid" in fails("\ufeff" + json.dumps({"resourceSpans": [{"scopeSpans": [{"spans": []}]}]}),
                              "t.otlp.json")
