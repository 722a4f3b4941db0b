"""Mermaid composite states: drawn once, as a frame that their transitions end on; their
concurrent regions ("--") apart, a dashed divider between neighbours, a start dot each."""

import re

import pytest

from graph_helpers import page_of, text_of

DOT = "#1e293b"
RECIPE = ("stateDiagram-v2\n  [*] --> Idle\n  Idle --> Active : start\n  state Active {\n    [*] --> Playing\n"
          "    Playing --> Paused : pause\n    --\n    [*] --> ScreenOn\n  }\n  Active --> [*] : stop\n")


def box_of(d):
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    return min(values[0::2]), min(values[1::2]), max(values[0::2]), max(values[1::2])


def ends(d):
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    return (values[0], values[1]), (values[-2], values[-1])


def frames(page):
    return [box_of(p.get("d")) for p in page.frames() if p.get("id") != "cluster-divider"]


def dividers(page):
    return [box_of(p.get("d")) for p in page.paths if p.get("id") == "cluster-divider"]


def center_of(page, label):
    t = [e for e in page.texts if text_of(e) == label][0]
    return float(t.get("x")), float(t.get("y"))


def test_composite_is_one_frame_its_transitions_end_on(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", RECIPE)
    (frame,) = frames(page)
    x0, y0, x1, y1 = frame
    # "Active" is the frame's label alone; no second box takes "start" and "stop".
    assert page.text_values().count("Active") == 1
    curves = page.edge_curves()
    idle = center_of(page, "Idle")
    into = [c for c in curves if abs(ends(c)[0][0] - idle[0]) < 30 and ends(c)[0][1] > idle[1] and ends(c)[1][1] < y0 + 1]
    assert into, "the transition from Idle stops at the frame"
    assert abs(ends(into[0])[1][1] - (y0 - 4)) < 1.5
    out = [c for c in curves if abs(ends(c)[0][1] - y1) < 1.5]
    assert len(out) == 1, "the transition out of Active leaves from the frame's edge"


def test_concurrent_regions_are_apart_with_a_start_each(tmp_path):
    _, page = page_of(tmp_path, "s.mmd", RECIPE)
    (frame,) = frames(page)
    (divider,) = dividers(page)
    assert divider[0] == divider[2] and frame[0] < divider[0] < frame[2]
    playing, screen = center_of(page, "Playing"), center_of(page, "ScreenOn")
    assert (playing[0] - divider[0]) * (screen[0] - divider[0]) < 0
    starts = [box_of(p.get("d")) for p in page.paths if p.get("fill") == DOT and p.get("stroke") != "none"]
    inside = [b for b in starts if frame[0] < b[0] and b[2] < frame[2] and frame[1] < b[1] and b[3] < frame[3]]
    assert len(inside) == 2
    # Each region's start is on its own side of the divider.
    assert sorted((b[0] + b[2]) / 2 < divider[0] for b in inside) == [False, True]


@pytest.mark.parametrize("regions,expected", [(1, 0), (2, 1), (3, 2)])
def test_each_region_after_the_first_has_a_divider(tmp_path, regions, expected):
    body = "\n    --\n".join(f"    [*] --> R{k}\n    R{k} --> [*]" for k in range(regions))
    text = f"stateDiagram-v2\n  [*] --> S\n  state S {{\n{body}\n  }}\n  S --> Done\n"
    _, page = page_of(tmp_path, "s.mmd", text)
    assert len(frames(page)) == 1 and len(dividers(page)) == expected
    assert page.text_values().count("S") == 1


def test_nested_composite_transitions_end_on_the_inner_frame(tmp_path):
    text = ("stateDiagram-v2\n  [*] --> Outer\n  state Outer {\n    [*] --> A\n    A --> Inner\n"
            "    state Inner {\n      [*] --> B\n    }\n    Inner --> C\n  }\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    boxes = frames(page)
    assert len(boxes) == 2
    inner = min(boxes, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
    a = center_of(page, "A")
    into = [c for c in page.edge_curves() if abs(ends(c)[0][1] - (a[1] + 18.5)) < 2]
    assert into and abs(ends(into[0])[1][1] - (inner[1] - 4)) < 1.5
    assert page.text_values().count("Inner") == 1 and page.text_values().count("Outer") == 1
