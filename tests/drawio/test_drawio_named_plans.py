"""Isometric, floor plan, rack and P&ID shapes of draw.io: each kind painted into a vertex at
the origin, with the outline and detail texts, the bounds of its style values and their
defaults, and the caps on repeated details."""

import pytest

from drawio_named_helpers import check, paint

RECT = "M 0 0 H 200 V 100 H 0 Z"
S = (200, 100)

ISOMETRIC = [
    ("isometricArrowNE", "", S,
     "M 183 8 L 179 5.5 L 200 0 L 190.3 12.2 L 186.1 9.8 L 9.7 96.5 A 6 3 0 0 1 9 99.6 A 5.2 3 0 0 1 1 98.6 "
     "A 6 2.8 0 0 1 3 94.6 A 5 3 0 0 1 6.7 94.8 Z", [], True),
    ("isometricArrowSE", "", S,
     "M 183 92 L 179 94.5 L 200 100 L 190.3 87.8 L 186.1 90.2 L 9.7 3.5 A 6 3 0 0 0 9 0.4 A 5.2 3 0 0 0 1 1.4 "
     "A 6 2.8 0 0 0 3 5.4 A 5 3 0 0 0 6.7 5.2 Z", [], True),
    ("isometricArrowSW", "", S,
     "M 17 92 L 21 94.5 L 0 100 L 9.7 87.8 L 13.9 90.2 L 190.3 3.5 A 6 3 0 0 1 191 0.4 A 5.2 3 0 0 1 199 1.4 "
     "A 6 2.8 0 0 1 197 5.4 A 5 3 0 0 1 193.3 5.2 Z", [], True),
    ("isometricArrowNW", "", S,
     "M 17 8 L 21 5.5 L 0 0 L 9.7 12.2 L 13.9 9.8 L 190.3 96.5 A 6 3 0 0 0 191 99.6 A 5.2 3 0 0 0 199 98.6 "
     "A 6 2.8 0 0 0 197 94.6 A 5 3 0 0 0 193.3 94.8 Z", [], True),
    ("isometricArrowNE", "", (10, 10),
     "M -7 8 L -11 5.5 L 10 0 L 0.3 12.2 L -3.9 9.8 L 9.7 6.5 A 6 3 0 0 1 9 9.6 A 5.2 3 0 0 1 1 8.6 "
     "A 6 2.8 0 0 1 3 4.6 A 5 3 0 0 1 6.7 4.8 Z", [], True),
    ("isometricArrowlessNE", "", S,
     "M 3.1 0 L 0 1.8 L 190.3 96.5 A 6 3 0 0 0 191 99.6 A 5.2 3 0 0 0 199 98.6 A 6 2.8 0 0 0 197 94.6 "
     "A 5 3 0 0 0 193.3 94.8 Z", [], True),
    ("isometricDashedEdge", "", S, None, ["M 0 0 L 200 100"], False),
    ("isometricDashedEdgeOne", "", S, None, ["M 0 100 L 200 0", "M 179 5.5 L 200 0 L 190.3 12.2 Z"], False),
    ("isometricDashedEdgeTwo", "", S, None,
     ["M 0 100 L 200 0", "M 179 5.5 L 200 0 L 190.3 12.2 Z", "M 21 94.5 L 0 100 L 9.7 87.8 Z"], False),
    ("isoCube2", "", (100, 200), "M 50 0 L 100 24.008 L 100 175.992 L 50 200 L 0 175.992 L 0 24.008 Z",
     ["M 0 24.008 L 50 48.016 L 100 24.008", "M 50 48.016 L 50 200"], True),
    ("isoCube2", "isoAngle=60", (100, 200), "M 50 0 L 100 100 L 100 100 L 50 200 L 0 100 L 0 100 Z",
     ["M 0 100 L 50 200 L 100 100", "M 50 200 L 50 200"], True),
    ("isoCube2", "isoAngle=-1", (100, 200), "M 50 0 L 100 0.016 L 100 199.984 L 50 200 L 0 199.984 L 0 0.016 Z",
     ["M 0 0.016 L 50 0.031 L 100 0.016", "M 50 0.031 L 50 200"], True),
    ("isoCube2", "isoAngle=x", (100, 200), "M 50 0 L 100 24.008 L 100 175.992 L 50 200 L 0 175.992 L 0 24.008 Z",
     None, True),
    ("isoRectangle", "", S, "M 13.397 50 L 100 0 L 186.603 50 L 100 100 Z", [], True),
    ("isoRectangle", "", (100, 200), "M 0 100 L 50 71.132 L 100 100 L 50 128.868 Z", [], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", ISOMETRIC)
def test_isometric_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


FLOOR_PLAN = [
    ("wall", "", S, "M 0 45 H 200 V 55 H 0 Z", [], True),
    ("wall", "wallThickness=300", S, RECT, [], True),
    ("wall", "wallThickness=0", S, "M 0 50 H 200 V 50 H 0 Z", [], True),
    ("wall", "wallThickness=thick", S, "M 0 45 H 200 V 55 H 0 Z", [], True),
    ("window", "", S, "M 0 45 H 200 V 55 H 0 Z", ["M 0 50 L 200 50"], True),
    ("wallU", "", S, "M 0 100 L 0 0 L 200 0 L 200 100 L 190 100 L 190 10 L 10 10 L 10 100 Z", [], True),
    ("wallU", "wallThickness=150", (100, 200),
     "M 0 200 L 0 0 L 100 0 L 100 200 L 50 200 L 50 50 L 50 50 L 50 200 Z", [], True),
    ("wallCorner", "", S, "M 0 100 L 0 0 L 200 0 L 200 10 L 10 10 L 10 100 Z", [], True),
    ("wallCorner", "wallThickness=150", S, "M 0 100 L 0 0 L 200 0 L 200 100 L 100 100 L 100 100 Z", [], True),
    ("room", "", S, "M 0 100 L 0 0 L 200 0 L 200 100 Z M 10 10 L 10 90 L 190 90 L 190 10 Z", [], True),
    ("room", "wallThickness=60", S, "M 0 100 L 0 0 L 200 0 L 200 100 Z M 60 60 L 60 40 L 140 40 L 140 60 Z", [], True),
    ("room", "wallThickness=-5", S, "M 0 100 L 0 0 L 200 0 L 200 100 Z M 0 0 L 0 100 L 200 100 L 200 0 Z", [], True),
    ("stairs", "", S, RECT,
     [f"M {s} 0 L {s} 100" for s in range(25, 200, 25)] + ["M 0 50 L 200 50", "M 175 0 L 200 50 L 175 100"], True),
    ("stairs", "", (24, 100), "M 0 0 H 24 V 100 H 0 Z", ["M 0 50 L 24 50", "M -1 0 L 24 50 L -1 100"], True),
    ("stairsRest", "", (100, 200), "M 0 0 H 200 V 200 H 0 Z",
     ["M 25 0 L 25 200", "M 50 0 L 50 200", "M 75 0 L 75 200", "M 0 100 L 200 100", "M 200 0 L 100 100 L 200 200",
      "M 100 0 L 100 200"], True),
    ("doorLeft", "", (200, 3), "M 0 0 H 200 V 3 H 0 Z", ["M 200 3 A 200 200 0 0 1 0 203 L 0 3"], True),
    ("doorLeft", "", S, "M 0 0 H 200 V 5 H 0 Z", ["M 200 5 A 200 200 0 0 1 0 205 L 0 5"], True),
    ("doorRight", "", S, "M 0 0 H 200 V 5 H 0 Z", ["M 0 5 A 200 200 0 0 0 200 205 L 200 5"], True),
    ("doorDouble", "", S, "M 0 0 H 200 V 5 H 0 Z",
     ["M 100 0 L 100 5", "M 100 5 A 100 100 0 0 1 0 105 L 0 5", "M 100 5 A 100 100 0 0 0 200 105 L 200 5"], True),
    ("doorBypass", "", S,
     "M 0 45 H 5 V 55 H 0 Z M 195 45 H 200 V 55 H 195 Z M 0 50 H 100 V 55 H 0 Z M 100 45 H 200 V 50 H 100 Z",
     [], True),
    ("doorBypass", "dx=1", S,
     "M 0 45 H 5 V 55 H 0 Z M 195 45 H 200 V 55 H 195 Z M 0 50 H 100 V 55 H 0 Z M 200 45 H 300 V 50 H 200 Z",
     [], True),
    ("dimension", "strokeWidth=10", S, None,
     ["M 0 0 L 0 100", "M 200 0 L 200 100", "M 5 90 L 195 90", "M 25 80 L 5 90 L 25 100",
      "M 175 80 L 195 90 L 175 100"], False),
    ("dimension", "", S, None,
     ["M 0 0 L 0 100", "M 200 0 L 200 100", "M 0.5 94.5 L 199.5 94.5", "M 11.5 89 L 0.5 94.5 L 11.5 100",
      "M 188.5 89 L 199.5 94.5 L 188.5 100"], False),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", FLOOR_PLAN)
def test_floor_plan_shapes(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


def test_long_stairs_draw_at_most_400_step_lines(tmp_path):
    stairs = paint(tmp_path, "stairs", "", 20000, 100)
    assert len(stairs.details) == 402
    assert stairs.details[399] == "M 10000 0 L 10000 100"


def duct_slots(*lefts):
    return [d for sx in lefts for d in (f"M {sx} 0 H {sx + 3} V 7 H {sx} Z", f"M {sx} 7 H {sx + 3} V 14.8 H {sx} Z")]


def lines(*ys, w=100):
    return [f"M 0 {y} L {w} {y}" for y in ys]


RACK_PID = [
    ("rackShelf", "", (1, 1), None, ["M 1 0 L 1 0 L 0 0 L 0 1"], False),
    ("rackShelf", "", S, None, ["M 1 0 L 1 99 L 199 99 L 199 1"], False),
    ("rackContainer", "", (30, 100), "M 15 0 H 30 V 100 H 15 Z", ["M 15 0 L 15 100"], True),
    ("rackContainer", "numberDisplay=off", (30, 100), "M 0 0 H 30 V 100 H 0 Z", [], True),
    ("rackContainer", "numberDisplay=false", (30, 100), "M 15 0 H 30 V 100 H 15 Z", ["M 15 0 L 15 100"], True),
    ("rackContainer", "", S, "M 24 0 H 200 V 100 H 24 Z", ["M 24 0 L 24 100"], True),
    ("rackCableDuct", "", (100, 15), "M 0 0 H 100 V 15 H 0 Z", duct_slots(17, 50, 83), True),
    ("rackCableDuct", "", (40, 15), "M 0 0 H 40 V 15 H 0 Z", duct_slots(20), True),
    ("rackCableDuct", "", (19, 15), "M 0 0 H 19 V 15 H 0 Z", [], True),
    ("pidValve", "", S, "M 0 0 L 100 50 L 0 100 Z M 200 0 L 100 50 L 200 100 Z", [], True),
    ("pidColumn", "", (100, 20), "M 0 15 A 50 15 0 0 1 100 15 L 100 15 A 50 15 0 0 1 0 15 Z", [], True),
    ("pidColumn", "", S, "M 0 15 A 100 15 0 0 1 200 15 L 200 85 A 100 15 0 0 1 0 85 Z", [], True),
    ("pidColumn", "columnType=tray", (100, 300), None, lines(*range(30, 251, 20)), True),
    ("pidColumn", "columnType=tray", (100, 100), None, lines(30, 50), True),
    ("pidColumn", "columnType=tray", (100, 110), None, lines(25, 45, 65), True),
    ("pidColumn", "columnType=Tray", (100, 110), None, [], True),
    ("pidColumn", "columnType=fixed", (100, 200), None,
     lines(52, 148) + ["M 0 52 L 100 148", "M 0 148 L 100 52"], True),
    ("pidColumn", "columnType=fixed", (100, 400), None,
     lines(92, 188) + ["M 0 92 L 100 188", "M 0 188 L 100 92"] + lines(212, 308)
     + ["M 0 212 L 100 308", "M 0 308 L 100 212"], True),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", RACK_PID)
def test_rack_and_pid_shapes(tmp_path, kind, style, size, outline, details, stroked):
    w, h = size
    got = paint(tmp_path, kind, style, w, h)
    assert got.warnings == [] and got.role == kind
    if outline is not None or not stroked:
        assert got.outline == outline
    assert got.details == details
    if got.outline is not None:
        assert got.stroked == stroked


@pytest.mark.parametrize("width,slots", [(33811, 1024), (33812, 0)])
def test_cable_duct_slots_stop_at_the_cap(tmp_path, width, slots):
    assert len(paint(tmp_path, "rackCableDuct", "", width, 15).details) == 2 * slots


def test_column_internals_stop_at_512_lines(tmp_path):
    column = paint(tmp_path, "pidColumn", "columnType=tray", 1, 2000)
    assert len(column.details) == 512
