"""Free-form and container shapes of draw.io: the polygon drawn from style coordinates with
optional quadratic segments, the rectangle with selectable sides, the kinds that draw
nothing of their own, the simple ribbon and the flat cylinder."""

import pytest

from drawio_named_helpers import check

RECT = "M 0 0 H 200 V 100 H 0 Z"
S = (200, 100)
SIDES = ["M 0 0 L 200 0", "M 200 0 L 200 100", "M 0 100 L 200 100", "M 0 0 L 0 100"]

FREEFORM = [
    ("polyShape", "polyCoords=0,0,1,0,1,1,0,1", S, "M 0 0 L 200 0 L 200 100 L 0 100 Z", [], True),
    ("polyShape", "polyCoords=0 0 1 0 0.5 1", S, "M 0 0 L 200 0 L 100 100 Z", [], True),
    ("polyShape", "polyCoords=[[0,0],[1,0],[1,1]]", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    ("polyShape", "polyCoords=-1,-1,2,2", S, "M -200 -100 L 400 200 Z", [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1,0.5", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    ("polyShape", "polyCoords=0,0,x1-2,1,0,1,1e3e,1", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    # A run past the range of numbers is no coordinate: it is skipped like any other.
    ("polyShape", "polyCoords=0,0,1e999,0,1,0,1,1", S, "M 0 0 L 0 100 L 0 100 Z", [], True),
    ("polyShape", "polyCoords=0,0", S, None, [], True),
    ("polyShape", "", S, None, [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyCurves=[L,Q 0.5 0.5]", S, "M 0 0 L 200 0 Q 100 50 200 100 Z", [],
     True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyCurves=[Q 0.5 0.2,Q 1 0.5]", S,
     "M 0 0 Q 100 20 200 0 Q 200 50 200 100 Z", [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyCurves=Q 0.5 0.2]", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyCurves=x[[Q 0.5 0.2],Q 1 0.5", S,
     "M 0 0 Q 100 20 200 0 Q 200 50 200 100 Z", [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyCurves=[Q 0.5,Q]", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyline=1", S, None, ["M 0 0 L 200 0 L 200 100"], False),
    ("polyShape", "polyCoords=0,0,1,0,1,1;polyline=yes", S, "M 0 0 L 200 0 L 200 100 Z", [], True),
    ("partialRectangle", "", S, RECT, SIDES, False),
    ("partialRectangle", "top=false", S, RECT, SIDES, False),
    ("partialRectangle", "top=0;bottom=0", S, RECT, [SIDES[1], SIDES[3]], False),
    ("partialRectangle", "top=0;right=0;bottom=0;left=0", S, RECT, [], False),
    ("group", "", S, None, [], True),
    ("waypoint", "", S, None, [], True),
    ("ribbonSimple", "", S, "M 0 100 L 20 50 L 0 0 L 180 0 L 200 50 L 180 100 Z", [], True),
    ("ribbonSimple", "notch2=300", S, "M 0 100 L 20 50 L 0 0 L 0 0 L 200 50 L 0 100 Z", [], True),
    ("ribbonSimple", "notch1=-4;notch2=abc", S, "M 0 100 L 0 50 L 0 0 L 180 0 L 200 50 L 180 100 Z", [], True),
    ("infographicCylinder", "", (200, 10), "M 0 5 A 100 5 0 0 1 200 5 L 200 5 A 100 5 0 0 1 0 5 Z",
     ["M 0 5 A 100 5 0 0 0 200 5"], True),
    ("infographicCylinder", "", S, "M 0 10 A 100 10 0 0 1 200 10 L 200 90 A 100 10 0 0 1 0 90 Z",
     ["M 0 10 A 100 10 0 0 0 200 10"], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", FREEFORM)
def test_freeform_and_container_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)
