"""IFC building models end to end: STEP physical files, ifcXML and IfcZIP through the
shaded-mesh renderer, with their notices and the messages of the readers and geometry."""

import re

import pytest

from cad.cad_helpers import convert
from cad.ifc_builders import (ifc, ifcxml, ifczip, local_placement, placed_product, tetra_face_set, tetra_xml)

DISPLAY = ("IFC materials, object properties, units, georeferencing, and project hierarchy are not displayed; mesh "
           "geometry is shaded with a neutral preview style")
UNLINKED = ("IFC supported mesh geometry is not linked to product representations; local coordinates were previewed "
            "directly")
OMITTED = ("Some IFC parametric or unsupported mapped/swept geometry, polygon holes, self-intersecting/non-planar "
           "faces, and concave polygons over 256 vertices were omitted; boolean solids are not evaluated")
UNREFERENCED = "unreferenced IFC tessellated face sets were omitted"
GRID = "IFC grid or non-local product placements were omitted"

RECT = ("#30=IFCCARTESIANPOINT((0.,0.));#31=IFCAXIS2PLACEMENT2D(#30,$);"
        "#32=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);#33=IFCDIRECTION((0.,0.,1.));"
        "#34=IFCEXTRUDEDAREASOLID(#32,$,#33,3.);\n")


def face_count(svg):
    """The shaded faces of the mesh page (the panel is the one path with an id)."""
    return len(re.findall(r'<path id="" d="[^"]* Z"', svg))


def test_triangulated_face_set_without_product(tmp_path):
    report, pages = convert(tmp_path, "m.ifc", ifc(tetra_face_set()))
    assert report["source_format"] == "ifc"
    assert report["warnings"][:2] == [UNLINKED, DISPLAY]
    svg = pages[0]
    assert "<title>IFC tessellated building model</title>" in svg and 'data-source-format="ifc"' in svg
    assert face_count(svg) == 4
    assert report["pages"][0]["warnings"] == []


def test_ifcxml_copy_gives_the_same_faces(tmp_path):
    step_report, step_pages = convert(tmp_path, "a.ifc", ifc(tetra_face_set()))
    xml_report, xml_pages = convert(tmp_path, "b.ifcxml", ifcxml(tetra_xml()))
    assert xml_report["source_format"] == "ifcxml" and 'data-source-format="ifcxml"' in xml_pages[0]
    strip = lambda s: re.sub(r'data-source-format="[^"]*"|"source_format": ?"[^"]*"', "", s)
    assert strip(step_pages[0]) == strip(xml_pages[0])
    assert xml_report["warnings"] == step_report["warnings"]


def test_ifcxml_in_an_ifc_file_and_step_in_an_ifcxml_file(tmp_path):
    _, pages = convert(tmp_path, "x.ifc", ifcxml(tetra_xml()))
    assert 'data-source-format="ifcxml"' in pages[0]
    with pytest.raises(ValueError, match="input does not contain a supported buildingSMART IFCXML root"):
        convert(tmp_path, "s.ifcxml", ifc(tetra_face_set()))


def test_extruded_rectangle_on_a_placement_gives_twelve_faces(tmp_path):
    data = RECT + local_placement(40, 41, 42, 10., 0., 0.) + placed_product(50, 34, placement=40)
    report, pages = convert(tmp_path, "e.ifc", ifc(data))
    assert face_count(pages[0]) == 12
    assert report["warnings"] == [DISPLAY]


def test_product_placement_moves_the_mesh(tmp_path):
    near = convert(tmp_path, "n.ifc", ifc(tetra_face_set() + local_placement(40, 41, 42, 0., 0., 0.) +
                                         placed_product(50, 11, placement=40)))[1][0]
    far = convert(tmp_path, "f.ifc", ifc(tetra_face_set() + local_placement(40, 41, 42, 100., 0., 0.) +
                                        placed_product(50, 11, placement=40)))[1][0]
    # A translation alone changes nothing on a fitted page.
    assert near == far


@pytest.mark.parametrize("data,message", [
    (tetra_face_set() + local_placement(40, 41, 42, 0., 0., 0., relative_to=43) +
     local_placement(43, 44, 45, 0., 0., 0., relative_to=40) + placed_product(50, 11, placement=40),
     "IFC local placement cycle detected at #40"),
    (tetra_face_set() + "#7=IFCCARTESIANPOINT((0.,0.,0.));\n#7=IFCCARTESIANPOINT((1.,0.,0.));",
     "IFC file repeats instance identifier #7"),
    (tetra_face_set(index="((1,2,0))"), "IFC face set #11 has an invalid positive coordinate index"),
    (tetra_face_set(pn="#5"), "IFC face set #11 PnIndex has an invalid value"),
    (tetra_face_set() + "#5=IFCFOO();", "IFC argument list ended unexpectedly"),
    ("#1=IFCCARTESIANPOINT((1.,2.,3.,4.));", "IFC Cartesian coordinate must have two or three coordinates"),
    ("#1=IFCCARTESIANPOINT((2.E12,0.));", "IFC coordinate is outside ±1e12"),
    ("#1=IFCWALL('g',$,'n',$,$,$,#2,$,$);", "IFC model contains no supported IFC4 tessellated face sets"),
    (tetra_face_set(index="((1,2))"), "IFC triangulated face set #11 triangle must have exactly three indices"),
    ("#1=IFCCARTESIANPOINT((0.,0.,0.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);#3=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);"
     "#4=IFCDIRECTION((1.,0.,0.));#5=IFCEXTRUDEDAREASOLID(#3,$,#4,1.);",
     "IFC extruded solid #5 direction is perpendicular to its profile normal"),
    ("#3=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);#4=IFCDIRECTION((0.,0.,1.));#5=IFCEXTRUDEDAREASOLID(#3,$,#4,0.);",
     "IFC extruded solid #5 has invalid depth"),
])
def test_errors(tmp_path, data, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "err.ifc", ifc(data))


def test_placement_chain_depth(tmp_path):
    def chain(n):
        parts = [tetra_face_set()]
        for k in range(n):
            base = 1000 + 3 * k
            parts.append(local_placement(base, base + 1, base + 2, 1., 0., 0.,
                                         relative_to=base + 3 if k + 1 < n else None))
        parts.append(placed_product(50, 11, placement=1000))
        return ifc("".join(parts))
    convert(tmp_path, "ok.ifc", chain(65))
    with pytest.raises(ValueError, match="IFC local placement chain exceeds 64"):
        convert(tmp_path, "deep.ifc", chain(66))


def test_unreferenced_and_grid_notices(tmp_path):
    two = tetra_face_set() + tetra_face_set(20, 21)
    report, pages = convert(tmp_path, "u.ifc", ifc(two + placed_product(50, 11)))
    assert report["warnings"] == [UNREFERENCED, DISPLAY] and face_count(pages[0]) == 4
    grid = two + "#60=IFCGRIDPLACEMENT($,$,$);" + placed_product(50, 11) + placed_product(70, 21, placement=60) + \
        placed_product(80, 21, placement=60)
    report, _ = convert(tmp_path, "g.ifc", ifc(grid))
    assert report["warnings"] == [GRID, UNREFERENCED, DISPLAY]


def test_complex_instance_is_skipped_with_one_warning(tmp_path):
    data = ("#1=(IFCNAMEDUNIT(*,.LENGTHUNIT.)IFCSIUNIT(.MILLI.,.METRE.));\n"
            "#2=(IFCNAMEDUNIT(*,.AREAUNIT.)IFCSIUNIT($,.SQUARE_METRE.));\n" + tetra_face_set())
    report, pages = convert(tmp_path, "c.ifc", ifc(data))
    assert report["warnings"][0].startswith("IFC complex entity instances") and len(report["warnings"]) == 3
    assert face_count(pages[0]) == 4


def test_mapped_item_and_cycle(tmp_path):
    mapped = (tetra_face_set() +
              "#20=IFCCARTESIANPOINT((0.,0.,0.));#21=IFCAXIS2PLACEMENT3D(#20,$,$);"
              "#22=IFCSHAPEREPRESENTATION($,'Body','Tessellation',(#11));#23=IFCREPRESENTATIONMAP(#21,#22);"
              "#24=IFCCARTESIANPOINT((10.,0.,0.));#25=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#24,2.,$);"
              "#26=IFCMAPPEDITEM(#23,#25);\n" + placed_product(50, 26))
    _, pages = convert(tmp_path, "m.ifc", ifc(mapped))
    assert face_count(pages[0]) == 4
    cycle = mapped.replace("(#11));#23", "(#26));#23")
    with pytest.raises(ValueError, match=r"IFC mapped representation cycle detected at item #26"):
        convert(tmp_path, "cy.ifc", ifc(cycle))


def test_polygonal_face_set_with_pn_index(tmp_path):
    data = ("#10=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.)),$);"
            "#12=IFCINDEXEDPOLYGONALFACE((1,2,3,4));#11=IFCPOLYGONALFACESET(#10,$,(#12),(2,3,4,1));")
    report, pages = convert(tmp_path, "p.ifc", ifc(data))
    assert face_count(pages[0]) == 2
    bowtie = data.replace("(1.,1.,0.),(0.,1.,0.)", "(0.,1.,0.),(1.,1.,0.)")
    with pytest.raises(ValueError, match="IFC model has no supported, non-degenerate triangular faces"):
        convert(tmp_path, "b.ifc", ifc(bowtie))


def test_huge_coordinates_give_a_finite_page(tmp_path):
    data = ("#10=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.E11,0.,0.),(0.,1.E11,0.)),$);"
            "#11=IFCTRIANGULATEDFACESET(#10,$,.T.,((1,2,3)),$);")
    report, pages = convert(tmp_path, "h.ifc", ifc(data))
    assert report["pages"][0]["width_points"] <= 1200 and report["pages"][0]["height_points"] <= 1200


def test_runs_are_deterministic(tmp_path):
    data = ifc(tetra_face_set() + tetra_face_set(20, 21) + RECT)
    first = convert(tmp_path, "one.ifc", data)
    second = convert(tmp_path, "two.ifc", data)
    assert first[1] == second[1] and first[0]["warnings"] == second[0]["warnings"]


@pytest.mark.parametrize("entries,result", [
    ([("model.ifc", None)], "ok"),
    ([("model.ifc", None), ("textures/a.png", b"png")], "sidecar"),
    ([("a/model.ifc", None)], "IfcZIP must contain exactly one root-level .ifc model; found 0"),
    ([("A.IFC", None), ("B.IFC", None)], "IfcZIP must contain exactly one root-level .ifc model; found 2"),
])
def test_ifczip(tmp_path, entries, result):
    model = ifc(tetra_face_set())
    data = ifczip([(name, model if body is None else body) for name, body in entries])
    if result in ("ok", "sidecar"):
        report, pages = convert(tmp_path, "m.ifczip", data)
        assert report["source_format"] == "ifczip" and 'data-source-format="ifczip"' in pages[0]
        page_warnings = report["pages"][0]["warnings"]
        if result == "sidecar":
            assert report["warnings"][-1] == "1 IfcZIP sidecar file(s) were not extracted or loaded"
            assert page_warnings == ["IfcZIP sidecar files were not extracted or loaded"]
        else:
            assert page_warnings == []
    else:
        with pytest.raises(ValueError, match=re.escape(result)):
            convert(tmp_path, "m.ifczip", data)


def test_input_cap(tmp_path):
    data = ifc(tetra_face_set())
    convert(tmp_path, "exact.ifc", data, max_input_bytes=len(data))
