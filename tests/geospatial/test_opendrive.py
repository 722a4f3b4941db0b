"""ASAM OpenDRIVE road networks: the plan-view lines and arcs drawn through the planar frame,
the counted omissions and their notices, the title, far-away and huge coordinates, and the
refusals."""

import math
import re

import pytest

from map_helpers import SVG, error_of, map_page, subpaths

PLANAR = ("OpenDRIVE local metre coordinates are normalized for a planar preview; Web Mercator and geographic CRS "
          "transforms are not applied")
LOCAL = "OpenDRIVE coordinates are local metres normalized to a planar preview; no geographic CRS transformation is inferred"
INERT = ("lane sections, elevation profiles, superelevation, signals, objects, controllers, links and simulator "
         "behavior remain inert; no external resource is opened")


def road(*geometries, plan_view=True, extra=""):
    body = "".join(geometries)
    return f"<road name='r' length='1' id='1' junction='-1'>{extra}" + (
        f"<planView>{body}</planView>" if plan_view else "") + "</road>"


def geometry(shape="<line/>", x="0", y="0", hdg="0", length="100"):
    attrs = "".join(f" {k}='{v}'" for k, v in (("s", "0"), ("x", x), ("y", y), ("hdg", hdg), ("length", length))
                    if v is not None)
    return f"<geometry{attrs}>{shape}</geometry>"


def network(*roads, junctions=0, root="OpenDRIVE"):
    return (f"<?xml version='1.0'?><{root}><header revMajor='1' revMinor='6'/>" + "".join(roads) +
            "<junction id='9'/>" * junctions + f"</{root.split()[0]}>")


def page(tmp_path, text, name="n.xodr"):
    return map_page(tmp_path, name, text)


def test_one_line(tmp_path):
    report, root, nodes = page(tmp_path, network(road(geometry())))
    assert root.find(SVG + "title").text == "ASAM OpenDRIVE \u2014 1 roads, 0 junctions"
    assert nodes["opendrive-lines"].get("d") == "M 40.000 400.000 L 1160.000 400.000 "
    assert report["warnings"] == [
        "OpenDRIVE contains 1 road(s), 0 junction(s), 1 plan-view geometries and 2 reference-line positions",
        LOCAL, INERT, PLANAR]


def circle_fit(points):
    """Centre and radii of the circle through the first, middle and last point."""
    (ax, ay), (bx, by), (cx, cy) = points[0], points[len(points) // 2], points[-1]
    d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
    ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d
    uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d
    return [math.hypot(x - ux, y - uy) for x, y in points]


def test_arc_is_a_true_circle_on_the_page(tmp_path):
    # One radian of heading change on a 100 m radius: 6 steps, and drawn unprojected the
    # points stay on one circle.
    report, _, nodes = page(tmp_path, network(road(geometry("<arc curvature='0.01'/>"))))
    [points] = subpaths(nodes["opendrive-lines"].get("d"))
    assert len(points) == 7
    radii = circle_fit(points)
    assert max(radii) - min(radii) < 0.01
    assert "2 reference-line positions" not in report["warnings"][0] and "7 reference-line" in report["warnings"][0]


def test_tall_network_keeps_its_proportions(tmp_path):
    # A line 1000 m north and 10 m east: the planar frame keeps the 100:1 ratio.
    text = network(road(geometry(length="1000", hdg=str(math.pi / 2)), geometry(length="10", y="1000")))
    _, _, nodes = page(tmp_path, text)
    up, east = subpaths(nodes["opendrive-lines"].get("d"))
    height = abs(up[0][1] - up[1][1])
    width = abs(east[0][0] - east[1][0])
    assert height == pytest.approx(720) and width == pytest.approx(7.2, abs=0.002)


@pytest.mark.parametrize("geometries, notice", [
    ([geometry("<spiral curvStart='0' curvEnd='0.01'/><line/>")],
     "1 OpenDRIVE plan-view geometry element(s) (spiral/poly3/paramPoly3) were omitted"),
    ([geometry("<paramPoly3/>"), geometry("<poly3/>")],
     "2 OpenDRIVE plan-view geometry element(s) (spiral/poly3/paramPoly3) were omitted"),
    ([geometry("")], "1 OpenDRIVE geometry element(s) with invalid finite attributes were omitted"),
    ([geometry(length="-1"), geometry(length="NaN"), geometry(length=" 5"), geometry(hdg=None)],
     "4 OpenDRIVE geometry element(s) with invalid finite attributes were omitted"),
    ([geometry("<arc/>"), geometry("<arc curvature='inf'/>")],
     "2 OpenDRIVE geometry element(s) with invalid finite attributes were omitted"),
    # Finite but huge: the end point would be infinite.
    ([geometry(x="1e308", length="1e308")], "1 OpenDRIVE geometry element(s) with invalid finite attributes were omitted"),
])
def test_omitted_geometries_are_counted(tmp_path, geometries, notice):
    report, _, nodes = page(tmp_path, network(road(geometry(), *geometries)))
    assert notice in report["warnings"]
    assert len(subpaths(nodes["opendrive-lines"].get("d"))) == 1


def test_huge_arc_parameters_never_reach_the_page(tmp_path):
    text = network(road(geometry(), geometry("<arc curvature='1'/>", length="1e300", hdg="1e300")))
    _, root, nodes = page(tmp_path, text)
    d = nodes["opendrive-lines"].get("d")
    assert not re.search(r"inf|nan", d, re.I)
    # The long tight arc is clamped to 256 steps.
    assert sorted(len(p) for p in subpaths(d))[-1] == 257


def test_roads_without_plan_view_junctions_and_second_plan_view(tmp_path):
    text = network(road(geometry(), extra="") .replace("</road>", "<planView>" + geometry(y="50") + "</planView></road>"),
                   road(plan_view=False), junctions=2)
    report, root, nodes = page(tmp_path, text)
    assert root.find(SVG + "title").text == "ASAM OpenDRIVE \u2014 2 roads, 2 junctions"
    assert "1 OpenDRIVE road(s) without a planView were omitted" in report["warnings"]
    assert len(subpaths(nodes["opendrive-lines"].get("d"))) == 1


def test_far_coordinates_draw_the_same_picture(tmp_path):
    near = network(road(geometry(), geometry("<arc curvature='0.02'/>", x="100", length="50")))
    far = network(road(geometry(x="500000", y="4000000"),
                       geometry("<arc curvature='0.02'/>", x="500100", y="4000000", length="50")))
    assert page(tmp_path, near)[2]["opendrive-lines"].get("d") == page(tmp_path, far, "far.xodr")[2][
        "opendrive-lines"].get("d")


@pytest.mark.parametrize("text, message", [
    (network(road(geometry()), root="OpenSCENARIO"), "OpenDRIVE XML root must be OpenDRIVE"),
    (network(road(geometry("<spiral/>"))), "OpenDRIVE contains no renderable line or arc geometry"),
    (network(road(geometry(length="1.1e7", hdg=str(math.pi / 2)))),
     "OpenDRIVE geometry reaches beyond the range of the planar preview"),
    # A nearly straight arc of huge length spans far beyond the preview range: refused, not
    # drawn with infinite coordinates.
    (network(road(geometry("<arc curvature='1e-300'/>", length="1e300"))),
     "OpenDRIVE geometry reaches beyond the range of the planar preview"),
])
def test_refusals(tmp_path, text, message):
    assert message in error_of(tmp_path, "bad.xodr", text)


def test_prefixed_root_is_accepted(tmp_path):
    text = ("<od:OpenDRIVE xmlns:od='urn:x'>" + road(geometry()) + "</od:OpenDRIVE>")
    _, _, nodes = page(tmp_path, text)
    assert "opendrive-lines" in nodes
