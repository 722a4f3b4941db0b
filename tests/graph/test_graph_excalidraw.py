"""Excalidraw scenes end to end: the page bounds, each element type's node, ids, paints and
strokes, texts, and the scene reader's errors, repeated keys among them."""

import json

import pytest

from graph_helpers import error_of, page_of, text_of


def scene(*elements, **extra):
    return json.dumps({"type": "excalidraw", "elements": list(elements), **extra})


def test_single_rectangle(tmp_path):
    report, page = page_of(tmp_path, "s.excalidraw",
                           scene({"type": "rectangle", "x": 100, "y": 100, "width": 50, "height": 20}))
    assert report["source_format"] == "excalidraw"
    assert page.format == "excalidraw"
    assert (page.width, page.height) == (200, 150)
    [path] = page.paths
    assert path.get("d") == "M 40.00,40.00 h 50.00 v 20.00 h -50.00 Z"
    assert path.get("id") == "excalidraw_0"
    assert path.get("fill-rule") == "evenodd"
    assert path.get("fill") == "none"
    assert path.get("stroke") == "#1e1e1e" and path.get("stroke-width") == "2"
    assert path.get("data-content-kind") == "excalidraw:rectangle"
    assert "content=" not in page.svg.split(">", 2)[1]  # no embedded source


def test_bounds_ids_and_types(tmp_path):
    elements = [
        {"type": "selection", "x": -1000, "y": -1000, "width": 5, "height": 5},
        {"id": "e1", "type": "ellipse", "x": 0, "y": 0, "width": 100, "height": 50, "backgroundColor": "#ffec99"},
        {"type": "frame", "x": 500, "y": 0, "width": 10, "height": 10},
        {"type": "diamond", "x": 0, "y": 100, "width": -40, "height": 20, "strokeStyle": "dashed",
         "strokeWidth": 0.2},
        {"type": "line", "x": 0, "y": 300, "points": [[0, 0], [-50, 20]], "strokeStyle": "dotted"},
        {"id": "gone", "type": "rectangle", "x": 9000, "y": 9000, "isDeleted": True},
        {"type": "arrow", "x": 10, "y": 10, "points": [[0, 0], [100, 0]], "strokeColor": "transparent"},
    ]
    _, page = page_of(tmp_path, "s.excalidraw", scene(*elements))
    # x from -50 (the line's point) to 510 (the frame), y from 0 to 320.
    assert (page.width, page.height) == (640, 400)
    ids = [p.get("id") for p in page.paths]
    assert ids == ["excalidraw_0", "excalidraw_2", "excalidraw_3", "excalidraw_4"]
    ellipse, diamond, line, arrow = page.paths
    assert ellipse.get("d").startswith("M 140.00,40.00 C 167.61,40.00 190.00,51.19 190.00,65.00")
    assert ellipse.get("fill") == "#ffec99"
    assert diamond.get("d") == "M 110.00,140.00 L 130.00,150.00 L 110.00,160.00 L 90.00,150.00 Z"
    assert diamond.get("stroke-dasharray") == "8 6" and diamond.get("stroke-width") == "0.5"
    assert line.get("d") == "M 90.00,340.00 L 40.00,360.00"
    assert line.get("stroke-dasharray") == "3 3" and line.get("fill") == "none"
    assert arrow.get("d") == "M 100.00,50.00 L 200.00,50.00 M 188.00,56.00 L 200.00,50.00 L 188.00,44.00"
    assert arrow.get("stroke") == "none"


def test_text_element(tmp_path):
    element = {"id": "t", "type": "text", "x": 0, "y": 0, "text": "one\r\ntwo\n", "strokeColor": "transparent"}
    _, page = page_of(tmp_path, "s.excalidraw", scene(element))
    [text] = page.texts
    assert (text.get("x"), text.get("y")) == ("40", "57")
    assert text.get("data-semantic-role") == "excalidraw:text"
    spans = list(text)
    assert [s.text for s in spans] == ["one", "two"]
    assert spans[0].get("fill") == "transparent" and spans[0].get("font-size") == "20"
    assert text_of(text) == "onetwo"


def test_array_form_and_ignored_keys(tmp_path):
    element = {"type": "rectangle", "width": 10, "height": 10, "opacity": 50, "seed": 7,
               "boundElements": [{"id": "a", "id2": {"x": 1}}], "customData": {"x": 1, "x": 2}}
    _, page = page_of(tmp_path, "s.excalidraw", json.dumps([[element]]))
    assert len(page.paths) == 1 and page.paths[0].get("opacity") is None


@pytest.mark.parametrize("text,message", [
    (scene({"type": "rectangle", "isDeleted": True}), "excalidraw contains no active elements"),
    (json.dumps({"appState": {}}), "excalidraw contains no active elements"),
    (scene({"type": "selection"}), "excalidraw contains no active elements"),
    ('{"elements": [{"type": "rectangle", "x": 1, "x": 2}]}', "failed to parse excalidraw JSON: duplicate field `x`"),
    ('{"elements": [], "elements": []}', "failed to parse excalidraw JSON: duplicate field `elements`"),
    (scene({"x": 1}), "failed to parse excalidraw JSON: missing field `type`"),
    (scene({"type": "rectangle", "strokeColor": None}), "failed to parse excalidraw JSON: invalid type: null"),
    (scene({"type": "rectangle", "x": "1"}), "failed to parse excalidraw JSON: invalid type: string"),
    (scene({"type": "line", "points": [[1, 2, 3]]}), "failed to parse excalidraw JSON: invalid length 3"),
    (scene({"type": "rectangle", "isDeleted": 0}), "failed to parse excalidraw JSON: invalid type: number"),
    ("", "failed to parse excalidraw JSON: EOF while parsing a value at line 1 column 0"),
    (json.dumps([[], []]), "failed to parse excalidraw JSON: invalid length 2"),
    ('"scene"', "failed to parse excalidraw JSON: invalid type"),
    ("\ufeff" + scene({"type": "rectangle"}), "failed to parse excalidraw JSON: expected value at line 1 column 1"),
    ("[" * 200, "failed to parse excalidraw JSON: recursion limit exceeded"),
])
def test_scene_errors(tmp_path, text, message):
    assert message in error_of(tmp_path, "s.excalidraw", text)


def test_null_optionals_are_absent(tmp_path):
    element = {"type": "text", "text": None, "fontSize": None, "points": None}
    _, page = page_of(tmp_path, "s.excalidraw", scene(element))
    assert page.texts == [] and page.paths == []


def test_utf8_error(tmp_path):
    assert "excalidraw file is not valid UTF-8: 1 byte at offset 2 forms no character" in error_of(
        tmp_path, "s.excalidraw", b'{"\xff": 1}')
