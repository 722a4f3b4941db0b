"""UML, ER, BPMN and SysML shapes of draw.io: each kind painted into a vertex at the origin,
with the outline and detail texts, the bounds of its style values and their defaults."""

import re

import pytest

from drawio_named_helpers import check, convert_cells

RECT = "M 0 0 H 200 V 100 H 0 Z"
ROUNDED_15 = ("M 15 0 H 185 A 15 15 0 0 1 200 15 V 85 A 15 15 0 0 1 185 100 H 15 A 15 15 0 0 1 0 85 "
              "V 15 A 15 15 0 0 1 15 0 Z")
RR10 = ("M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 "
        "V 10 A 10 10 0 0 1 10 0 Z")
S = (200, 100)
BPMN_FOLD = "M 185 0 L 185 15 L 200 15"
BPMN_SHEET = "M 0 0 L 185 0 L 200 15 L 200 100 L 0 100 Z"

UML = [
    ("umlFrame", "", S, RECT, ["M 60 0 L 60 30 L 0 30"], True),
    ("umlFrame", "", (40, 20), "M 0 0 H 40 V 20 H 0 Z", ["M 40 0 L 40 20 L 0 20"], True),
    ("umlFrame", "width=-5", S, RECT, ["M 0 0 L 0 30 L 0 30"], True),
    ("umlState", "", S, RECT, [], True),
    ("umlState", "umlStateConnection=abc", S, "M 10 0 H 200 V 100 H 10 Z", [], True),
    ("umlState", "rounded=1", S, ROUNDED_15, [], True),
    ("umlLifeline", "", S, "M 0 0 H 200 V 40 H 0 Z", ["M 100 40 L 100 100"], True),
    ("umlLifeline", "size=150", S, RECT, ["M 100 100 L 100 100"], True),
    ("umlDestroy", "", S, None, ["M 200 0 L 0 100", "M 0 0 L 200 100"], False),
    ("requiredInterface", "", S, None, ["M 0 0 Q 200 0 200 50 Q 200 100 0 100"], False),
    ("lollipop", "", S, "M 95 5 A 5 5 0 1 0 105 5 A 5 5 0 1 0 95 5 Z", ["M 100 10 L 100 100"], True),
    ("lollipop", "size=1,5", S, "M 95 5 A 5 5 0 1 0 105 5 A 5 5 0 1 0 95 5 Z", ["M 100 10 L 100 100"], True),
    ("lollipop", "size=150", S, "M 50 50 A 50 50 0 1 0 150 50 A 50 50 0 1 0 50 50 Z", ["M 100 100 L 100 100"], True),
    ("component", "", S,
     "M 16 0 L 200 0 L 200 100 L 16 100 L 16 76 L 0 76 L 0 64 L 16 64 L 16 36 L 0 36 L 0 24 L 16 24 Z",
     ["M 16 24 L 32 24 L 32 36 L 16 36", "M 16 64 L 32 64 L 32 76 L 16 76"], True),
    ("component", "jettyHeight=300", S,
     "M 16 0 L 200 0 L 200 100 L 16 100 L 16 120 L 0 120 L 0 20 L 16 20 L 16 80 L 0 80 L 0 -20 L 16 -20 Z",
     ["M 16 -20 L 32 -20 L 32 80 L 16 80", "M 16 20 L 32 20 L 32 120 L 16 120"], True),
    ("module", "", (200, 30),
     "M 10 0 L 200 0 L 200 30 L 10 30 L 10 30 L 0 30 L 0 20 L 10 20 L 10 20 L 0 20 L 0 10 L 10 10 Z",
     ["M 10 10 L 20 10 L 20 20 L 10 20", "M 10 20 L 20 20 L 20 30 L 10 30"], True),
    ("module", "", S,
     "M 10 0 L 200 0 L 200 100 L 10 100 L 10 40 L 0 40 L 0 30 L 10 30 L 10 20 L 0 20 L 0 10 L 10 10 Z",
     ["M 10 10 L 20 10 L 20 20 L 10 20", "M 10 30 L 20 30 L 20 40 L 10 40"], True),
    ("folder", "tabPosition=left", S, "M 0 0 L 60 0 L 60 20 L 200 20 L 200 100 L 0 100 L 0 20 L 0 20 Z", [], True),
    ("folder", "", S, "M 140 0 L 200 0 L 200 20 L 200 20 L 200 100 L 0 100 L 0 20 L 140 20 Z", [], True),
    ("erEntity", "buttonStyle=dblFrame", (60, 40), "M 0 0 H 60 V 40 H 0 Z", ["M 4 4 H 56 V 36 H 4 Z"], True),
    ("erEntity", "", S, RR10, [], True),
    ("erEntity", "buttonStyle=square", S, RR10, [], True),
    ("erEntity", "buttonStyle=rect", S, RECT, [], True),
    ("erHas", "", S, "M 0 50 L 100 0 L 200 50 L 100 100 Z", [], True),
    ("erHas", "buttonStyle=dblFrame", S, "M 0 50 L 100 0 L 200 50 L 100 100 Z",
     ["M 20 50 L 100 10 L 180 50 L 100 90 Z"], True),
    ("bpmnTask", "", S, RR10, [], True),
    ("bpmnTask", "size=100", S,
     "M 50 0 H 150 A 50 50 0 0 1 200 50 V 50 A 50 50 0 0 1 150 100 H 50 A 50 50 0 0 1 0 50 V 50 "
     "A 50 50 0 0 1 50 0 Z", [], True),
    ("bpmnTask", "rectStyle=square", S, RECT, [], True),
    ("bpmnData", "", S, BPMN_SHEET, [BPMN_FOLD], True),
    ("bpmnData", "bpmnTransferType=output", S, BPMN_SHEET,
     [BPMN_FOLD, "M 3 6.6 L 10.7 6.6 L 10.7 3 L 17 9 L 10.7 15 L 10.7 11.4 L 3 11.4 Z"], True),
    ("bpmnData", "bpmnTransferType=Input", S, BPMN_SHEET, [BPMN_FOLD], True),
    ("bpmnData", "isCollection=1", S, BPMN_SHEET,
     [BPMN_FOLD, "M 96.4 88 L 96.4 100", "M 100 88 L 100 100", "M 103.6 88 L 103.6 100"], True),
    ("dataStoreId", "", S, "M 200 100 L 0 100 L 0 0 L 200 0", ["M 200 100 L 0 100 L 0 0 L 200 0", "M 30 0 L 30 100"],
     False),
    ("dataStoreId", "", (20, 100), "M 20 100 L 0 100 L 0 0 L 20 0",
     ["M 20 100 L 0 100 L 0 0 L 20 0", "M 20 0 L 20 100"], False),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", UML)
def test_uml_er_and_bpmn_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


def test_uml_frame_label_is_centred_in_its_title_box(tmp_path):
    _, svg = convert_cells(tmp_path, [("f", "shape=umlFrame;width=80;height=20", 200, 100, "frame title")])
    [label] = re.findall(r'<text\b[^>]*\bid="drawio-f-label-0"[^>]*>', svg)
    x = float(re.search(r'\bx="([-0-9.]+)"', label).group(1))
    y = float(re.search(r'\by="([-0-9.]+)"', label).group(1))
    assert x == 40 and 0 < y < 20


RR_SYSML = ("M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 "
            "V 10 A 10 10 0 0 1 10 0 Z")

SYSML = [
    ("sysmlPort", "", S, "M 10 0 H 190 V 100 H 10 Z", [], True),
    ("sysmlParametricDiagram", "", (100, 60),
     "M 10 0 H 90 A 10 10 0 0 1 100 10 V 50 A 10 10 0 0 1 90 60 H 10 A 10 10 0 0 1 0 50 V 10 A 10 10 0 0 1 10 0 Z",
     [], True),
    ("sysmlParametricDiagram", "", (100, 300),
     "M 10 0 H 90 A 10 10 0 0 1 100 10 V 290 A 10 10 0 0 1 90 300 H 10 A 10 10 0 0 1 0 290 V 10 "
     "A 10 10 0 0 1 10 0 Z", ["M 0 65 H 20 V 85 H 0 Z", "M 0 215 H 20 V 235 H 0 Z"], True),
    ("sysmlCompositeState", "", S, RR_SYSML, ["M 0 18 L 200 18"], True),
    ("sysmlCompositeState", "fontSize=500", S, RR_SYSML, ["M 0 100 L 200 100"], True),
    ("sysmlCompositeState", "fontSize=-5", S, RR_SYSML, ["M 0 -7.5 L 200 -7.5"], True),
    ("sysmlCompositeState", "fontSize=big", S, RR_SYSML, ["M 0 18 L 200 18"], True),
    ("sysmlObjectFlowLeft", "", S,
     "M 0 40 H 10 V 60 H 0 Z M 20 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 20 "
     "A 10 10 0 0 1 10 90 V 10 A 10 10 0 0 1 20 0 Z", [], True),
    ("sysmlObjectFlowRight", "", S,
     "M 10 0 H 180 A 10 10 0 0 1 190 10 V 90 A 10 10 0 0 1 180 100 H 10 A 10 10 0 0 1 0 90 V 10 "
     "A 10 10 0 0 1 10 0 Z M 190 40 H 200 V 60 H 190 Z", [], True),
    ("sysmlIsControl", "", (30, 16),
     "M 0 -2 H 10 V 18 H 0 Z M 15 0 H 15 A 5 8 0 0 1 20 8 V 8 A 5 8 0 0 1 15 16 H 15 A 5 8 0 0 1 10 8 V 8 "
     "A 5 8 0 0 1 15 0 Z M 20 -2 H 30 V 18 H 20 Z", [], True),
    ("sysmlItemFlowLeft", "", (30, 16),
     "M 10 0 H 30 V 16 H 10 Z M 0 -6 H 20 V 14 H 0 Z M 0 -2 H 20 V 18 H 0 Z M 0 2 H 20 V 22 H 0 Z", [], True),
    ("sysmlItemFlowRight", "", S,
     "M 0 0 H 190 V 100 H 0 Z M 180 15 H 200 V 35 H 180 Z M 180 40 H 200 V 60 H 180 Z M 180 65 H 200 V 85 H 180 Z",
     [], True),
    ("sysmlItemFlow", "flowDir=n", S, "M 0 10 H 200 V 100 H 0 Z M 90 0 H 110 V 20 H 90 Z", [], True),
    ("sysmlItemFlow", "flowDir=s", S, "M 0 0 H 200 V 90 H 0 Z M 90 80 H 110 V 100 H 90 Z", [], True),
    ("sysmlItemFlow", "flowDir=e", S, "M 0 0 H 190 V 100 H 0 Z M 180 40 H 200 V 60 H 180 Z", [], True),
    ("sysmlItemFlow", "flowDir=w", S, "M 10 0 H 200 V 100 H 10 Z M 0 40 H 20 V 60 H 0 Z", [], True),
    ("sysmlItemFlow", "flowDir=north", S, RECT, [], True),
    ("sysmlItemFlow", "flowDir=S", S, RECT, [], True),
    ("sysmlItemFlow", "", S, RECT, [], True),
    ("sysmlCallBehaviour", "", S, RR_SYSML, ["M 180 70 L 180 90", "M 170 90 L 170 80 L 190 80 L 190 90"], True),
    ("sysmlCallBehaviour", "", (40, 100),
     "M 10 0 H 30 A 10 10 0 0 1 40 10 V 90 A 10 10 0 0 1 30 100 H 10 A 10 10 0 0 1 0 90 V 10 A 10 10 0 0 1 10 0 Z",
     [], True),
    ("sysmlFlowFinal", "", S, "M 0 50 A 100 50 0 1 0 200 50 A 100 50 0 1 0 0 50 Z",
     ["M 29 14.5 L 171 85.5", "M 171 14.5 L 29 85.5"], True),
    ("sysmlAcceptEvent", "", S, "M 0 0 L 200 0 L 200 100 L 0 100 L 30 50 Z", [], True),
    ("sysmlAcceptEvent", "", (100, 400), "M 0 0 L 100 0 L 100 400 L 0 400 L 120 200 Z", [], True),
    ("sysmlParameterNode", "", S,
     "M 0 25 H 20 V 45 H 0 Z M 0 55 H 20 V 75 H 0 Z M 180 40 H 200 V 60 H 180 Z M 10 20 L 40 20 L 50 10 L 50 0 "
     "L 10 0 Z", ["M 70 100 L 10 100 L 10 0 L 70 0", "M 130 100 L 190 100 L 190 0 L 130 0"], True),
    ("sysmlParameterNode", "", (30, 16),
     "M 0 -4.4 H 20 V 15.6 H 0 Z M 0 0.4 H 20 V 20.4 H 0 Z M 10 -2 H 30 V 18 H 10 Z M 10 20 L 20 20 L 30 10 "
     "L 30 0 L 10 0 Z", ["M 70 16 L 10 16 L 10 0 L 70 0", "M 19.5 16 L 20 16 L 20 0 L 19.5 0"], True),
    ("sysmlParameterNode", "", (20, 16),
     "M 0 -4.4 H 20 V 15.6 H 0 Z M 0 0.4 H 20 V 20.4 H 0 Z M 0 -2 H 20 V 18 H 0 Z",
     ["M 70 16 L 10 16 L 10 0 L 70 0", "M 10 16 L 10 16 L 10 0 L 10 0"], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", SYSML)
def test_sysml_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)
