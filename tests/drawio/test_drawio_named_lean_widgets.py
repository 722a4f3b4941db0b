"""Lean mapping shapes and the mockup, Bootstrap and iOS widgets of draw.io: each kind painted
into a vertex at the origin, with the outline and detail texts, the bounds of its style
values, their defaults and the caps on counts read from the style."""

import re

import pytest

from drawio_named_helpers import check, paint

RECT = "M 0 0 H 200 V 100 H 0 Z"
RR10 = ("M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 "
        "V 10 A 10 10 0 0 1 10 0 Z")
S = (200, 100)
TIME_BAR = "M 0 100 L 40 100 L 40 18 L 140 18 L 140 100 L 200 100 L 200 18"

LEAN = [
    ("outsideSources", "", S, "M 0 100 L 0 30 L 66 2 L 66 30 L 134 2 L 134 30 L 200 2 L 200 100 Z", [], True),
    ("inventoryBox", "", S, "M 0 100 L 100 0 L 200 100 Z",
     ["M 80 45 L 120 45", "M 100 45 L 100 85", "M 80 85 L 120 85"], True),
    ("dataBox", "", S, "M 0 100 L 0 0 L 200 0 L 200 100",
     ["M 0 20 L 200 20", "M 0 40 L 200 40", "M 0 60 L 200 60", "M 0 80 L 200 80"], True),
    ("pushArrow", "", S, "M 0 17 L 150 17 L 150 0 L 200 50 L 150 100 L 150 83 L 0 83 Z",
     ["M 0 17 H 24 V 83 H 0 Z", "M 48 17 H 72 V 83 H 48 Z", "M 96 17 H 120 V 83 H 96 Z"], True),
    ("physicalPull", "", S, "M 181.42 61.91 L 195.88 49.51 L 200 64.38 Z",
     ["M 146.4 7.36 A 96.54 49.59 0 1 0 191.06 61.91"], True),
    ("manufacturingProcess", "", S, RECT, ["M 0 12 L 200 12"], True),
    ("manufacturingProcess", "fontSize=-3", S, RECT, ["M 0 -4.5 L 200 -4.5"], True),
    ("manufacturingProcess", "fontSize=Infinity", S, RECT, ["M 0 12 L 200 12"], True),
    ("fifoLane", "", S,
     "M 4 16 H 56 V 96 H 4 Z M 70 56 A 26 40 0 1 0 122 56 A 26 40 0 1 0 70 56 Z M 138 16 L 196 16 L 167 96 Z",
     ["M 0 12 L 200 12", "M 0 100 L 200 100"], True),
    ("fifoLane", "fontSize=200", S,
     "M 4 104 H 56 V 104 H 4 Z M 70 104 A 26 0 0 1 0 122 104 A 26 0 0 1 0 70 104 Z M 138 104 L 196 104 L 167 96 Z",
     ["M 0 100 L 200 100", "M 0 100 L 200 100"], True),
    ("leanTimeline", "dy1=1;dx2=30;dy2=0;dx3=60;dy3=1;dx4=90;dy4=0;dx5=120;dy5=1", S, None,
     ["M 0 100 L 30 100 L 30 0 L 60 0 L 60 100 L 90 100 L 90 0 L 120 0 L 120 100 L 200 100 L 200 0"], False),
    ("leanTimeline", "", S, None, ["M 0 0 L 0 0 L 0 0 L 0 0 L 0 0 L 200 0"], False),
    ("leanTimeline", "dy6=abc;dy1=0.6", S, None, ["M 0 100 L 0 100 L 0 0 L 0 0 L 0 0 L 0 0 L 200 0"], False),
    ("leanTimeBar", "", S, None, [TIME_BAR], False),
    ("leanTimeBar", "mainText=10,a,-5,b,abc,c,30", S, None, ["M 0 100 L 50 100 L 50 18 L 200 18 L 200 100"], False),
    ("leanTimeBar", "mainText= 10 ,x, 30 ", S, None, ["M 0 100 L 50 100 L 50 18 L 200 18 L 200 100"], False),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", LEAN)
def test_lean_mapping_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


def test_time_bar_without_numbers_draws_nothing(tmp_path):
    got = paint(tmp_path, "leanTimeBar", "mainText=1 day,2 days")
    assert got.outline is None and got.details == [] and got.warnings == []


def test_time_bar_reads_at_most_256_durations(tmp_path):
    got = paint(tmp_path, "leanTimeBar", "mainText=" + ",".join(["1,a"] * 300))
    [line] = got.details
    assert line.count(" L ") == 512


CHECK_MARK = "M 160 20 L 80 80 L 50 60"

WIDGETS = [
    ("bootstrapRoundRect", "", S, RR10, [], True),
    ("bootstrapRoundRect", "rSize=60", S,
     "M 50 0 H 150 A 50 50 0 0 1 200 50 V 50 A 50 50 0 0 1 150 100 H 50 A 50 50 0 0 1 0 50 V 50 "
     "A 50 50 0 0 1 50 0 Z", [], True),
    ("bootstrapRoundRect", "rSize=-1", S, RECT, [], True),
    ("bootstrapRoundRect", "rSize=10px", S, RR10, [], True),
    ("topButton", "", S, "M 0 10 A 10 10 0 0 1 10 0 L 190 0 A 10 10 0 0 1 200 10 L 200 100 L 0 100 Z", [], True),
    ("topButton", "rSize=-1", S, "M 0 0 A 0 0 0 0 1 0 0 L 200 0 A 0 0 0 0 1 200 0 L 200 100 L 0 100 Z", [], True),
    ("rightButton", "", S, "M 190 0 A 10 10 0 0 1 200 10 L 200 90 A 10 10 0 0 1 190 100 L 0 100 L 0 0 Z", [], True),
    ("bottomButton", "", S, "M 200 90 A 10 10 0 0 1 190 100 L 10 100 A 10 10 0 0 1 0 90 L 0 0 L 200 0 Z", [],
     True),
    ("leftButton", "", S, "M 10 100 A 10 10 0 0 1 0 90 L 0 10 A 10 10 0 0 1 10 0 L 200 0 L 200 100 Z", [], True),
    ("mockupButton", "", S, RR10, [], True),
    ("mockupButton", "buttonStyle=chevron", S,
     "M 0 10 A 7.44 11.11 0 0 1 6.68 0 L 153.6 0 A 14.44 21.6 0 0 1 160.28 3.99 L 198 45.85 "
     "A 18 10 0 0 1 198 54.15 L 160.28 95.68 A 14.44 21.6 0 0 1 153.6 100 L 6.68 100 "
     "A 7.44 11.11 0 0 1 0 90 Z", [], True),
    ("marginRect", "rectMargin=10;rectMarginLeft=5", S, "M 15 10 H 190 V 90 H 15 Z", [], True),
    ("marginRect", "rectMargin=100", S, None, [], True),
    ("marginRect", "rectMargin=-5", S, "M -5 -5 H 205 V 105 H -5 Z", [], True),
    ("marginRoundRect", "rectMargin=10", S,
     "M 20 10 H 180 A 10 10 0 0 1 190 20 V 80 A 10 10 0 0 1 180 90 H 20 A 10 10 0 0 1 10 80 V 20 "
     "A 10 10 0 0 1 20 10 Z", [], True),
    ("doubleRect", "", (20, 10),
     "M 1 0 H 14 A 1 1 0 0 1 15 1 V 4 A 1 1 0 0 1 14 5 H 1 A 1 1 0 0 1 0 4 V 1 A 1 1 0 0 1 1 0 Z",
     ["M 6 5 H 19 A 1 1 0 0 1 20 6 V 9 A 1 1 0 0 1 19 10 H 6 A 1 1 0 0 1 5 9 V 6 A 1 1 0 0 1 6 5 Z"], True),
    ("uRect", "", S, "M 0 100 L 0 0 L 200 0 L 200 100", [], True),
    ("bootstrapCheckbox", "", S,
     "M 3 0 H 197 A 3 3 0 0 1 200 3 V 97 A 3 3 0 0 1 197 100 H 3 A 3 3 0 0 1 0 97 V 3 A 3 3 0 0 1 3 0 Z",
     [CHECK_MARK], True),
    ("mockupCheckbox", "", S, RECT, [CHECK_MARK], True),
    ("searchBox", "", (20, 10), "M 0 0 H 20 V 10 H 0 Z",
     ["M 5 -0.5 A 2.5 2.5 0 1 0 10 -0.5 A 2.5 2.5 0 1 0 5 -0.5 Z", "M 1 14 L 7 6"], True),
    ("comboBox", "", (20, 10),
     "M 2.5 0 H 17.5 A 2.5 2.5 0 0 1 20 2.5 V 7.5 A 2.5 2.5 0 0 1 17.5 10 H 2.5 A 2.5 2.5 0 0 1 0 7.5 V 2.5 "
     "A 2.5 2.5 0 0 1 2.5 0 Z", ["M 0 0 L 0 10", "M 7 3.5 L 13 3.5 L 10 6.5 Z"], True),
    ("horLines", "", S, RECT, ["M 0 0 L 200 0", "M 0 100 L 200 100"], False),
    ("mockupLine", "", S, None, ["M 0 50 L 200 50"], False),
    ("crossLines", "", S, None, ["M 0 0 L 200 100", "M 200 0 L 0 100"], False),
    ("simpleIcon", "", S, RECT, ["M 0 0 L 200 100", "M 0 100 L 200 0"], True),
    ("iconGrid", "gridSize=2,3", S,
     "M 0 0 H 80 V 25 H 0 Z M 0 37.5 H 80 V 62.5 H 0 Z M 0 75 H 80 V 100 H 0 Z M 120 0 H 200 V 25 H 120 Z "
     "M 120 37.5 H 200 V 62.5 H 120 Z M 120 75 H 200 V 100 H 120 Z", [], True),
    ("iosPhone", "", S,
     "M 25 0 H 175 A 25 25 0 0 1 200 25 V 75 A 25 25 0 0 1 175 100 H 25 A 25 25 0 0 1 0 75 V 25 A 25 25 0 0 1 25 0 Z",
     ["M 12.5 15 H 187.5 V 85 H 12.5 Z",
      "M 97.5 4.75 A 2.5 0.625 0 1 0 102.5 4.75 A 2.5 0.625 0 1 0 97.5 4.75 Z",
      "M 79 7.5 H 121 A 4 0.938 0 0 1 125 8.438 V 8.438 A 4 0.938 0 0 1 121 9.375 H 79 A 4 0.938 0 0 1 75 8.438 "
      "V 8.438 A 4 0.938 0 0 1 79 7.5 Z",
      "M 80 92.5 A 20 5 0 1 0 120 92.5 A 20 5 0 1 0 80 92.5 Z",
      "M 92.125 90.5 H 107.875 A 0.625 0.625 0 0 1 108.5 91.125 V 94.25 A 0.625 0.625 0 0 1 107.875 94.875 "
      "H 92.125 A 0.625 0.625 0 0 1 91.5 94.25 V 91.125 A 0.625 0.625 0 0 1 92.125 90.5 Z"], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", WIDGETS)
def test_widget_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


@pytest.mark.parametrize("kind,grid,columns,rows,stroked", [
    ("iconGrid", None, 3, 3, True),
    ("iconGrid", "abc,2", 3, 2, True),
    ("iconGrid", "0.5,100", 1, 64, True),
    ("iconGrid", "2.9 , 2", 2, 2, True),
    ("iconGrid", "2,3,9", 2, 3, True),
    ("iconGrid", "1e9,1e9", 64, 64, True),
    ("iosIconGrid", None, 4, 7, False),
    ("iosIconGrid", "2", 2, 3, False),
])
def test_icon_grid_sizes_are_read_and_bounded(tmp_path, kind, grid, columns, rows, stroked):
    got = paint(tmp_path, kind, f"gridSize={grid}" if grid is not None else "")
    cells = re.findall(r"M (\S+) (\S+) H (\S+) V (\S+) H \S+ Z", got.outline)
    assert len(cells) == columns * rows
    gap = 0.1 if kind == "iosIconGrid" else 0.5
    width, height = 200 / (columns + gap * (columns - 1)), 100 / (rows + gap * (rows - 1))
    x0, y0, x1, y1 = map(float, cells[0])
    assert (x0, y0) == (0, 0)
    assert x1 == pytest.approx(width, abs=0.001) and y1 == pytest.approx(height, abs=0.001)
    # Column by column: the second cell is the next row of the first column.
    if rows > 1:
        assert float(cells[1][0]) == 0 and float(cells[1][1]) == pytest.approx((1 + gap) * height, abs=0.001)
    assert got.stroked == stroked
