"""CMMN 1.1 case diagrams converted end to end: the drawing order of containers, connectors
and plan items, outlines by the kind a plan item's definition has, collapsed markers,
labels, the warnings for what is left out, the sentry notice, the page finisher, and the
errors for malformed interchange geometry."""

import re

import pytest

from graph_helpers import PageView, convert, error_of, text_of

HEAD = ('<cmmn:definitions xmlns:cmmn="http://www.omg.org/spec/CMMN/20151109/MODEL" '
        'xmlns:cmmndi="http://www.omg.org/spec/CMMN/20151109/CMMNDI" '
        'xmlns:dc="http://www.omg.org/spec/CMMN/20151109/DC" '
        'xmlns:di="http://www.omg.org/spec/CMMN/20151109/DI" id="defs">')


def shape(ref, x, y, w, h, collapsed=None):
    attr = f' isCollapsed="{collapsed}"' if collapsed is not None else ""
    return (f'<cmmndi:CMMNShape cmmnElementRef="{ref}"{attr}><dc:Bounds x="{x}" y="{y}" width="{w}" height="{h}"/>'
            '<cmmndi:CMMNLabel/></cmmndi:CMMNShape>')


def edge(ref, *points):
    body = "".join(f'<di:waypoint x="{x}" y="{y}"/>' for x, y in points)
    return f'<cmmndi:CMMNEdge cmmnElementRef="{ref}">{body}</cmmndi:CMMNEdge>'


def diagram(*items, name=None):
    attr = f' name="{name}"' if name is not None else ""
    return (f'<cmmndi:CMMNDiagram{attr}><cmmndi:Size width="500" height="500"/>{"".join(items)}'
            '</cmmndi:CMMNDiagram>')


def document(model, *diagrams):
    return HEAD + model + '<cmmndi:CMMNDI>' + "".join(diagrams) + '</cmmndi:CMMNDI></cmmn:definitions>'


CASE_MODEL = (
    '<cmmn:case id="Case_1"><cmmn:casePlanModel id="CPM" name="Claim case">'
    '<cmmn:planItem id="PI_Stage" name="Assessment" definitionRef="Stage_1"/>'
    '<cmmn:planItem id="PI_Review" definitionRef="#HumanTask_1"/>'
    '<cmmn:planItem id="PI_Pay" name="Pay out" definitionRef="ns:HumanTask_2"/>'
    '<cmmn:planItem id="PI_Done" name="Settled" definitionRef="Milestone_1"/>'
    '<cmmn:stage id="Stage_1" name="Stage def"/>'
    '<cmmn:humanTask id="HumanTask_1" name="Review"/><cmmn:humanTask id="HumanTask_2"/>'
    '<cmmn:milestone id="Milestone_1"/>'
    '</cmmn:casePlanModel></cmmn:case>')

CASE_DI = diagram(
    shape("CPM", 0, 0, 500, 400), shape("PI_Stage", 20, 40, 300, 200), shape("PI_Review", 40, 80, 100, 80),
    shape("PI_Pay", 180, 80, 100, 80, collapsed="true"), shape("PI_Done", 380, 100, 40, 40),
    edge("Conn_1", (140, 120), (180, 120)), name="Claims")


def ids(view):
    return [e.get("id") for e in view.root.iter() if e.get("id", "").startswith("cmmn-")]


def by_id(view, prefix):
    return [e for e in view.root.iter() if e.get("id", "").startswith(prefix)]


def numbers(d):
    return [float(n) for n in re.findall(r"-?\d+\.\d\d", d)]


def test_case_plan_then_connectors_then_plan_items(tmp_path):
    report, pages = convert(tmp_path, "claims.cmmn", document(CASE_MODEL, CASE_DI))
    assert report["source_format"] == "cmmn"
    view = PageView(pages[0])
    # The page is the diagram's extent (500 x 400) and the 40-point margins, as a BPMN
    # page is, not an A4 sheet the case shrinks or grows on.
    assert (view.width, view.height, view.format) == (580, 480, "cmmn")
    assert "<title>Claims</title>" in view.svg
    assert ids(view) == [
        "cmmn-shape-CPM-0", "cmmn-text-CPM-1", "cmmn-edge-Conn_1-2", "cmmn-shape-PI_Stage-3",
        "cmmn-text-PI_Stage-4", "cmmn-shape-PI_Review-5", "cmmn-text-PI_Review-6", "cmmn-shape-PI_Pay-7",
        "cmmn-text-PI_Pay-8", "cmmn-text-PI_Pay-9", "cmmn-shape-PI_Done-10", "cmmn-text-PI_Done-11"]
    scale = 1
    cpm = by_id(view, "cmmn-shape-CPM")[0]
    assert (cpm.get("fill"), cpm.get("stroke"), cpm.get("stroke-width")) == ("#FFF7DB", "#C9A227", "1.3")
    assert cpm.get("data-semantic-role") == "cmmn:casePlanModel"
    # The tab outline: tab width min(W / 3, 30), tab height min(H / 4, 14).
    assert cpm.get("d").startswith("M 40.00 54.00 H 70.00 L 82.00 40.00 H %.2f Q" % (40 + 500 * scale))
    label = by_id(view, "cmmn-text-CPM")[0]
    assert text_of(label) == "Claim case" and float(label.get("y")) == pytest.approx(61)
    # The stage reached through its plan item: drawn in the last pass, yellow tab, name on top.
    stage = by_id(view, "cmmn-shape-PI_Stage")[0]
    assert stage.get("fill") == "#FFF7DB" and stage.get("data-semantic-role") == "cmmn:stage"
    assert text_of(by_id(view, "cmmn-text-PI_Stage")[0]) == "Assessment"
    # Plan items drawn as tasks; an empty plan item name takes the definition's.
    review = by_id(view, "cmmn-shape-PI_Review")[0]
    assert (review.get("fill"), review.get("stroke")) == ("#DAE8FC", "#6C8EBF")
    assert review.get("data-semantic-role") == "cmmn:humanTask"
    assert text_of(by_id(view, "cmmn-text-PI_Review")[0]) == "Review"
    # Collapsed: thicker stroke and a "+" near the top-right corner.
    pay = by_id(view, "cmmn-shape-PI_Pay")[0]
    assert pay.get("stroke-width") == "2" and pay.get("data-semantic-role") == "cmmn:humanTask"
    plus, pay_label = by_id(view, "cmmn-text-PI_Pay")
    assert text_of(plus) == "+" and plus.get("data-semantic-role") == "cmmn:collapsed"
    assert float(plus.get("x")) == pytest.approx(40 + 280 * scale - 10, abs=0.01)
    assert float(plus.get("y")) == pytest.approx(40 + 80 * scale + 13, abs=0.01)
    assert text_of(pay_label) == "Pay out"
    # The milestone: a green diamond with its name below in 8.5 points.
    done = by_id(view, "cmmn-shape-PI_Done")[0]
    assert done.get("fill") == "#D5E8D4" and done.get("d").count(" L ") == 3
    done_label = by_id(view, "cmmn-text-PI_Done")[0]
    assert done_label.find("{http://www.w3.org/2000/svg}tspan").get("font-size") == "8.5"
    assert float(done_label.get("y")) == pytest.approx(40 + 140 * scale + 13, abs=0.01)
    # The connector: dashed, no arrowhead, no label or warning for its unknown element.
    conn = by_id(view, "cmmn-edge-Conn_1")[0]
    assert conn.get("fill") == "none" and conn.get("stroke-dasharray") == "3.5 2.5"
    assert conn.get("stroke-width") == "1.2" and conn.get("d").count(" L ") == 1
    # Only the stage definition lacks a shape; nothing mentions sentries.
    assert report["warnings"] == ["1 CMMN plan element(s) have no CMMNShape and were omitted"]
    assert report["pages"][0]["warnings"] == report["warnings"]


def test_plan_items_without_definitions_and_generic_kinds(tmp_path):
    model = ('<cmmn:case id="C"><cmmn:casePlanModel id="CPM">'
             '<cmmn:planItem id="Bare" name="Bare item"/><cmmn:planItem id="Lost" definitionRef="Nowhere"/>'
             '<cmmn:planItem id="Abstract" definitionRef="Def"/><cmmn:planItemDefinition id="Def"/>'
             '<cmmn:caseFileItem id="File" name="Claim file"/><cmmn:userEventListener id="Ev" name="   "/>'
             '<cmmn:exitCriterion id="X1"/></cmmn:casePlanModel></cmmn:case>')
    di = diagram(shape("CPM", 0, 0, 500, 400), shape("Bare", 10, 10, 100, 60), shape("Lost", 10, 100, 100, 60),
                 shape("Abstract", 10, 200, 100, 60), shape("File", 200, 10, 40, 60), shape("Ev", 300, 10, 36, 36),
                 shape("Ghost", 0, 0, 5, 5), edge("Ev", (0, 0), (10, 10), (20, 10)))
    report, pages = convert(tmp_path, "generic.cmmn", document(model, di, diagram(shape("Bare", 0, 0, 10, 10))))
    view = PageView(pages[0])
    bare = by_id(view, "cmmn-shape-Bare")[0]
    assert (bare.get("fill"), bare.get("stroke")) == ("#F1F5F9", "#64748B")
    assert bare.get("data-semantic-role") == "cmmn:planItem"
    s = 1
    w, h = 40 * s, 60 * s
    f = min(w / 4, 10, h / 4)
    x, y = 40 + 200 * s, 40 + 10 * s
    assert by_id(view, "cmmn-shape-File")[0].get("d") == (
        f"M {x:.2f} {y:.2f} H {x + w - f:.2f} L {x + w:.2f} {y + f:.2f} V {y + h:.2f} H {x:.2f} Z "
        f"M {x:.2f} {y + f:.2f} L {x + w - f:.2f} {y + f:.2f} L {x + w - f:.2f} {y:.2f}")
    # A white-space label shows below an event listener unchanged; the connector label sits
    # 5 points above the middle waypoint.
    labels = [text_of(t) for t in by_id(view, "cmmn-text-Ev")]
    assert labels == ["   ", "   "]
    notice = ("CMMN sentries, criteria, case-file updates and lifecycle rules are shown only as diagram structure; "
              "they are not evaluated")
    first = [
        "1 CMMNShape reference(s) have no model element and were omitted",
        "CMMN planItem shape uses a generic outline",
        "CMMN shape Bare has an unresolved plan-item definition",
        "CMMN shape Lost has an unresolved plan-item definition",
        "CMMN planItemDefinition shape uses a generic outline",
        "CMMN shape Abstract has an unresolved plan-item definition",
        notice]
    assert report["pages"][0]["warnings"] == first
    second = report["pages"][1]["warnings"]
    assert second == ["CMMN planItem shape uses a generic outline",
                      "CMMN shape Bare has an unresolved plan-item definition",
                      "3 CMMN plan element(s) have no CMMNShape and were omitted", notice]
    assert report["warnings"] == [notice] + first[:-1] + [second[2]]
    # The second diagram has no name: the page is numbered.
    assert "<title>CMMN case diagram 2</title>" in pages[1]


@pytest.mark.parametrize("value, collapsed", [("true", True), ("True", False), ("1", False)])
def test_only_the_exact_text_true_collapses(tmp_path, value, collapsed):
    model = '<cmmn:case id="C"><cmmn:casePlanModel id="CPM"><cmmn:task id="T" name="t"/></cmmn:casePlanModel></cmmn:case>'
    _, pages = convert(tmp_path, "c.cmmn", document(model, diagram(shape("T", 0, 0, 100, 80, collapsed=value))))
    view = PageView(pages[0])
    assert (by_id(view, "cmmn-shape-T")[0].get("stroke-width") == "2") == collapsed
    assert ("+" in [text_of(t) for t in view.texts]) == collapsed


MODEL = '<cmmn:case id="C"><cmmn:casePlanModel id="CPM"><cmmn:task id="A"/></cmmn:casePlanModel></cmmn:case>'


def bounds_doc(x="0", y="0", w="10", h="10"):
    return document(MODEL, diagram(f'<cmmndi:CMMNShape cmmnElementRef="A"><dc:Bounds x="{x}" y="{y}" width="{w}" '
                                   f'height="{h}"/></cmmndi:CMMNShape>'))


@pytest.mark.parametrize("text, message", [
    (bounds_doc(x=" 1"), "invalid input: CMMN DI has invalid shape x"),
    (bounds_doc(y="1e8"), "safety limit exceeded: CMMN DI shape y exceeds coordinate bounds"),
    (bounds_doc(w="nan"), "safety limit exceeded: CMMN DI shape width exceeds coordinate bounds"),
    (bounds_doc(w="0"), "invalid input: CMMN DI shape width must be positive"),
    (bounds_doc(h="-1"), "invalid input: CMMN DI shape height must be positive"),
    (document(MODEL, diagram('<cmmndi:CMMNShape cmmnElementRef="A"><dc:Bounds x="0" y="0" width="1"/>'
                             '</cmmndi:CMMNShape>')), "invalid input: CMMN DI is missing shape height"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), '<cmmndi:CMMNEdge cmmnElementRef="A"><di:waypoint x="0" y="0"/>'
                             '<di:waypoint x="0" y="q"/></cmmndi:CMMNEdge>')),
     "invalid input: CMMN DI has invalid waypoint y"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), edge("A", (0, 0)))),
     "invalid input: CMMNEdge requires at least two DI waypoints"),
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1), '<cmmndi:CMMNEdge/>')),
     "invalid input: CMMNEdge is missing cmmnElementRef"),
    (document(MODEL, diagram('<cmmndi:CMMNShape><dc:Bounds x="0" y="0" width="1" height="1"/></cmmndi:CMMNShape>')),
     "invalid input: CMMNShape is missing cmmnElementRef"),
    (document(MODEL, diagram('<cmmndi:CMMNShape cmmnElementRef="A"><Bounds x="0" y="0" width="1" height="1"/>'
                             '</cmmndi:CMMNShape>')), "invalid input: CMMNShape is missing DC Bounds"),
    # One empty diagram stops the whole document even when another is complete.
    (document(MODEL, diagram(shape("A", 0, 0, 1, 1)), diagram()),
     "invalid input: CMMNDiagram has no CMMNShape geometry"),
    (document(MODEL), "unsupported input: CMMN document has no CMMNDiagram geometry to preview"),
    (document('<cmmn:case id="A"/><cmmn:task id="A"/>', diagram(shape("A", 0, 0, 1, 1))),
     "invalid input: CMMN document contains duplicate id A"),
    (document(MODEL, *[diagram(shape("A", 0, 0, 1, 1))] * 101), "safety limit exceeded: CMMN input exceeds 100 diagrams"),
    ('<definitions xmlns="http://www.omg.org/spec/CMMN/20151109/CMMNDI"/>',
     "unsupported input: CMMN input must have a CMMN 1.1 definitions root"),
])
def test_malformed_documents_stop_with_their_message(tmp_path, text, message):
    assert message in error_of(tmp_path, "bad.cmmn", text)
    assert not (tmp_path / "out").exists() or not any((tmp_path / "out").glob("*.svg"))


def test_max_pages_counts_diagrams(tmp_path):
    three = document(MODEL, *[diagram(shape("A", 0, 0, 1, 1))] * 3)
    assert "safety limit exceeded: CMMN input contains 3 diagrams; maximum is 2" in error_of(
        tmp_path, "three.cmmn", three, max_pages=2)


def test_discretionary_connection_without_element_is_drawn(tmp_path):
    # The editor writes a connection to a discretionary item with the two shapes it joins
    # and no model element of its own.
    model = ('<cmmn:case id="C"><cmmn:casePlanModel id="CPM"><cmmn:planItem id="PI_A" definitionRef="T1"/>'
             '<cmmn:discretionaryItem id="DI_B" definitionRef="T2"/><cmmn:humanTask id="T1" name="Decide"/>'
             '<cmmn:humanTask id="T2" name="Escalate"/></cmmn:casePlanModel></cmmn:case>')
    connection = ('<cmmndi:CMMNEdge sourceCMMNElementRef="DI_PI_A" targetCMMNElementRef="DI_DI_B">'
                  '<di:waypoint x="140" y="80"/><di:waypoint x="200" y="80"/></cmmndi:CMMNEdge>')
    items = diagram('<cmmndi:CMMNShape id="DI_CPM" cmmnElementRef="CPM"><dc:Bounds x="0" y="0" width="320" '
                    'height="160"/></cmmndi:CMMNShape>',
                    '<cmmndi:CMMNShape id="DI_PI_A" cmmnElementRef="PI_A"><dc:Bounds x="40" y="40" width="100" '
                    'height="80"/></cmmndi:CMMNShape>',
                    '<cmmndi:CMMNShape id="DI_DI_B" cmmnElementRef="DI_B"><dc:Bounds x="200" y="40" width="100" '
                    'height="80"/></cmmndi:CMMNShape>', connection)
    report, pages = convert(tmp_path, "c.cmmn", document(model, items))
    view = PageView(pages[0])
    [line] = by_id(view, "cmmn-edge-")
    assert line.get("stroke-dasharray") is not None
    scale = 1
    assert line.get("d") == f"M {40 + 140 * scale:.2f} {40 + 80 * scale:.2f} L {40 + 200 * scale:.2f} {40 + 80 * scale:.2f}"
    # The discretionary item is drawn as what its definition is.
    assert sorted(view.text_values()) == ["Decide", "Escalate"]
    assert report["warnings"] == []
    # An edge that names neither its element nor both of its ends is still refused.
    (tmp_path / "b").mkdir()
    assert error_of(tmp_path / "b", "bad.cmmn", document(model, diagram(
        shape("PI_A", 0, 0, 10, 10), '<cmmndi:CMMNEdge sourceCMMNElementRef="x"><di:waypoint x="0" y="0"/>'
        '<di:waypoint x="1" y="1"/></cmmndi:CMMNEdge>'))) == "invalid input: CMMNEdge is missing cmmnElementRef"


@pytest.mark.parametrize("width, height", [(2400, 300), (300, 1600), (500, 400)])
def test_the_page_takes_the_proportions_of_the_case(tmp_path, width, height):
    model = '<cmmn:case id="C"><cmmn:casePlanModel id="CPM" name="Wide case"/></cmmn:case>'
    _, pages = convert(tmp_path, "shape.cmmn", document(model, diagram(shape("CPM", 0, 0, width, height))))
    view = PageView(pages[0])
    assert (view.width, view.height) == (width + 80, height + 80)


NOTE_MODEL = (
    '<cmmn:case id="C"><cmmn:casePlanModel id="CPM" name="Plan">'
    '<cmmn:planItem id="PI_T" name="Check" definitionRef="T"/><cmmn:humanTask id="T"/>'
    '</cmmn:casePlanModel></cmmn:case>'
    '<cmmn:textAnnotation id="n1"><cmmn:text>Only on weekdays</cmmn:text></cmmn:textAnnotation>'
    '<cmmn:association id="a1" sourceRef="n1" targetRef="PI_T"/>')


def test_text_annotations_keep_their_words(tmp_path):
    """A text annotation is its words in an open bracket, its association dotted, as BPMN draws them
    (once an empty box with a generic-outline notice)."""
    report, pages = convert(tmp_path, "c.cmmn", document(NOTE_MODEL, diagram(
        shape("CPM", 0, 0, 400, 300), shape("PI_T", 40, 40, 100, 80), shape("n1", 200, 40, 120, 40),
        edge("a1", (200, 60), (140, 80)))))
    view = PageView(pages[0])
    assert "Only on weekdays" in " ".join(view.text_values())
    assert not any("textAnnotation" in w for w in report["warnings"])
    (note,) = by_id(view, "cmmn-shape-n1")
    assert note.get("fill") == "none" and note.get("d").count("L") == 3
    (line,) = by_id(view, "cmmn-edge-a1")
    assert line.get("stroke-dasharray") == "0.5 4"
