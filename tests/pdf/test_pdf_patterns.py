"""PDF colour selection with patterns end to end: tiling patterns (coloured and uncoloured,
tile reuse per page and matrix, cycles, failures inside a cell), shading patterns made of
mesh shadings (tiles of triangle cells, the shading's extent as clip) and the warnings of
selections that cannot be used. Documents are built with tests/pdf_builder.py."""

import json
import math
import re
import struct
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def render(tmp_path, content, patterns="", extra_resources="", setup=None):
    """One 200 x 100 page whose Resources hold `patterns` (a dictionary body text) as its
    Pattern entry; `setup(pdf)` may add objects first and return text substituted for
    {0}, {1}, ... in `patterns` and `content`."""
    pdf = PdfBuilder()
    numbers = setup(pdf) if setup else ()
    patterns = patterns.format(*numbers)
    content = content.format(*numbers) if numbers else content
    resources = f"<< /Pattern {patterns} {extra_resources} >>" if patterns else f"<< {extra_resources} >>"
    pdf.page(content.encode(), media_box=(0, 0, 200, 100), resources=resources)
    return convert(tmp_path, pdf.build())


def defs_patterns(svg):
    root = ET.fromstring(svg)
    return {p.get("id"): p for p in root.iter(SVG + "pattern")}


def pattern_fills(svg):
    return re.findall(r'fill="url\(#([^)]+)\)"', svg)


def tiling(pdf, content=b"0 0 5 5 re f", extra="", xstep="10", ystep="10", bbox="0 0 10 10"):
    return pdf.stream(content, f"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [{bbox}] "
                               f"/XStep {xstep} /YStep {ystep} {extra}")


# -- tiling patterns -----------------------------------------------------------------------

def test_coloured_tiling_pattern_makes_one_tile_with_a_clipped_cell(tmp_path):
    def setup(pdf):
        return (tiling(pdf, b"1 0 0 rg 0 0 5 5 re f"),)
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f",
                           patterns="<< /P1 {0} 0 R >>", setup=setup)
    assert warnings == []
    patterns = defs_patterns(svg)
    (pid,) = patterns
    assert re.fullmatch(r"pdf-pattern-\d+-0-1-0-0-1-0-0", pid)
    tile = patterns[pid]
    assert (tile.get("x"), tile.get("y"), tile.get("width"), tile.get("height")) == ("0", "0", "10", "10")
    outer = tile.find(SVG + "g")
    group = outer.find(SVG + "g")
    assert re.fullmatch(r"pdf-pattern-content-clip-1-\d+-group", group.get("id"))
    assert group.get("data-content-kind") == "tiling-pattern-cell"
    assert outer.get("clip-path") == "url(#" + group.get("id")[:-len("-group")] + ")"
    cell = group.find(SVG + "path")
    assert cell.get("fill") == "#FF0000"
    assert pattern_fills(svg) == [pid]
    # the content clip is on the page, as a rectangle of the BBox
    clip = ET.fromstring(svg).find(f".//{SVG}clipPath[@id='{group.get('id')[:-6]}']")
    assert clip.find(SVG + "path").get("d") == "M 0 0 H 10 V 10 H 0 Z"


@pytest.mark.parametrize("bbox, cells", [
    # A BBox from (-2, -3), no larger than the step: the cell alone, moved back by the corner
    # (the tile's content starts at the tile's corner, the cell's own origin is 2, 3 further).
    ("-2 -3 8 7", [(None, "matrix(1 0 0 1 2 3)")]),
    # A BBox 12 wide and high over steps of 10 overlaps its neighbours: the tile also shows
    # the cells one step left, below and diagonally before it, drawn first.
    ("-6 -6 6 6", [("-1-1", "matrix(1 0 0 1 -4 -4)"), ("-0-1", "matrix(1 0 0 1 6 -4)"),
                   ("-1-0", "matrix(1 0 0 1 -4 6)"), (None, "matrix(1 0 0 1 6 6)")]),
])
def test_a_cell_stands_at_its_own_origin_and_shows_its_overlapping_neighbours(tmp_path, bbox, cells):
    x0, y0 = bbox.split()[:2]
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (tiling(pdf, f"{x0} {y0} 12 12 re f".encode(), bbox=bbox),))
    assert warnings == []
    (tile,) = defs_patterns(svg).values()
    assert (tile.get("x"), tile.get("y"), tile.get("width"), tile.get("height")) == (x0, y0, "10", "10")
    shifted = list(tile)
    assert [g.get("transform") for g in shifted] == [t for _, t in cells]
    ids = [e.get("id") for e in tile.iter() if e.get("id")]
    assert len(ids) == len(set(ids))
    for g, (suffix, _) in zip(shifted, cells):
        group = g.find(SVG + "g").find(SVG + "g")
        assert group.get("id").endswith("-group" + (suffix or ""))
        assert group.find(SVG + "path").get("d").startswith(f"M {x0} {y0} L ")  # the cell as drawn


@pytest.mark.parametrize("xstep, width", [("-20", "20"), ("0.5", "0.5"), ("7.25", "7.25")])
def test_tile_width_is_the_step_size(tmp_path, xstep, width):
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (tiling(pdf, xstep=xstep),))
    assert warnings == []
    (tile,) = defs_patterns(svg).values()
    assert tile.get("width") == width


def test_same_pattern_and_matrix_reuse_one_tile(tmp_path):
    content = ("/Pattern cs /P1 scn 0 0 10 10 re f 20 0 10 10 re f /P1 scn 40 0 10 10 re f "
               "q 2 0 0 2 0 0 cm /P1 scn 0 20 10 10 re f Q")
    svg, warnings = render(tmp_path, content, patterns="<< /P1 {0} 0 R >>", setup=lambda pdf: (tiling(pdf),))
    # (the cm under the selected paint adds a re-expressed variant of its own)
    patterns = {k: v for k, v in defs_patterns(svg).items() if not k.startswith("pdf-pattern-variant-")}
    assert len(patterns) == 2
    keys = sorted(pid.split("-", 4)[-1] for pid in patterns)
    assert keys == ["0.5-0-0-0.5-0-0", "1-0-0-1-0-0"]
    fills = pattern_fills(svg)
    assert len(fills) == 4 and len(set(fills[:3])) == 1 and fills[3] in patterns


def test_uncoloured_pattern_is_made_per_colour(tmp_path):
    def setup(pdf):
        return (tiling(pdf, b"0 0 5 5 re f 0 1 0 rg 5 5 5 5 re f", extra="/PaintType 2"),)
    content = "/CS0 cs 1 0 0 /P1 scn 0 0 10 10 re f 0 0 1 /P1 scn 20 0 10 10 re f"
    svg, warnings = render(tmp_path, content, patterns="<< /P1 {0} 0 R >>",
                           extra_resources="/ColorSpace << /CS0 [/Pattern /DeviceRGB] >>", setup=setup)
    ids = sorted(defs_patterns(svg))
    assert [i.rsplit("-", 1)[1] for i in ids] == ["0000FF", "FF0000"]
    red = defs_patterns(svg)[[i for i in ids if i.endswith("FF0000")][0]]
    fills = [p.get("fill") for p in red.iter(SVG + "path")]
    # the cell paints in the selection's colour until its own content sets another
    assert fills == ["#FF0000", "#00FF00"]


def test_cyclic_pattern_is_skipped_inside_its_own_cell(tmp_path):
    def setup(pdf):
        number = pdf.reserve()
        pdf.set(number, b"<< /Length 34 /PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                        b"/Resources << /Pattern << /P1 %d 0 R >> >> >>\nstream\n"
                        b"/Pattern cs /P1 scn 0 0 5 5 re f \nendstream" % number)
        return (number,)
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=setup)
    assert warnings == ["tiling pattern: cyclic PDF tiling pattern was skipped"]
    assert len(defs_patterns(svg)) == 1


def test_empty_cell_still_gives_a_tile_and_its_clip(tmp_path):
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (tiling(pdf, b""),))
    assert warnings == []
    (tile,) = defs_patterns(svg).values()
    assert list(tile) == []
    assert any(c.get("id").startswith("pdf-pattern-content-clip-1-") for c in ET.fromstring(svg).iter(SVG + "clipPath"))


@pytest.mark.parametrize("cell, warning", [
    (b"q " * 300, "PDF tiling pattern could not be interpreted: safety limit exceeded: "
                  "PDF graphics-state stack exceeds 256"),
    (b"[" * 300 + b" 0 w", "PDF tiling pattern content is invalid: PDF error: "
                           "PDF content stream nests arrays and dictionaries deeper than 256"),
])
def test_failures_inside_a_cell_stay_warnings(tmp_path, cell, warning):
    svg, warnings = render(tmp_path, "0 0 1 rg /Pattern cs /P1 scn 0 0 100 50 re f",
                           patterns="<< /P1 {0} 0 R >>", setup=lambda pdf: (tiling(pdf, cell),))
    assert warning in warnings
    assert defs_patterns(svg) == {}
    # the paint stays what it was: a pattern space selection without a usable pattern
    assert 'fill="#0000FF"' in svg


def test_cell_that_cannot_be_decoded(tmp_path):
    def setup(pdf):
        return (pdf.stream(b"not flate data", "/PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                           filters="/FlateDecode"),)
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=setup)
    assert any(w.startswith("PDF tiling pattern could not be decoded: ") for w in warnings)


@pytest.mark.parametrize("content, patterns, warning", [
    ("/Pattern cs scn 0 0 9 9 re f", "<< >>", "PDF Pattern color selection has no pattern name"),
    ("/Pattern cs 1 2 scn 0 0 9 9 re f", "<< >>", "PDF Pattern color selection has no pattern name"),
    ("/Pattern cs /P9 scn 0 0 9 9 re f", "<< >>", "PDF pattern P9 was not found"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f", "<< /P1 5 >>", "PDF Pattern resource is not a dictionary"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f", "<< /P1 << /PatternType 3 >> >>",
     "PDF pattern P1 has unsupported PatternType 3"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f", "<< /P1 << /PatternType 1 >> >>",
     "PDF tiling PatternType 1 has no content stream"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f", "<< /P1 << /PatternType 2 /Shading 7 >> >>",
     "PDF shading pattern has no shading dictionary"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f", "<< /P1 << /PatternType 2 /Shading << /ShadingType 9 >> >> >>",
     "PDF shading PatternType 2 uses unsupported shading type 9"),
    ("/Pattern cs /P1 scn 0 0 9 9 re f",
     "<< /P1 << /PatternType 2 /Shading << /ShadingType 2 /Coords [0 0 1] >> >> >>",
     "PDF shading PatternType 2 has invalid /Coords"),
])
def test_selection_warnings(tmp_path, content, patterns, warning):
    svg, warnings = render(tmp_path, content, patterns=patterns)
    assert warnings == [warning]
    assert defs_patterns(svg) == {}


def test_zero_step_and_bad_bbox(tmp_path):
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 9 9 re f /P2 scn 0 0 9 9 re f",
                           patterns="<< /P1 {0} 0 R /P2 {1} 0 R >>",
                           setup=lambda pdf: (tiling(pdf, xstep="0"), tiling(pdf, bbox="0 0 10")))
    assert warnings == ["PDF tiling pattern has a zero XStep/YStep"]
    assert defs_patterns(svg) == {}


def test_last_name_operand_selects(tmp_path):
    svg, _ = render(tmp_path, "/Pattern cs /P1 /P2 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R /P2 {1} 0 R >>",
                    setup=lambda pdf: (tiling(pdf), tiling(pdf, xstep="3")))
    (tile,) = defs_patterns(svg).values()
    assert tile.get("width") == "3"


def test_solid_colour_in_an_ordinary_space(tmp_path):
    svg, warnings = render(tmp_path, "/DeviceRGB cs 0 0.5 1 sc 0 0 9 9 re f /DeviceCMYK CS 0 0 0 1 SCN 0 0 9 9 re S")
    assert warnings == []
    assert 'fill="#0080FF"' in svg and 'stroke="#000000"' in svg


# -- mesh shading patterns -------------------------------------------------------------------

class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, width):
        self.value = (self.value << width) | value
        self.count += width
        return self

    def bytes(self):
        pad = -self.count % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def free_form(*vertices):
    """Type 4 data with 8-bit flags and coordinates and 8-bit RGB."""
    bits = Bits()
    for flag, x, y, r, g, b in vertices:
        bits.put(flag, 8).put(x, 8).put(y, 8).put(r, 8).put(g, 8).put(b, 8)
    return bits.bytes()


MESH_DICT = ("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
             "/Decode [0 255 0 255 0 1 0 1 0 1]")


def mesh_pattern(pdf, data, shading=MESH_DICT, matrix=""):
    shading_number = pdf.stream(data, shading)
    return pdf.add(f"<< /PatternType 2 /Shading {shading_number} 0 R {matrix} >>")


def test_mesh_pattern_tile_of_cells(tmp_path):
    data = free_form((0, 0, 0, 255, 0, 0), (0, 100, 0, 0, 255, 0), (0, 0, 50, 0, 0, 255))
    svg, warnings = render(tmp_path, "/GS0 gs /Pattern cs /P1 scn 0 0 200 100 re f /P1 scn 0 0 9 9 re f",
                           patterns="<< /P1 {0} 0 R >>", extra_resources="/ExtGState << /GS0 << /ca 0.5 >> >>",
                           setup=lambda pdf: (mesh_pattern(pdf, data),))
    assert warnings == []
    patterns = defs_patterns(svg)
    assert list(patterns) == ["pdf-shading-pattern-5031-1-0-0-1-0-0"]
    tile = patterns["pdf-shading-pattern-5031-1-0-0-1-0-0"]
    assert (tile.get("x"), tile.get("y")) == ("0", "0")
    assert tile.get("width") == "100.2"  # 100 + 0.002 * 100
    assert tile.get("height") == "50.1"
    cells = list(tile.iter(SVG + "path"))
    # one triangle on a page without earlier cells: level floor(sqrt(3000)) = 54
    assert len(cells) == 54 * 54
    assert cells[0].get("id") == "pdf-mesh-pattern-cell-1-0-1"
    assert cells[0].get("fill-opacity") == "1"  # opaque cells; the reference carries 0.5
    assert cells[0].get("shape-rendering") == "crispEdges"
    shapes = [p for p in ET.fromstring(svg).iter(SVG + "path") if (p.get("id") or "").startswith("pdf-path-")]
    assert [p.get("fill-opacity") for p in shapes] == ["0.5", "0.5"]
    # the painted shape is clipped to the mesh's extent
    clips = {c.get("id"): c for c in ET.fromstring(svg).iter(SVG + "clipPath")}
    pattern_clips = [c for c in clips if c.startswith("pdf-pattern-clip-1-")]
    assert len(pattern_clips) == 2
    assert clips[pattern_clips[0]].find(SVG + "path").get("d") == "M 0 0 H 100 V 50 H 0 Z"


@pytest.mark.parametrize("data, shading, warning", [
    (free_form((0, 0, 0, 0, 0, 0), (0, 9, 9, 0, 0, 0)), MESH_DICT, "PDF mesh shading P1 produced no triangles"),
    (b"", MESH_DICT.replace("/BitsPerCoordinate 8", "/BitsPerCoordinate 33"),
     "PDF mesh shading has invalid bit widths"),
    (b"", MESH_DICT.replace("/BitsPerComponent 8", "/BitsPerComponent 17"),
     "PDF mesh shading has invalid bit widths"),
    (b"", MESH_DICT.replace("/Decode [0 255 0 255 0 1 0 1 0 1]", "/Decode [0 255 0 255 0]"),
     "PDF mesh shading /Decode array is incomplete"),
])
def test_mesh_pattern_reader_warnings(tmp_path, data, shading, warning):
    svg, warnings = render(tmp_path, "0 1 0 rg /Pattern cs /P1 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (mesh_pattern(pdf, data, shading),))
    assert warnings == [warning]
    assert defs_patterns(svg) == {}
    assert 'fill="#00FF00"' in svg


def test_short_decode_is_extended_by_its_last_pair(tmp_path):
    data = free_form((0, 0, 0, 255, 0, 0), (0, 10, 0, 255, 0, 0), (0, 0, 10, 255, 0, 0))
    shading = MESH_DICT.replace("/Decode [0 255 0 255 0 1 0 1 0 1]", "/Decode [0 255 0 255 0 1]")
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (mesh_pattern(pdf, data, shading),))
    assert warnings == []
    (tile,) = defs_patterns(svg).values()
    assert {p.get("fill") for p in tile.iter(SVG + "path")} == {"#FF0000"}


def patch_data(flags, type7=False):
    bits = Bits()
    for flag in flags:
        bits.put(flag, 8)
        count = (16 if type7 else 12) if flag == 0 else (12 if type7 else 8)
        for i in range(count):
            bits.put(10 + i, 8).put(20 + i, 8)
        for _ in range(4 if flag == 0 else 2):
            bits.put(255, 8).put(0, 8).put(0, 8)
    return bits.bytes()


def test_patch_mesh_reuse_flags(tmp_path):
    shading = MESH_DICT.replace("/ShadingType 4", "/ShadingType 6")
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (mesh_pattern(pdf, patch_data([0, 1, 5]), shading),))
    assert warnings == ["PDF patch mesh reuse flags 1-3 are detected; only independent flag-0 patches are rendered"]
    (tile,) = defs_patterns(svg).values()
    # two patches: grid floor(sqrt(3000 / 4)) = 27, 2 * 27 * 27 triangles each
    assert len(list(tile.iter(SVG + "path"))) == 2 * 2 * 27 * 27


def test_patch_mesh_whose_first_flag_reuses(tmp_path):
    shading = MESH_DICT.replace("/ShadingType 4", "/ShadingType 7")
    _, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R >>",
                         setup=lambda pdf: (mesh_pattern(pdf, patch_data([2], type7=True), shading),))
    assert warnings == ["PDF patch mesh reuse flags 1-3 are detected; only independent flag-0 patches are rendered",
                        "PDF mesh shading P1 produced no triangles"]


def test_mesh_pattern_stream_that_cannot_be_decoded(tmp_path):
    def setup(pdf):
        shading = pdf.stream(b"garbage", MESH_DICT, filters="/FlateDecode")
        return (pdf.add(f"<< /PatternType 2 /Shading {shading} 0 R >>"),)
    _, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 9 9 re f", patterns="<< /P1 {0} 0 R >>", setup=setup)
    assert len(warnings) == 1 and warnings[0].startswith("PDF shading pattern P1 was skipped: PDF error: ")


@pytest.mark.lq_slow
def test_mesh_pattern_page_budget(tmp_path):
    data = free_form((0, 0, 0, 255, 0, 0), (0, 10, 0, 255, 0, 0), (0, 0, 10, 255, 0, 0))
    # each selection under a new matrix makes a tile of its own; the page's cells stop at 50000
    content = " ".join(f"q 1 0 0 1 {i} 0 cm /Pattern cs /P1 scn 0 0 9 9 re f Q" for i in range(20))
    svg, warnings = render(tmp_path, content, patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (mesh_pattern(pdf, data),))
    expected, counter = [], 0
    while counter < 50000 and len(expected) < 20:
        level = min(64, max(1, math.isqrt(min(3000, 50000 - counter))))
        expected.append(level * level)
        counter += level * level
    counts = [len(list(t.iter(SVG + "path"))) for t in defs_patterns(svg).values()]
    assert counts == expected
    assert counts[:17] == [2916] * 17 and sum(counts) <= 50000
    # cell numbers continue the page's count, so the tiles' cells keep unique ids
    ids = [p.get("id") for t in defs_patterns(svg).values() for p in t.iter(SVG + "path")]
    assert len(set(ids)) == len(ids) and ids[2916] == "pdf-mesh-pattern-cell-1-0-2917"
    assert warnings == []


# -- axial and radial shading patterns ---------------------------------------------------------

RED_TO_BLUE = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def gradient_pattern(pdf, shading, matrix=""):
    number = pdf.add(f"<< {shading} >>")
    return pdf.add(f"<< /PatternType 2 /Shading {number} 0 R {matrix} >>")


def gradients(svg):
    root = ET.fromstring(svg)
    return [g for g in root.iter() if g.tag in (SVG + "linearGradient", SVG + "radialGradient")]


def stops(gradient):
    return [(s.get("offset"), s.get("stop-color"), s.get("stop-opacity")) for s in gradient.iter(SVG + "stop")]


def test_axial_pattern_gradient_in_user_space(tmp_path):
    shading = f"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function {RED_TO_BLUE} /Extend [true true]"
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (gradient_pattern(pdf, shading, "/Matrix [2 0 0 2 10 0]"),))
    assert warnings == []
    (gradient,) = gradients(svg)
    assert gradient.tag == SVG + "linearGradient"
    assert [gradient.get(k) for k in ("x1", "y1", "x2", "y2")] == ["10", "0", "210", "0"]
    found = stops(gradient)
    assert len(found) == 33
    assert found[0] == ("0", "#FF0000", "1") and found[16] == ("0.5", "#800080", "1")
    assert found[32] == ("1", "#0000FF", "1")
    # no BBox: no clip on the painted shape
    assert "pdf-pattern-clip-" not in svg


def test_axial_pattern_without_extend_under_alpha_and_bbox(tmp_path):
    shading = (f"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function {RED_TO_BLUE} "
               "/BBox [0 0 50 50]")
    svg, warnings = render(tmp_path, "/GS0 gs /Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                           extra_resources="/ExtGState << /GS0 << /ca 0.5 >> >>",
                           setup=lambda pdf: (gradient_pattern(pdf, shading),))
    (gradient,) = gradients(svg)
    found = stops(gradient)
    assert len(found) == 35
    assert found[0] == ("0", "#FF0000", "0") and found[1][2] == "0.5" and found[-1][2] == "0"
    clip = [c for c in ET.fromstring(svg).iter(SVG + "clipPath") if c.get("id").startswith("pdf-pattern-clip-1-")]
    assert len(clip) == 1 and clip[0].find(SVG + "path").get("d") == "M 0 0 H 50 V 50 H 0 Z"


def test_background_is_composited_into_the_stops(tmp_path):
    shading = (f"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function {RED_TO_BLUE} "
               "/Background [0 1 0]")
    svg, _ = render(tmp_path, "/GS0 gs /Pattern cs /P1 scn 0 0 100 50 re f", patterns="<< /P1 {0} 0 R >>",
                    extra_resources="/ExtGState << /GS0 << /ca 0.5 >> >>",
                    setup=lambda pdf: (gradient_pattern(pdf, shading),))
    found = stops(gradients(svg)[0])
    # the unextended ends take the background at the selection's opacity
    assert found[0] == ("0", "#00FF00", "0.5") and found[-1] == ("1", "#00FF00", "0.5")
    # (red + 0.5 green) / 1.5 at opacity 0.5 (2 - 0.5)
    assert found[1] == ("0", "#AA5500", "0.75")


@pytest.mark.parametrize("coords, focal, centre, first", [
    ("50 50 10 50 50 40", ("50", "50", "10"), ("50", "50", "40"), "#FF0000"),
    # a larger start circle: the end circle is the focal one and the stops run reversed
    ("50 50 40 60 50 10", ("60", "50", "10"), ("50", "50", "40"), "#0000FF"),
])
def test_radial_pattern(tmp_path, coords, focal, centre, first):
    shading = f"/ShadingType 3 /ColorSpace /DeviceRGB /Coords [{coords}] /Function {RED_TO_BLUE} /Extend [true true]"
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 100 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (gradient_pattern(pdf, shading),))
    assert warnings == []
    (gradient,) = gradients(svg)
    assert gradient.tag == SVG + "radialGradient"
    assert (gradient.get("fx"), gradient.get("fy"), gradient.get("fr")) == focal
    assert (gradient.get("cx"), gradient.get("cy"), gradient.get("r")) == centre
    assert stops(gradient)[0] == ("0", first, "1")


@pytest.mark.parametrize("shading, warning", [
    (f"/ShadingType 3 /Coords [0 0 10 15 0 10] /Function {RED_TO_BLUE}",
     "PDF noncontained radial shading pattern requires field tessellation"),
    ("/ShadingType 2 /Coords [0 0 10 0] /Function << /FunctionType 9 >>",
     "PDF shading pattern uses an unsupported function"),
    ("/ShadingType 2 /Coords [0 0 10 0]", None),
])
def test_gradient_patterns_that_leave_the_paint(tmp_path, shading, warning):
    svg, warnings = render(tmp_path, "0 0 1 rg /Pattern cs /P1 scn 0 0 100 100 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (gradient_pattern(pdf, shading),))
    assert warnings == ([warning] if warning else [])
    assert gradients(svg) == []
    assert 'fill="#0000FF"' in svg


def test_pattern_in_a_direct_dictionary_keys_by_name(tmp_path):
    data = free_form((0, 0, 0, 255, 0, 0), (0, 10, 0, 255, 0, 0), (0, 0, 10, 255, 0, 0))

    def setup(pdf):
        return (pdf.stream(data, MESH_DICT),)
    svg, _ = render(tmp_path, "/Pattern cs /Mesh scn 0 0 9 9 re f",
                    patterns="<< /Mesh << /PatternType 2 /Shading {0} 0 R >> >>", setup=setup)
    assert list(defs_patterns(svg)) == ["pdf-shading-pattern-4d657368-1-0-0-1-0-0"]


# -- function-based shading patterns ---------------------------------------------------------

CONSTANT_RED = "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >>"


def function_pattern(pdf, domain="0 10 0 20", function=CONSTANT_RED, extra=""):
    shading = pdf.add(f"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [{domain}] /Function {function} {extra} >>")
    return pdf.add(f"<< /PatternType 2 /Shading {shading} 0 R >>")


def test_function_pattern_tile_reused_for_fill_and_stroke(tmp_path):
    content = ("/GS0 gs /Pattern cs /P1 scn 0 0 50 50 re f /Pattern CS /P1 SCN 0 0 50 50 re S "
               "/P1 scn 60 0 10 10 re f")
    svg, warnings = render(tmp_path, content, patterns="<< /P1 {0} 0 R >>",
                           extra_resources="/ExtGState << /GS0 << /ca 0.5 /CA 0.3 >> >>",
                           setup=lambda pdf: (function_pattern(pdf),))
    assert warnings == []
    patterns = defs_patterns(svg)
    assert list(patterns) == ["pdf-shading-pattern-5031-1-0-0-1-0-0"]
    tile = patterns["pdf-shading-pattern-5031-1-0-0-1-0-0"]
    assert (tile.get("x"), tile.get("y"), tile.get("width"), tile.get("height")) == ("0", "0", "10.02", "20.04")
    cells = list(tile.iter(SVG + "path"))
    # a constant colour: one opaque cell over the whole domain
    assert [c.get("id") for c in cells] == ["pdf-function-pattern-cell-1-1"]
    assert cells[0].get("d") == "M 0 0 L 10 0 L 10 20 L 0 20 Z"
    assert (cells[0].get("fill"), cells[0].get("fill-opacity")) == ("#FF0000", "1")
    shapes = [p for p in ET.fromstring(svg).iter(SVG + "path") if (p.get("id") or "").startswith("pdf-path-")]
    assert [s.get("fill-opacity") for s in shapes if s.get("fill") != "none"] == ["0.5", "0.5"]
    assert [s.get("stroke-opacity") for s in shapes if s.get("stroke") != "none"] == ["0.3"]
    clips = [c for c in ET.fromstring(svg).iter(SVG + "clipPath") if c.get("id").startswith("pdf-pattern-clip-1-")]
    assert {c.find(SVG + "path").get("d") for c in clips} == {"M 0 0 H 10 V 20 H 0 Z"}


def test_function_pattern_degenerate_domain(tmp_path):
    svg, _ = render(tmp_path, "/Pattern cs /P1 scn 0 0 50 50 re f", patterns="<< /P1 {0} 0 R >>",
                    setup=lambda pdf: (function_pattern(pdf, domain="0 0 0 1"),))
    (tile,) = defs_patterns(svg).values()
    assert (tile.get("width"), tile.get("height")) == ("0.002", "1.002")  # 0.002001 at five decimals


def test_function_pattern_shading_matrix_places_the_domain(tmp_path):
    svg, _ = render(tmp_path, "/Pattern cs /P1 scn 0 0 100 100 re f", patterns="<< /P1 {0} 0 R >>",
                    setup=lambda pdf: (function_pattern(pdf, domain="0 1 0 1", extra="/Matrix [50 0 0 20 5 5]"),))
    (tile,) = defs_patterns(svg).values()
    assert (tile.get("x"), tile.get("y"), tile.get("width"), tile.get("height")) == ("5", "5", "50.1", "20.04")
    (cell,) = tile.iter(SVG + "path")
    assert cell.get("d") == "M 5 5 L 55 5 L 55 25 L 5 25 Z"
    clip = [c for c in ET.fromstring(svg).iter(SVG + "clipPath") if c.get("id").startswith("pdf-pattern-clip-1-")][0]
    assert clip.find(SVG + "path").get("transform") == "matrix(50 0 0 -20 5 95)"


def test_two_function_patterns_keep_unique_cell_ids(tmp_path):
    def setup(pdf):
        # a grey ramp along x
        ps = pdf.stream(b"{pop 100 div dup dup}", "/FunctionType 4 /Domain [0 100 0 100] /Range [0 1 0 1 0 1]")
        return (function_pattern(pdf), function_pattern(pdf, domain="0 100 0 100", function=f"{ps} 0 R"))
    svg, warnings = render(tmp_path, "/Pattern cs /P1 scn 0 0 50 50 re f /P2 scn 0 0 50 50 re f",
                           patterns="<< /P1 {0} 0 R /P2 {1} 0 R >>", setup=setup)
    assert warnings == []
    ids = [p.get("id") for t in defs_patterns(svg).values() for p in t.iter(SVG + "path")]
    assert len(ids) > 2 and len(set(ids)) == len(ids)


def test_function_pattern_that_cannot_be_evaluated(tmp_path):
    svg, warnings = render(tmp_path, "0 0 1 rg /Pattern cs /P1 scn 0 0 50 50 re f", patterns="<< /P1 {0} 0 R >>",
                           setup=lambda pdf: (function_pattern(pdf, function="<< /FunctionType 7 >>"),))
    assert warnings == ["PDF shading pattern P1 uses an unsupported function"]
    assert defs_patterns(svg) == {} and 'fill="#0000FF"' in svg
