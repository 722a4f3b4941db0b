"""The sh operator end to end: axial and radial shadings as gradients (stops, Extend
emulation, reversed radii, the axis fallback, the BBox clip), radial shadings whose circles
do not nest as field cells, function-based shadings as cells, a mesh through sh, the
warnings of shadings that cannot be drawn, and PDF functions of every type behind colour
spaces. Documents are built with tests/pdf_builder.py."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref

SVG = "{http://www.w3.org/2000/svg}"

RED_BLUE = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def convert(tmp_path, data):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    warnings = [w for w in report["pages"][0]["warnings"] if not w.startswith("PDF page 1 drew nothing")]
    return (out / "page-0001.svg").read_text(), warnings


def render(tmp_path, content, shadings, setup=None, pdf=None, extra_resources=""):
    """One 200 x 100 page whose Shading resources are `shadings` (name -> dictionary text);
    `setup(pdf)` may add objects first and return numbers substituted for {0}, {1}, ... in
    the shading texts. The function RED_BLUE is always object {f}."""
    pdf = pdf or PdfBuilder()
    f = pdf.add(RED_BLUE)
    numbers = setup(pdf) if setup else ()
    entries = " ".join(f"/{name} {body.format(*numbers, f=f)}" for name, body in shadings.items())
    pdf.page(content.encode(), media_box=(0, 0, 200, 100),
             resources=f"<< /Shading << {entries} >> {extra_resources} >>")
    return convert(tmp_path, pdf.build())


def gradients(svg, kind):
    return list(ET.fromstring(svg).iter(SVG + kind))


def stops(gradient):
    return [(float(s.get("offset")), s.get("stop-color"), float(s.get("stop-opacity"))) for s in gradient.iter(SVG + "stop")]


def body_paths(svg):
    root = ET.fromstring(svg)
    return [p for p in root.iter(SVG + "path") if p.get("id") and not p.get("id").startswith("pdf-clip")
            and p.get("data-content-kind")]


def clip_of(svg, node_id):
    """The clip-path of the node or of the group that wraps it (the writer groups clipped nodes)."""
    root = ET.fromstring(svg)
    parents = {child: parent for parent in root.iter() for child in parent}
    node = next(p for p in root.iter(SVG + "path") if p.get("id") == node_id)
    while node is not None:
        if node.get("clip-path"):
            return node.get("clip-path")
        node = parents.get(node)
    return None


AXIAL = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function {f} 0 R {extra} >>"


@pytest.mark.parametrize("extend, count, first, last", [
    ("", 35, (0, "#FF0000", 0), (1, "#0000FF", 0)),
    ("/Extend [true true]", 33, (0, "#FF0000", 1), (1, "#0000FF", 1)),
    ("/Extend [true false]", 34, (0, "#FF0000", 1), (1, "#0000FF", 0)),
    ("/Extend [1 true]", 34, (0, "#FF0000", 0), (1, "#0000FF", 1)),
])
def test_axial_shading_is_one_gradient_node(tmp_path, extend, count, first, last):
    svg, warnings = render(tmp_path, "/A sh", {"A": AXIAL.replace("{extra}", extend)})
    assert warnings == []
    (gradient,) = gradients(svg, "linearGradient")
    s = stops(gradient)
    assert len(s) == count and s[0] == first and s[-1] == last
    assert (gradient.get("x1"), gradient.get("y1"), gradient.get("x2"), gradient.get("y2")) == ("0", "100", "100", "100")
    (node,) = body_paths(svg)
    assert node.get("id") == "pdf-shading-1-1"
    assert node.get("data-content-kind") == "gradient" and node.get("data-source-id") == "page:1:shading:A"
    assert node.get("d") == "M 0 0 H 200 V 100 H 0 Z"


def test_axial_domain_reversed_and_degenerate_axis(tmp_path):
    svg, _ = render(tmp_path, "/A sh /B sh", {
        "A": AXIAL.replace("{extra}", "/Domain [1 0] /Extend [true true]"),
        "B": "<< /ShadingType 2 /Coords [5 5 5 5] /Function {f} 0 R >>"})
    a, b = gradients(svg, "linearGradient")
    sa = stops(a)
    assert sa[0][:2] == (0, "#0000FF") and sa[-1][:2] == (1, "#FF0000")
    # Coinciding axis points: the mapped points themselves.
    assert (b.get("x1"), b.get("y1"), b.get("x2"), b.get("y2")) == ("5", "95", "5", "95")


def test_axial_under_a_skew_keeps_lines_of_equal_colour(tmp_path):
    svg, _ = render(tmp_path, "1 0 1 1 0 0 cm /A sh", {"A": AXIAL.replace("{extra}", "")})
    (g,) = gradients(svg, "linearGradient")
    # Page space flips y: (0, 0) -> (0, 100); the gradient runs perpendicular to the sheared
    # lines x - y = c, so its end is (50, 150) in page space.
    assert (g.get("x1"), g.get("y1"), g.get("x2"), g.get("y2")) == ("0", "100", "50", "150")


def test_radial_shading_reversed_radii_and_bbox_clip(tmp_path):
    svg, _ = render(tmp_path, "/R sh /S sh", {
        "R": "<< /ShadingType 3 /Coords [50 50 10 50 50 2] /Function {f} 0 R /Extend [true true] /BBox [0 0 60 60] >>",
        "S": "<< /ShadingType 3 /Coords [50 50 0 50 50 0] /Function {f} 0 R /BBox [0 0 60] >>"})
    r, s = gradients(svg, "radialGradient")
    assert (r.get("fr"), r.get("r"), r.get("cx"), r.get("cy")) == ("2", "10", "50", "50")
    offsets = [o for o, _, _ in stops(r)]
    assert offsets == sorted(offsets) and stops(r)[0][1] == "#0000FF" and stops(r)[-1][1] == "#FF0000"
    assert r.get("gradientTransform") == "matrix(1 0 0 -1 0 100)"
    assert s.get("r") is not None
    clips = [c.get("id") for c in ET.fromstring(svg).iter(SVG + "clipPath")]
    assert clips == ["pdf-clip-1-1"]  # three BBox numbers give no clip
    first, second = body_paths(svg)
    assert clip_of(svg, first.get("id")) == "url(#pdf-clip-1-1)" and clip_of(svg, second.get("id")) is None


@pytest.mark.parametrize("coords, cells", [
    ("20 50 10 150 50 20", True),    # apart: no SVG gradient can show it
    ("100 50 30 110 50 30", True),   # equal radii, centres 10 apart
    ("50 50 1 50.0000000001 50 1", False),  # nest within the tolerance
])
def test_radial_circles_that_do_not_nest_become_field_cells(tmp_path, coords, cells):
    svg, warnings = render(tmp_path, "/N sh", {"N": f"<< /ShadingType 3 /Coords [{coords}] /Function {{f}} 0 R >>"})
    assert warnings == []
    paths = body_paths(svg)
    if not cells:
        assert len(gradients(svg, "radialGradient")) == 1
        return
    assert gradients(svg, "radialGradient") == []
    assert paths and paths[0].get("id") == "pdf-radial-cell-1-1"
    assert {p.get("data-content-kind") for p in paths} == {"radial-field-cell"}
    assert all(p.get("shape-rendering") == "crispEdges" for p in paths)
    # Cells at the edge of the shaded area are partly covered.
    assert any(float(p.get("fill-opacity", "1")) < 1 for p in paths)


def test_noncontained_radial_singular_transform(tmp_path):
    _, warnings = render(tmp_path, "0 0 0 0 0 0 cm /N sh",
                         {"N": "<< /ShadingType 3 /Coords [20 50 10 150 50 20] /Function {f} 0 R >>"})
    assert warnings == ["PDF noncontained radial shading has a singular transform"]


def test_function_shading_cells(tmp_path):
    def setup(pdf):
        return (pdf.stream(b"{ add 2 div dup dup }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]"),
                pdf.stream(b"{ pop pop 0.2 0.4 0.6 }", "/FunctionType 4 /Domain [0 1 0 1]"))
    svg, warnings = render(tmp_path, "0.5 0 0 RG /F sh /C sh", {
        "F": "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [40 0 0 20 0 0] /Function {0} 0 R >>",
        "C": "<< /ShadingType 1 /Domain [0 2 0 2] /Matrix [10 0 0 10 100 0] /Function {1} 0 R /BBox [0 0 5 5] >>"},
        setup=setup)
    assert warnings == []
    paths = body_paths(svg)
    assert paths[0].get("id") == "pdf-function-cell-1-1"
    assert {p.get("data-content-kind") for p in paths} == {"function-shading-cell"}
    assert len({p.get("id") for p in paths}) == len(paths)  # the second shading continues the count
    constant = [p for p in paths if p.get("data-source-id") == "page:1:shading:C"]
    assert len(constant) == 1
    assert constant[0].get("d") == "M 100 100 L 120 100 L 120 80 L 100 80 Z"
    assert constant[0].get("fill") == "#336699" and clip_of(svg, constant[0].get("id")) == "url(#pdf-clip-1-1)"
    varying = [p for p in paths if p.get("data-source-id") == "page:1:shading:F"]
    assert len(varying) > 100
    assert all(re.fullmatch(r"M \S+ \S+ L \S+ \S+ L \S+ \S+ L \S+ \S+ Z", p.get("d")) for p in varying)


@pytest.mark.lq_slow
def test_function_shading_too_fine_is_approximated(tmp_path):
    def setup(pdf):
        return (pdf.stream(b"{ 100000 mul sin exch 100000 mul sin }", "/FunctionType 4 /Domain [0 1 0 1]"),)
    _, warnings = render(tmp_path, "/F sh", {"F": "<< /ShadingType 1 /Matrix [1000000 0 0 1000000 0 0] /Function {0} 0 R >>"},
                         setup=setup)
    assert warnings == ["PDF function shading F is too fine-grained to render exactly; showing a lower-resolution "
                        "approximation"]


def test_mesh_shading_through_sh(tmp_path):
    data = bytes([0, 0, 0, 255, 0, 0, 0, 100, 0, 0, 255, 0, 0, 0, 100, 0, 0, 255])
    def setup(pdf):
        return (pdf.stream(data, "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                 "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]"),)
    svg, warnings = render(tmp_path, "/M sh", {"M": "{0} 0 R"}, setup=setup)
    assert warnings == []
    paths = body_paths(svg)
    assert paths and all(p.get("id").startswith("pdf-mesh-1-") for p in paths)


@pytest.mark.parametrize("body, warning", [
    (None, "PDF shading X was not found"),
    ("42", "PDF shading X is not a dictionary or stream"),
    ("<< /Coords [0 0 1 1] >>", "PDF shading resource has no valid /ShadingType"),
    ("<< /ShadingType 2.0 >>", "PDF shading resource has no valid /ShadingType"),
    ("<< /ShadingType 8 >>", "PDF shading type 8 is detected; tessellation is pending"),
    ("<< /ShadingType -1 >>", "PDF shading type -1 is detected; tessellation is pending"),
    ("<< /ShadingType 2 /Coords [0 0 1 1] >>", "PDF shading X has no /Function"),
    ("<< /ShadingType 3 /Coords [0 0 1 1] /Function {f} 0 R >>", "PDF shading X has invalid /Coords"),
    ("<< /ShadingType 2 /Coords [0 0 1 1] /Function << /FunctionType 1 >> >>", "PDF shading X uses an unsupported function"),
    ("<< /ShadingType 1 >>", "PDF function shading X has no /Function"),
    ("<< /ShadingType 1 /Function {f} 0 R >>", "PDF function shading X uses an unsupported function"),
    ("<< /ShadingType 4 /BitsPerCoordinate 8 >>", "PDF mesh shading X has no stream data"),
])
def test_shadings_that_cannot_be_drawn_warn(tmp_path, body, warning):
    shadings = {"Y": "<< >>"} if body is None else {"X": body}
    svg, warnings = render(tmp_path, "/X sh /X sh", shadings)
    assert warnings == [warning]
    assert body_paths(svg) == []


def test_hidden_optional_content_draws_no_shading(tmp_path):
    pdf = PdfBuilder()
    group = pdf.add("<< /Type /OCG /Name (A) >>")
    pdf.catalog_extra = f"/OCProperties << /OCGs [{group} 0 R] /D << /OFF [{group} 0 R] >> >> ".encode()
    svg, warnings = render(tmp_path, "/OC /PA BDC /A sh /Missing sh EMC", {"A": AXIAL.replace("{extra}", "")},
                           pdf=pdf, extra_resources=f"/Properties << /PA {group} 0 R >>")
    assert warnings == [] and body_paths(svg) == []


# -- functions behind colour spaces -----------------------------------------------------

@pytest.mark.parametrize("tint, colour", [
    ("<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>", "#FF8080"),
    ("{stream0}", "#FF8080"),
    ("<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 1 0] >> "
     "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 0] >>] /Bounds [0.25] /Encode [0 1 0 1] >>", "#0000AA"),
    ("{stream1}", "#FF8080"),
])
def test_separation_tint_transforms(tmp_path, tint, colour):
    pdf = PdfBuilder()
    s0 = pdf.stream(bytes([255, 255, 255, 255, 0, 0]),
                    "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8")
    s1 = pdf.stream(b"{ 1 exch sub 1 exch dup }",
                    "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]")
    tint = tint.replace("{stream0}", ref(s0)).replace("{stream1}", ref(s1))
    space = f"[/Separation /Spot /DeviceRGB {tint}]"
    pdf.page(b"/CS0 cs 0.5 scn 0 0 10 10 re f", media_box=(0, 0, 200, 100),
             resources=f"<< /ColorSpace << /CS0 {space} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert warnings == []
    assert f'fill="{colour}"' in svg


def test_two_radial_fields_on_a_page_keep_ids_unique(tmp_path):
    svg, _ = render(tmp_path, "/N sh 0.5 0 0 0.5 0 0 cm /N sh",
                    {"N": "<< /ShadingType 3 /Coords [20 50 10 150 50 20] /Function {f} 0 R >>"})
    ids = [p.get("id") for p in body_paths(svg)]
    assert ids[0] == "pdf-radial-cell-1-1" and len(set(ids)) == len(ids)
