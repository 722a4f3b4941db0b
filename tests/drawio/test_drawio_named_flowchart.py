"""Flowchart and data shapes of draw.io: each kind painted into a vertex at the origin, with
the outline and detail texts, the bounds of its style values and their defaults."""

import pytest

from drawio_named_helpers import check

RECT = "M 0 0 H 200 V 100 H 0 Z"
ROUNDED_15 = ("M 15 0 H 185 A 15 15 0 0 1 200 15 V 85 A 15 15 0 0 1 185 100 H 15 A 15 15 0 0 1 0 85 "
              "V 15 A 15 15 0 0 1 15 0 Z")
S = (200, 100)

CASES = [
    # Predefined process: the inset is a bounded fraction, or page units when fixed.
    ("process", "", S, RECT, ["M 20 0 L 20 100", "M 180 0 L 180 100"], True),
    ("process", "size=0.6", S, RECT, ["M 100 0 L 100 100", "M 100 0 L 100 100"], True),
    ("process", "size=abc", S, RECT, ["M 20 0 L 20 100", "M 180 0 L 180 100"], True),
    ("process", "fixedSize=1;size=120", S, RECT, ["M 120 0 L 120 100", "M 80 0 L 80 100"], True),
    ("process", "fixedSize=1", S, RECT, ["M 20 0 L 20 100", "M 180 0 L 180 100"], True),
    ("process", "rounded=1", S, ROUNDED_15, ["M 20 0 L 20 100", "M 180 0 L 180 100"], True),
    ("document", "", S, "M 0 0 L 200 0 L 200 85 Q 150 58 100 85 Q 50 112 0 85 Z", [], True),
    ("document", "size=1", S, "M 0 0 L 200 0 L 200 50 Q 150 -40 100 50 Q 50 140 0 50 Z", [], True),
    ("document", "size=0,3", S, "M 0 0 L 200 0 L 200 85 Q 150 58 100 85 Q 50 112 0 85 Z", [], True),
    ("multiDocument", "", (40, 30), "M 0 6 H 34 V 30 H 0 Z",
     ["M 3 6 L 3 3 L 37 3 L 37 30", "M 6 3 L 6 0 L 40 0 L 40 24"], True),
    ("multiDocument", "", S, "M 0 16 H 184 V 100 H 0 Z",
     ["M 8 16 L 8 8 L 192 8 L 192 100", "M 16 8 L 16 0 L 200 0 L 200 84"], True),
    ("tape", "", S, "M 0 20 Q 50 56 100 20 Q 150 -16 200 20 L 200 80 Q 150 44 100 80 Q 50 116 0 80 Z", [], True),
    ("tape", "size=0.9", S, "M 0 25 Q 50 70 100 25 Q 150 -20 200 25 L 200 75 Q 150 30 100 75 Q 50 120 0 75 Z",
     [], True),
    ("cylinder", "", S, "M 0 15 A 100 15 0 0 1 200 15 L 200 85 A 100 15 0 0 1 0 85 Z",
     ["M 0 15 A 100 15 0 0 0 200 15"], True),
    ("cylinder", "size=60", S, "M 0 50 A 100 50 0 0 1 200 50 L 200 50 A 100 50 0 0 1 0 50 Z",
     ["M 0 50 A 100 50 0 0 0 200 50"], True),
    ("display", "", S, "M 0 50 L 50 0 L 150 0 Q 200 50 150 100 L 50 100 Z", [], True),
    ("delay", "", S, "M 0 0 L 100 0 A 100 50 0 0 1 100 100 L 0 100 Z", [], True),
    ("collate", "", S, "M 0 0 L 200 0 L 100 50 Z M 0 100 L 200 100 L 100 50 Z", [], True),
    ("extract", "", S, "M 100 0 L 200 100 L 0 100 Z", [], True),
    ("merge", "", S, "M 0 0 L 200 0 L 100 100 Z", [], True),
    ("manualInput", "", S, "M 0 30 L 200 0 L 200 100 L 0 100 Z", [], True),
    ("manualInput", "size=500", S, "M 0 100 L 200 0 L 200 100 L 0 100 Z", [], True),
    ("loopLimit", "", S, "M 20 0 L 180 0 L 200 20 L 200 100 L 0 100 L 0 20 Z", [], True),
    ("loopLimit", "", (30, 20), "M 4 0 L 26 0 L 30 4 L 30 20 L 0 20 L 0 4 Z", [], True),
    ("offPageConnector", "", S, "M 0 0 L 200 0 L 200 75 L 100 100 L 0 75 Z", [], True),
    ("internalStorage", "", S, RECT, ["M 20 0 L 20 100", "M 0 20 L 200 20"], True),
    ("internalStorage", "dx=-1", S, RECT, ["M -1 0 L -1 100", "M 0 20 L 200 20"], True),
    ("internalStorage", "dx=300;dy=inf", S, RECT, ["M 200 0 L 200 100", "M 0 20 L 200 20"], True),
    ("dataStorage", "", S, "M 20 0 L 200 0 Q 160 50 200 100 L 20 100 Q -20 50 20 0 Z", [], True),
    ("note", "", S, "M 0 0 L 185 0 L 200 15 L 200 100 L 0 100 Z", ["M 185 0 L 185 15 L 200 15"], True),
    ("note", "size=150", S, "M 0 0 L 100 0 L 200 100 L 200 100 L 0 100 Z", ["M 100 0 L 100 100 L 200 100"], True),
    ("card", "", S, "M 30 0 L 200 0 L 200 100 L 0 100 L 0 30 Z", [], True),
    ("card", "size=80", S, "M 50 0 L 200 0 L 200 100 L 0 100 L 0 50 Z", [], True),
    ("cube", "", S, "M 0 20 L 20 0 L 200 0 L 200 80 L 180 100 L 0 100 Z",
     ["M 0 20 L 180 20 L 200 0", "M 180 20 L 180 100"], True),
    ("callout", "", S, "M 0 0 L 200 0 L 200 70 L 120 70 L 100 100 L 80 70 L 0 70 Z", [], True),
    ("callout", "position=0", S, "M 0 0 L 200 0 L 200 70 L 20 70 L 0 100 L 0 70 L 0 70 Z", [], True),
    ("callout", "base=10", S, "M 0 0 L 200 0 L 200 70 L 200 70 L 100 100 L 0 70 L 0 70 Z", [], True),
    ("message", "", S, RECT, ["M 0 0 L 100 50 L 200 0"], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", CASES)
def test_flowchart_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)
