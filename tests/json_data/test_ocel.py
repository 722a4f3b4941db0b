"""OCEL JSON: type, event and object rows, counters and the per-element checks."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def log(**members):
    base = {"eventTypes": [], "objectTypes": [], "events": [], "objects": []}
    base.update(members)
    return base


BASE = log(eventTypes=[{"name": "place order", "attributes": [{"name": "total", "type": "float"}]}],
           objectTypes=[{"name": "order", "attributes": []}],
           events=[{"id": "e1", "type": "place order", "time": "2024-01-01T00:00:00Z",
                    "attributes": [{"name": "total", "value": "99.95-secret"}],
                    "relationships": [{"objectId": "o1", "qualifier": "creates"}]}],
           objects=[{"id": "o1", "type": "order"}])


def test_rows_and_counters(convert):
    c = convert(json.dumps(dict(reversed(list(BASE.items())))), "l.ocel.json")
    assert c.report["source_format"] == "ocel-json"
    t = c.texts()
    assert t[1:9] == ["Event types: 1", "Object types: 1", "Events: 1", "Objects: 1", "Event attributes: 1",
                      "Object attributes: 0", "Event\u2192object relationships: 1", "Object\u2192object relationships: 0"]
    assert same_cells(cells_after(t, "Relations"), [
        "event-type", "place order", DASH, "1 attrs", DASH,
        "object-type", "order", DASH, "0 attrs", DASH,
        "event", "e1", "place order", "2024-01-01T00:00:00Z", "attrs 1 \u00b7 objects 1",
        "object", "o1", "order", "0 attrs", "objects 0"])
    assert "99.95-secret" not in c.joined() and "creates" not in c.joined()


def with_event(i, **event):
    base = {"id": f"e{i}", "type": "t", "time": "x"}
    base.update(event)
    return base


def obj(i, **o):
    base = {"id": f"o{i}", "type": "t"}
    base.update(o)
    return base


@pytest.mark.parametrize("doc, message", [
    (log(eventTypes=[{"name": "a", "attributes": [{"name": "d", "type": "date"}]}]), "OCEL attribute type 'date' is unsupported"),
    (log(eventTypes=[{"name": "a", "attributes": [{"name": "d", "type": "Float"}]}]), "OCEL attribute type 'Float' is unsupported"),
    (log(eventTypes=[{"name": "a"}, {"name": "b"}, {"name": "c", "attributes": [{"name": "x", "type": "string"},
                                                                            {"type": "string"}]}]),
     "OCEL attribute 3 requires string name"),
    (log(events=[with_event(1), with_event(2, time="")]), "OCEL event 2 time must not be empty"),
    (log(events=[with_event(1), with_event(2, time=5)]), "OCEL event 2 requires string time"),
    (log(objects=[obj(1), obj(2), obj(3), obj(4, relationships=[{"objectId": "o1"}, {"qualifier": "q"}])]),
     "OCEL object relationship 4 requires string objectId"),
    (log(objects=[obj(1), obj(2), obj(3), obj(4, relationships=["o1"])]), "OCEL object relationship 4 must be an object"),
    (log(events=[with_event(1, attributes={})]), "OCEL event 1 attributes must be an array"),
    (log(), "OCEL JSON contains no event, object or type rows"),
    ({"eventTypes": [5], "objectTypes": [], "events": []}, "OCEL JSON requires objects array"),
    (log(events=[0] * 50000, objects=[0] * 50001), "OCEL nodes exceed 100000"),
])
def test_refusals(fails, doc, message):
    assert message in fails(json.dumps(doc), "l.ocel.json")


def test_event_without_attributes_or_relationships(convert):
    cells = cells_after(convert(json.dumps(log(events=[with_event(1)])), "l.ocel.json").texts(), "Relations")
    assert cells[-1] == "attrs 0 \u00b7 objects 0"


def test_sniffer(convert, fails):
    assert "OCEL JSON contains no event, object or type rows" in fails(json.dumps(log()), "x.json")
    doc = log()
    del doc["objects"]
    assert convert(json.dumps(doc), "x.json").report["source_format"] == "json"
    assert "invalid" in fails("\ufeff" + json.dumps(BASE), "l.ocel.json")
