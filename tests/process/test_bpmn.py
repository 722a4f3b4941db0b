"""BPMN 2.0 process diagrams converted end to end: page size and fit, the drawing order of
pools, lanes, flows and flow nodes, outlines, markers and arrowheads, labels, the warnings
for what is left out, and the errors for malformed interchange geometry."""

import re

import pytest

from graph_helpers import PageView, convert, error_of, text_of

HEAD = ('<definitions xmlns="http://www.omg.org/spec/BPMN/20100524/MODEL" '
        'xmlns:bpmndi="http://www.omg.org/spec/BPMN/20100524/DI" '
        'xmlns:dc="http://www.omg.org/spec/DD/20100524/DC" '
        'xmlns:di="http://www.omg.org/spec/DD/20100524/DI" id="defs">')


def shape(ref, x, y, w, h):
    return (f'<bpmndi:BPMNShape bpmnElement="{ref}"><dc:Bounds x="{x}" y="{y}" width="{w}" height="{h}"/>'
            '</bpmndi:BPMNShape>')


def edge(ref, *points):
    body = "".join(f'<di:waypoint x="{x}" y="{y}"/>' for x, y in points)
    return f'<bpmndi:BPMNEdge bpmnElement="{ref}">{body}</bpmndi:BPMNEdge>'


def diagram(*items, name=None):
    attr = f' name="{name}"' if name is not None else ""
    return f'<bpmndi:BPMNDiagram{attr}><bpmndi:BPMNPlane bpmnElement="P">{"".join(items)}</bpmndi:BPMNPlane></bpmndi:BPMNDiagram>'


def document(model, *diagrams):
    return HEAD + model + "".join(diagrams) + "</definitions>"


POOL_MODEL = (
    '<collaboration id="C"><participant id="Pool" name="Claims" processRef="P"/>'
    '<participant id="Ext" processRef="P2"/><messageFlow id="M1" sourceRef="Ext" targetRef="T"/>'
    '<messageFlow id="M2" sourceRef="T" targetRef="Ext"/></collaboration>'
    '<process id="P"><laneSet id="LS"><lane id="L1" name="Clerk"/><lane id="L2" name="Manager"/></laneSet>'
    '<startEvent id="S" name=" Start "/><userTask id="T" name="Check claim"/>'
    '<exclusiveGateway id="G" name="OK?"/><endEvent id="E"/>'
    '<sequenceFlow id="F1" sourceRef="S" targetRef="T"/><sequenceFlow id="F2" name="go" sourceRef="T" targetRef="G"/>'
    '<sequenceFlow id="F3" sourceRef="G" targetRef="E"/></process>')

POOL_DI = diagram(
    shape("Pool", 0, 0, 600, 300), shape("L1", 30, 0, 570, 150), shape("L2", 30, 150, 570, 150),
    shape("S", 60, 50, 36, 36), shape("T", 140, 28, 100, 80), shape("G", 300, 43, 50, 50), shape("E", 420, 200, 36, 36),
    edge("F1", (96, 68), (140, 68)), edge("F2", (240, 68), (270, 68), (300, 68)),
    edge("F3", (350, 68), (438, 68), (438, 200)), edge("M1", (500, 350), (190, 108)), edge("M2", (190, 108), (500, 350)),
    name="Claim handling")


def ids(view):
    return [e.get("id") for e in view.root.iter() if e.get("id", "").startswith("bpmn-")]


def by_id(view, prefix):
    return [e for e in view.root.iter() if e.get("id", "").startswith(prefix)]


def numbers(d):
    return [float(n) for n in re.findall(r"-?\d+\.\d\d", d)]


def test_pool_lanes_flows_and_flow_nodes(tmp_path):
    report, pages = convert(tmp_path, "claims.bpmn", document(POOL_MODEL, POOL_DI))
    assert report["source_format"] == "bpmn"
    view = PageView(pages[0])
    assert (view.width, view.height) == (676, 426)
    assert "<title>Claim handling</title>" in view.svg
    # Containers, then flows, then the flow nodes; ids end with the node count.
    assert ids(view) == [
        "bpmn-shape-Pool-0", "bpmn-text-Pool-1", "bpmn-shape-L1-2", "bpmn-text-L1-3", "bpmn-shape-L2-4",
        "bpmn-text-L2-5", "bpmn-flow-F1-6", "bpmn-flow-arrow-F1-7", "bpmn-flow-F2-8", "bpmn-flow-arrow-F2-9",
        "bpmn-text-F2-10", "bpmn-flow-F3-11", "bpmn-flow-arrow-F3-12",
        "bpmn-message-flow-M1-13", "bpmn-message-flow-start-M1-14", "bpmn-message-flow-arrow-M1-15",
        "bpmn-message-flow-M2-16", "bpmn-message-flow-start-M2-17", "bpmn-message-flow-arrow-M2-18",
        "bpmn-shape-S-19", "bpmn-text-S-20",
        "bpmn-shape-T-21", "bpmn-text-T-22", "bpmn-shape-G-23", "bpmn-text-G-24", "bpmn-text-G-25",
        "bpmn-shape-E-26", "bpmn-event-inner-E-27"]
    # One DI unit is one point: the page is the extent (600 by 350, the message flow's
    # waypoint included) with the margin of 38 on every side.
    scale = 1
    pool = by_id(view, "bpmn-shape-Pool")[0]
    assert pool.get("fill") == "#F8FAFC" and pool.get("stroke") == "#475569" and pool.get("stroke-width") == "1.4"
    assert numbers(pool.get("d"))[:2] == [40.0, 38.0]  # corner cap 2 on a rounded rectangle
    lane = by_id(view, "bpmn-shape-L1")[0]
    assert lane.get("stroke") == "#64748B" and lane.get("data-semantic-role") == "lane"
    # The end event: thick red circle and a thin inner ring inset by max(scale, 0.6) * 4.
    end = by_id(view, "bpmn-shape-E")[0]
    assert (end.get("stroke"), end.get("stroke-width"), end.get("fill")) == ("#B85450", "3", "#F8CECC")
    ring = by_id(view, "bpmn-event-inner-E")[0]
    assert ring.get("fill") == "none" and ring.get("stroke-width") == "1"
    outer_right = numbers(end.get("d"))[0]
    assert numbers(ring.get("d"))[0] == pytest.approx(outer_right - 4 * scale, abs=0.01)
    assert " C " in end.get("d")
    # The gateway: a diamond, the × marker in its middle and its name above.
    gateway = by_id(view, "bpmn-shape-G")[0]
    assert gateway.get("d").count(" L ") == 3 and gateway.get("fill") == "#FFF2CC"
    marker, label = by_id(view, "bpmn-text-G")
    assert text_of(marker) == "\u00d7" and marker.get("data-semantic-role") == "bpmn:gateway-marker"
    assert text_of(label) == "OK?" and float(label.get("y")) == pytest.approx(38 + 43 * scale - 9, abs=0.01)
    # The event keeps its name as written, below the circle.
    assert text_of(by_id(view, "bpmn-text-S")[0]) == " Start "
    # Every sequence flow ends in a filled arrowhead at its last waypoint.
    for flow in ("F1", "F2", "F3"):
        line = by_id(view, f"bpmn-flow-{flow}-")[0]
        arrow = by_id(view, f"bpmn-flow-arrow-{flow}")[0]
        assert line.get("fill") == "none" and line.get("stroke") == "#64748B"
        assert arrow.get("fill") == "#64748B" and arrow.get("stroke") == "none" and arrow.get("d").endswith(" Z")
        assert numbers(arrow.get("d"))[:2] == numbers(line.get("d"))[-2:]
    # F3 turns down: the arrowhead points along +y, 8 * s long and 7.2 * s wide.
    s = max(0.55, scale)
    tip_x, tip_y, ax, ay, bx, by = numbers(by_id(view, "bpmn-flow-arrow-F3")[0].get("d"))
    assert ay == pytest.approx(tip_y - 8 * s, abs=0.01) and by == ay
    assert abs(ax - bx) == pytest.approx(7.2 * s, abs=0.02)
    # The flow label sits 5 points above the middle waypoint.
    flow_label = by_id(view, "bpmn-text-F2")[0]
    assert text_of(flow_label) == "go" and flow_label.find("{http://www.w3.org/2000/svg}tspan").get("font-size") == "8"
    assert float(flow_label.get("y")) == pytest.approx(38 + 68 * scale - 5, abs=0.01)
    # Message flows are dashed, from an open circle at their source to an open arrowhead.
    for flow, start, end in (("M1", (500, 350), (190, 108)), ("M2", (190, 108), (500, 350))):
        line = by_id(view, f"bpmn-message-flow-{flow}-")[0]
        assert line.get("stroke-dasharray") is not None and line.get("fill") == "none"
        assert numbers(line.get("d")) == [38 + start[0], 38 + start[1], 38 + end[0], 38 + end[1]]
        circle = by_id(view, f"bpmn-message-flow-start-{flow}")[0]
        assert " C " in circle.get("d") and circle.get("fill") == "#FFFFFF"
        arrow = by_id(view, f"bpmn-message-flow-arrow-{flow}")[0]
        assert arrow.get("fill") == "#FFFFFF" and arrow.get("stroke") == "#64748B"
        assert numbers(arrow.get("d"))[:2] == [38 + end[0], 38 + end[1]]
    # Ext has no shape.
    assert report["pages"][0]["warnings"] == ["1 BPMN model element(s) have no BPMNShape and were omitted"]
    assert report["warnings"] == report["pages"][0]["warnings"]


def test_small_diagram_keeps_its_size_and_path_numbers_have_two_decimals(tmp_path):
    model = '<process id="P"><task id="A"/></process>'
    _, pages = convert(tmp_path, "small.bpmn", document(model, diagram(shape("A", 10, 20, 100, 50))))
    view = PageView(pages[0])
    # The page is the diagram's extent and the margin, not an A4 sheet it is blown up on.
    assert (view.width, view.height) == (176, 126)
    d = by_id(view, "bpmn-shape-A")[0].get("d")
    assert d == ("M 45.00 38.00 H 131.00 Q 138.00 38.00 138.00 45.00 V 81.00 Q 138.00 88.00 131.00 88.00 "
                 "H 45.00 Q 38.00 88.00 38.00 81.00 V 45.00 Q 38.00 38.00 45.00 38.00 Z")


@pytest.mark.parametrize("far, size, scale", [
    # A wide diagram gets a wide page at full size: its labels stay as large as in a small one.
    (5090, (5266, 176), 1),
    # Past 14400 points a side the page is scaled down to that side.
    (28700, (14476, 126), 0.5),
])
def test_wide_diagram_gets_a_wide_page(tmp_path, far, size, scale):
    model = '<process id="P"><task id="A" name="Check the claim"/><task id="B"/></process>'
    items = diagram(shape("A", 0, 0, 100, 100), shape("B", far, 0, 100, 100))
    _, pages = convert(tmp_path, "wide.bpmn", document(model, items))
    view = PageView(pages[0])
    assert (view.width, view.height) == pytest.approx(size)
    assert numbers(by_id(view, "bpmn-shape-B")[0].get("d"))[:2] == pytest.approx(
        [38 + far * scale + 7, 38.0], abs=0.01)  # corner cap 7
    assert all(s.get("font-size") == "9" for s in view.root.iter("{http://www.w3.org/2000/svg}tspan"))


@pytest.mark.parametrize("label, width, lines", [
    ("Review the submitted insurance claim documents carefully", 55, ["Review the", "submitted", "insurance"]),
    ("aaaa bbb cccc", 20, ["aaaa", "bbb", "cccc"]),  # budget raised to 6
    ("   Approve   ", 100, ["Approve"]),
    ("   ", 100, []),
])
def test_task_labels_are_wrapped_into_at_most_three_lines(tmp_path, label, width, lines):
    model = f'<process id="P"><task id="A" name="{label}"/><task id="B"/></process>'
    # A second shape at 519 units keeps the scale at 1 so that W is the DI width.
    di = diagram(shape("A", 0, 0, width, 60), shape("B", 519 - 10, 700, 10, 66))
    _, pages = convert(tmp_path, "wrap.bpmn", document(model, di))
    texts = by_id(PageView(pages[0]), "bpmn-text-A")
    assert [text_of(t) for t in texts] == lines
    m = len(lines)
    for k, t in enumerate(texts):
        assert float(t.get("y")) == pytest.approx(38 + 30 + 3.5 - 5.5 * (m - 1) + 11 * k, abs=0.01)


def test_ids_prefixed_references_and_generic_kinds(tmp_path):
    model = ('<process id="P"><task id="Task 1/\u00e4" name="x"/><dataObjectReference id="D"/>'
             '<task id="Plain"/></process>')
    di = diagram(shape("Task 1/\u00e4", 0, 0, 100, 80), shape("ns:Plain", 200, 0, 100, 80), shape("D", 400, 0, 36, 50),
                 shape("Nope1", 0, 200, 10, 10), shape("Nope2", 0, 200, 10, 10), shape("Nope3", 0, 200, 10, 10),
                 edge("Ghost", (0, 0), (10, 10)))
    report, pages = convert(tmp_path, "ids.bpmn", document(model, di))
    view = PageView(pages[0])
    assert ids(view) == ["bpmn-shape-Task_1__-0", "bpmn-text-Task_1__-1", "bpmn-shape-Plain-2", "bpmn-shape-D-3"]
    assert by_id(view, "bpmn-shape-D")[0].get("fill") == "#DAE8FC"
    assert report["warnings"] == [
        "3 BPMNShape reference(s) have no model element and were omitted",
        "BPMN DI edge references missing model element Ghost",
        "BPMN dataObjectReference element(s) are displayed as generic activity shapes"]


def test_each_diagram_counts_the_elements_it_does_not_show(tmp_path):
    model = '<process id="P"><task id="A"/><task id="B"/></process>'
    report, pages = convert(tmp_path, "two.bpmn", document(model, diagram(shape("A", 0, 0, 10, 10)),
                                                            diagram(shape("B", 0, 0, 10, 10), name="  ")))
    assert len(pages) == 2
    assert "<title>BPMN diagram 2</title>" in pages[1]
    warning = "1 BPMN model element(s) have no BPMNShape and were omitted"
    assert [p["warnings"] for p in report["pages"]] == [[warning], [warning]]
    assert report["warnings"] == [warning]


MODEL = '<process id="P"><task id="A"/><sequenceFlow id="F"/></process>'


def bounds_doc(x="0", y="0", w="10", h="10"):
    return document(MODEL, diagram(f'<bpmndi:BPMNShape bpmnElement="A"><dc:Bounds x="{x}" y="{y}" width="{w}" '
                                   f'height="{h}"/></bpmndi:BPMNShape>'))


@pytest.mark.parametrize("text, message", [
    (bounds_doc(x=" 1"), "invalid input: BPMN DI has invalid x"),
    (bounds_doc(y="1px"), "invalid input: BPMN DI has invalid y"),
    (bounds_doc(x="10000000.5"), "safety limit exceeded: BPMN DI x exceeds coordinate bounds"),
    (bounds_doc(y="1e8"), "safety limit exceeded: BPMN DI y exceeds coordinate bounds"),
    (bounds_doc(x="inf"), "safety limit exceeded: BPMN DI x exceeds coordinate bounds"),
    (bounds_doc(w="NaN"), "safety limit exceeded: BPMN DI width exceeds coordinate bounds"),
    (bounds_doc(x="1e999"), "safety limit exceeded: BPMN DI x exceeds coordinate bounds"),
    (bounds_doc(w="0"), "invalid input: BPMN DI width must be positive"),
    (bounds_doc(h="-3"), "invalid input: BPMN DI height must be positive"),
    (document(MODEL, diagram('<bpmndi:BPMNShape bpmnElement="A"><dc:Bounds x="0" y="0" width="1"/></bpmndi:BPMNShape>')),
     "invalid input: BPMN DI is missing height"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), '<bpmndi:BPMNEdge bpmnElement="F"><di:waypoint x="0" y="0"/>'
                             '<di:waypoint x="z" y="0"/></bpmndi:BPMNEdge>')),
     "invalid input: BPMN DI has invalid waypoint x"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), edge("F", (0, 0)))),
     "invalid input: BPMNEdge requires at least two DI waypoints"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), '<bpmndi:BPMNEdge/>')),
     "invalid input: BPMNEdge is missing bpmnElement"),
    (document(MODEL, diagram('<bpmndi:BPMNShape><dc:Bounds x="0" y="0" width="1" height="1"/></bpmndi:BPMNShape>')),
     "invalid input: BPMNShape is missing bpmnElement"),
    (document(MODEL, diagram('<bpmndi:BPMNShape bpmnElement="A"><Bounds x="0" y="0" width="1" height="1"/></bpmndi:BPMNShape>')),
     "invalid input: BPMNShape is missing DC Bounds"),
    (document(MODEL, diagram()), "invalid input: BPMN diagram has no BPMNShape geometry"),
    (document(MODEL, "<bpmndi:BPMNDiagram/>"), "invalid input: BPMNDiagram has no BPMNPlane"),
    (document(MODEL), "unsupported input: BPMN document has no BPMN Diagram Interchange geometry to preview"),
    (document('<process id="P"><task id="A"/><task id="A"/></process>', diagram(shape("A", 0, 0, 1, 1))),
     "invalid input: BPMN document contains duplicate model id A"),
    (document(MODEL, "".join(diagram(shape("A", 0, 0, 1, 1)) for _ in range(101))),
     "safety limit exceeded: BPMN input exceeds 100 diagrams"),
    ('<definitions xmlns="http://www.omg.org/spec/BPMN/20100524/DI"/>',
     "unsupported input: BPMN input must have a BPMN 2.0 definitions root"),
])
def test_malformed_documents_stop_with_their_message(tmp_path, text, message):
    assert message in error_of(tmp_path, "bad.bpmn", text)


def test_boundary_coordinate_is_accepted_and_max_pages_is_checked(tmp_path):
    report, _ = convert(tmp_path, "edge.bpmn", bounds_doc(x="10000000", y="+5", w="1e1"))
    assert report["page_count"] == 1
    three = document(MODEL, *[diagram(shape("A", 0, 0, 1, 1))] * 3)
    (tmp_path / "second").mkdir()
    message = error_of(tmp_path / "second", "three.bpmn", three, max_pages=2)
    assert "safety limit exceeded: BPMN input contains 3 diagrams; maximum is 2" in message


def test_element_budget_says_which_budget_and_which_option_raises_it(tmp_path):
    model = '<process id="P"><task id="A">' + "<documentation/>" * 200001 + "</task></process>"
    text = document(model, diagram(shape("A", 0, 0, 100, 80)))
    message = error_of(tmp_path, "big.bpmn", text)
    assert message == ("safety limit exceeded: BPMN XML exceeds its budget of 200000 elements; raise max_xml_events "
                       "(now 5000000; the element budget is a 25th of it) to read it")
    # Raised, the same document converts.
    report, pages = convert(tmp_path / "..", "big2.bpmn", text, max_xml_events=25 * 210000)
    assert len(pages) == 1
    # Too many events: comments are events but no elements.
    events = document('<process id="P"><task id="A">' + "<!---->" * 500001 + "</task></process>",
                      diagram(shape("A", 0, 0, 100, 80)))
    assert error_of(tmp_path, "events.bpmn", events) == (
        "safety limit exceeded: BPMN XML exceeds its budget of 500000 XML events; raise max_xml_events "
        "(now 5000000; the event budget is a 10th of it) to read it")
    # Nesting has a fixed budget, and says so.
    deep = document('<process id="P">' + "<extensionElements>" * 100 + "</extensionElements>" * 100 + "</process>")
    assert error_of(tmp_path, "deep.bpmn", deep) == (
        "safety limit exceeded: BPMN XML nests elements deeper than 80 levels; this depth budget is fixed")


def annotation(ref, text):
    return f'<textAnnotation id="{ref}"><text>{text}</text></textAnnotation>'


def test_text_annotations_are_brackets_with_their_words_and_associations_dotted(tmp_path):
    # The recipe: a task, a note and the association between them, a shape for each.
    model = ('<process id="P"><task id="t1" name="Check order"/>' + annotation("n1", "Only on weekdays")
             + '<association id="a1" sourceRef="t1" targetRef="n1"/></process>')
    di = diagram(shape("t1", 0, 100, 100, 80), shape("n1", 150, 0, 120, 30), edge("a1", (90, 100), (160, 30)))
    report, pages = convert(tmp_path, "notes.bpmn", document(model, di))
    view = PageView(pages[0])
    assert report["warnings"] == []
    assert ids(view) == ["bpmn-association-a1-0", "bpmn-shape-t1-1", "bpmn-text-t1-2", "bpmn-shape-n1-3",
                         "bpmn-text-n1-4"]
    # An open bracket down the note's left side: arms of 10, no fill, not a task box.
    bracket = by_id(view, "bpmn-shape-n1")[0]
    assert bracket.get("d") == "M 198.00 38.00 L 188.00 38.00 L 188.00 68.00 L 198.00 68.00"
    assert bracket.get("fill") == "none" and bracket.get("data-semantic-role") == "textAnnotation"
    # Its words, left aligned from the top inside the bracket.
    words = by_id(view, "bpmn-text-n1")[0]
    assert text_of(words) == "Only on weekdays" and words.get("text-anchor") == "start"
    assert (float(words.get("x")), float(words.get("y"))) == (193, 51)
    # The association: a dotted line between its waypoints, without arrowheads.
    line = by_id(view, "bpmn-association-a1")[0]
    assert line.get("d") == "M 128.00 138.00 L 198.00 68.00"
    assert line.get("fill") == "none" and line.get("stroke-dasharray") == "0.5 4"


@pytest.mark.parametrize("text,lines", [
    ("Only on weekdays", ["Only on weekdays"]),
    # Line breaks of the text are kept; long lines wrap at words to the note's width.
    ("first line\nsecond line", ["first line", "second line"]),
    ("one\r\n\r\nthree", ["one", "", "three"]),
    ("a very long note that needs several lines to be read", ["a very long note", "that needs several", "lines to be read"]),
    # Markup-looking text is text.
    ("&lt;b&gt; &amp; co", ["<b> & co"]),
    ("", []),
])
def test_annotation_text_keeps_every_word(tmp_path, text, lines):
    model = '<process id="P">' + annotation("n", text) + "</process>"
    _, pages = convert(tmp_path, "note.bpmn", document(model, diagram(shape("n", 0, 0, 110, 60))))
    view = PageView(pages[0])
    texts = by_id(view, "bpmn-text-n")
    assert [text_of(t) for t in texts] == [line for line in lines if line]
    # A blank line of the text leaves a gap of one line.
    if lines == ["one", "", "three"]:
        assert float(texts[1].get("y")) - float(texts[0].get("y")) == 22
