"""The CAD, fabrication and mesh writers of the reverse conversion, end to end: the exact
lines of each format for small drawings, the geometry guards, one drawing per file, and
each output read back by a real reader where one is installed."""

import json
import re
import shutil
import subprocess
import zipfile

import pytest

from lanternquill import _native

SVG_NS = "http://www.w3.org/2000/svg"


def page(body="", width=200, height=100):
    return f'<svg xmlns="{SVG_NS}" width="{width}" height="{height}">{body}</svg>'


def convert(tmp_path, body, suffix, height=100, pages=None):
    """Writes the page(s), converts them to `suffix` and returns (report, output bytes)."""
    if pages is None:
        source = tmp_path / "in.svg"
        source.write_text(page(body, height=height))
    else:
        source = tmp_path / "pages"
        source.mkdir()
        for i, text in enumerate(pages):
            (source / f"page-{i + 1:04d}.svg").write_text(text)
    output = tmp_path / f"out.{suffix}"
    report = json.loads(_native._reverse_json(str(source), str(output)))
    return report, output.read_bytes()


def lines(tmp_path, body, suffix, height=100):
    return convert(tmp_path, body, suffix, height)[1].decode().split("\n")


CIRCLE = '<circle cx="50" cy="50" r="20"/>'
TEXT_ONLY = '<text x="5" y="5">label</text>'


class TestLineMeshes:
    def test_vtk_default_square(self, tmp_path):
        out = lines(tmp_path, TEXT_ONLY, "vtk")
        assert out[:6] == ["# vtk DataFile Version 3.0", "lanternquill exported polygonal dataset", "ASCII",
                           "DATASET POLYDATA", "POINTS 4 float", "0.0000 0.0000 0.0"]
        assert out[8:11] == ["0.0000 100.0000 0.0", "POLYGONS 1 5", "4 0 1 2 3"]
        assert out[11:14] == ["POINT_DATA 4", "SCALARS elevation float 1", "LOOKUP_TABLE default"]
        assert out[14:] == ["0.0000", "50.0000", "100.0000", "50.0000", ""]

    def test_vtk_line_and_negative_elevation(self, tmp_path):
        out = lines(tmp_path, '<line x1="-10" y1="-10" x2="10" y2="0"/>', "vtk")
        assert "POLYGONS 1 3" in out and "2 0 1" in out
        assert out[-3:] == ["0.0000", "5.0000", ""]

    def test_gmsh_square_line_and_circle(self, tmp_path):
        out = lines(tmp_path, "", "msh")
        assert out[:5] == ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", "4"]
        assert out[5] == "1 0.0000 0.0000 0.0"
        assert out[10:14] == ["$Elements", "2", "1 2 2 1 1 1 2 3", "2 2 2 1 1 1 3 4"]
        line_dir = tmp_path / "line"
        line_dir.mkdir()
        out = lines(line_dir, '<line x1="0" y1="0" x2="10" y2="0"/>', "msh")
        assert out[out.index("$Elements") + 2] == "1 1 2 1 1 1 2"
        circle_dir = tmp_path / "circle"
        circle_dir.mkdir()
        out = lines(circle_dir, CIRCLE, "msh")
        assert out[out.index("$Nodes") + 1] == "32"
        assert out[out.index("$Elements") + 1] == "30"

    def test_gmsh_reads_back_in_meshio(self, tmp_path):
        meshio = pytest.importorskip("meshio")
        convert(tmp_path, CIRCLE + '<line x1="0" y1="0" x2="10" y2="0"/>', "msh")
        mesh = meshio.read(tmp_path / "out.msh")
        assert mesh.points.shape == (34, 3)
        assert sorted((c.type, len(c.data)) for c in mesh.cells) == [("line", 1), ("triangle", 30)]


class TestExtrudedSolids:
    def test_obj_default_square(self, tmp_path):
        out = lines(tmp_path, TEXT_ONLY, "obj")
        assert out[:2] == ["# Wavefront OBJ extruded 3D model created by lanternquill", "o ExtrudedSVG"]
        vertices = [line for line in out if line.startswith("v ")]
        faces = [line for line in out if line.startswith("f ")]
        assert len(vertices) == 10 and len(faces) == 16
        assert vertices[0] == "v 0.0000 0.0000 0.0000" and vertices[-1] == "v 50.0000 50.0000 10.0000"
        assert faces[:4] == ["f 1 2 6", "f 1 6 5", "f 2 1 9", "f 5 6 10"]

    @pytest.mark.parametrize("suffix,vertices,faces", [("obj", 66, 128), ("ply", 64, 124)])
    def test_circle_counts(self, tmp_path, suffix, vertices, faces):
        out = lines(tmp_path, CIRCLE, suffix)
        if suffix == "obj":
            assert sum(line.startswith("v ") for line in out) == vertices
            assert sum(line.startswith("f ") for line in out) == faces
        else:
            assert f"element vertex {vertices}" in out and f"element face {faces}" in out

    def test_stl_square_and_circle(self, tmp_path):
        out = lines(tmp_path, "", "stl")
        assert out[0] == "solid lanternquill_extrusion" and out[-2] == "endsolid lanternquill_extrusion"
        assert out.count("  endfacet") == 16
        assert out[1:6] == ["  facet normal 0.000000 -1.000000 0.000000", "    outer loop",
                            "      vertex 0.0000 0.0000 0.0000", "      vertex 100.0000 0.0000 0.0000",
                            "      vertex 100.0000 0.0000 10.0000"]
        circle_dir = tmp_path / "c"
        circle_dir.mkdir()
        assert lines(circle_dir, CIRCLE, "stl").count("  endfacet") == 128

    def test_stl_degenerate_rect_gets_upward_normal(self, tmp_path):
        out = lines(tmp_path, '<rect x="0" y="0" width="0" height="10"/>', "stl")
        assert "  facet normal 0.000000 0.000000 1.000000" in out

    def test_ply_default_square(self, tmp_path):
        out = lines(tmp_path, "", "ply")
        assert out[:11] == ["ply", "format ascii 1.0", "comment Generated by lnquil", "element vertex 8",
                            "property float x", "property float y", "property float z", "element face 12",
                            "property list uchar int vertex_indices", "end_header", "0.0000 -0.0000 0.0000"]
        assert out[18] == "3 0 2 1"

    @pytest.mark.parametrize("suffix", ["stl", "obj", "ply"])
    def test_reads_back_in_assimp(self, tmp_path, suffix):
        if shutil.which("assimp") is None:
            pytest.skip("assimp-utils is not installed")
        convert(tmp_path, CIRCLE + '<rect x="120" y="10" width="30" height="20"/>', suffix)
        info = subprocess.run(["assimp", "info", str(tmp_path / f"out.{suffix}")], capture_output=True, text=True)
        assert info.returncode == 0, info.stdout + info.stderr
        assert "Faces:" in info.stdout


class TestDxf:
    def test_red_line_groups(self, tmp_path):
        out = lines(tmp_path, '<line x1="0" y1="0" x2="10" y2="5" stroke="#ff0000"/>', "dxf", height=600)
        start = out.index("LINE")
        assert out[start - 1:start + 17] == ["  0", "LINE", "  8", "0", " 10", "0.0000", " 20", "600.0000", " 11",
                                             "10.0000", " 21", "595.0000", " 62", "1", " 420", "16711680", "  0",
                                             "ENDSEC"]
        assert out[:8] == ["  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009"]
        assert out[-3:] == ["  0", "EOF", ""]

    def test_empty_page_skeleton_and_layers_of_skipped_shapes(self, tmp_path):
        body = '<g id="layer-cut"><polyline points="3,4"/><circle cx="1" cy="1" r="0"/></g>'
        out = lines(tmp_path, body, "dxf")
        assert [out[i + 1] for i, v in enumerate(out) if v == "  2" and out[i - 1] == "LAYER"] == ["0", "cut"]
        entities = out.index("ENTITIES")
        assert out[entities + 1:entities + 5] == ["  0", "ENDSEC", "  0", "EOF"]

    def test_polyline_drops_nan_point_and_text_keeps_fill(self, tmp_path):
        body = '<polyline points="0,0 NaN,4 10,10"/><text x="1" y="2" fill="#0000ff">A</text>'
        out = lines(tmp_path, body, "dxf")
        assert out.count("VERTEX") == 2
        text = out.index("TEXT")
        assert out[text + 11:text + 15] == [" 62", "5", " 420", "255"]

    @pytest.mark.parametrize("rgb,index", [(0xA0A0A0, 8), (0xC8C8C8, 9), (0x800000, 1), (0x000000, 8),
                                           (0xFFFF00, 2), (0x00FFFF, 4)])
    def test_nearest_colour_index(self, tmp_path, rgb, index):
        out = lines(tmp_path, f'<line x1="0" y1="0" x2="1" y2="1" stroke="#{rgb:06x}"/>', "dxf")
        assert out[out.index(" 62", out.index("LINE")) + 1] == str(index)

    def test_reads_back_in_ezdxf(self, tmp_path):
        ezdxf = pytest.importorskip("ezdxf")
        body = ('<g id="layer-parts"><circle cx="50" cy="50" r="20" stroke="#ff0000"/>'
                '<rect x="10" y="10" width="30" height="20" fill="#00ff00"/></g>'
                '<path d="M 100 10 L 150 10 L 150 60 Z"/><text x="5" y="90">Hello</text>')
        convert(tmp_path, body, "dxf")
        doc = ezdxf.readfile(tmp_path / "out.dxf")
        kinds = [(e.dxftype(), e.dxf.layer) for e in doc.modelspace()]
        assert kinds == [("CIRCLE", "parts"), ("POLYLINE", "parts"), ("POLYLINE", "0"), ("TEXT", "0")]
        rect = list(doc.modelspace())[1]
        assert rect.is_closed and [tuple(v)[:2] for v in rect.points()] == [(10, 90), (40, 90), (40, 70), (10, 70)]


class TestHpgl:
    @pytest.mark.parametrize("body,expected", [
        ("", "IN;DF;SP1;SP0;\n"),
        (TEXT_ONLY, "IN;DF;SP1;SP0;\n"),
        ('<rect x="0" y="0" width="10" height="10" stroke="#000000"/>',
         "IN;DF;SP1;PA0,1000;PD100,1000,100,900,0,900,0,1000,;PU;SP0;\n"),
        ('<rect x="0" y="0" width="10" height="10" stroke="#ff0000"/><polyline points="0,0 1,1" stroke="red"/>',
         "IN;DF;SP1;SP2;PW0.35;PA0,1000;PD100,1000,100,900,0,900,0,1000,;PU;PA0,1000;PD10,990,;PU;SP0;\n"),
        ('<line x1="0" y1="100" x2="10" y2="100" stroke="#0000ff" stroke-width="2"/>',
         "IN;DF;SP1;SP5;PW2.00;PA0,0;PD100,0,;PU;SP0;\n"),
        ('<circle cx="5" cy="50" r="2" fill="#00ff00"/><line x1="0" y1="100" x2="10" y2="100" stroke="red"/>',
         "IN;DF;SP1;SP2;PW1.00;PA0,0;PD100,0,;PU;SP3;PA50,500;CI20;SP0;\n"),
        ('<polygon points="0,0 10,0 0,0"/><polyline points="5,5"/>', "IN;DF;SP1;PA0,1000;PD100,1000,0,1000,;PU;SP0;\n"),
    ])
    def test_programs(self, tmp_path, body, expected):
        assert convert(tmp_path, body, "hpgl")[1].decode() == expected


class TestIges:
    def records(self, tmp_path, body):
        out = convert(tmp_path, body, "igs")[1].decode()
        rows = out.split("\n")
        assert rows[-1] == ""
        rows = rows[:-1]
        assert all(len(row) == 80 for row in rows)
        return rows

    def test_default_line_and_terminate(self, tmp_path):
        rows = self.records(tmp_path, TEXT_ONLY)
        assert rows[0].startswith("lanternquill exported IGES 5.3 CAD file") and rows[0][72:] == "S      1"
        params = [r for r in rows if r[72] == "P"]
        assert params[0][:64].rstrip() == "110,0.0000,0.0000,0.0000,100.0000,100.0000,0.0000;"
        assert rows[-1][:72].rstrip() == "S      1G      3D      2P      1" and rows[-1][72:] == "T      1"
        d1 = [r for r in rows if r[72] == "D"][0]
        assert d1[:16] == "     110       1" and d1[64:72] == "00000001"

    def test_circle_and_long_point_list(self, tmp_path):
        body = '<circle cx="10" cy="20" r="5"/><rect x="0" y="0" width="10" height="10"/>'
        rows = self.records(tmp_path, body)
        params = [r for r in rows if r[72] == "P"]
        assert params[0][:64].rstrip() == "100,0.0000,10.0000,20.0000,15.0000,20.0000,15.0000,20.0000;"
        rect = [r for r in params if r[64:72].strip() == "3"]
        assert rect[0].startswith("106,2,5,") and len(rect) > 1
        d4 = [r for r in rows if r[72] == "D"][3]
        assert d4[:8].strip() == "106" and int(d4[24:32]) == len(rect)


class TestStepAndGcode:
    def test_step_direction_and_default(self, tmp_path):
        out = lines(tmp_path, '<line x1="0" y1="0" x2="3" y2="4"/>', "step")
        assert out[:3] == ["ISO-10303-21;", "HEADER;",
                           "FILE_DESCRIPTION(('lanternquill generated ISO 10303-21 wireframe model'),'2;1');"]
        assert "#5 = DIRECTION('', (0.600000, 0.800000, 0.0));" in out
        assert "#6 = VECTOR('', #5, 5.0000);" in out and "#8 = EDGE_CURVE('', #3, #4, #7, .T.);" in out
        assert out[-3:] == ["ENDSEC;", "END-ISO-10303-21;", ""]
        square = tmp_path / "sq"
        square.mkdir()
        out = lines(square, '<polyline points="1,1"/>', "step")
        assert sum(" = EDGE_CURVE(" in line for line in out) == 4 and "#32 = EDGE_CURVE('', #27, #28, #31, .T.);" in out
        # the edges' lines, trimmed, make the curve set of the model's one representation
        assert "#33 = TRIMMED_CURVE('', #7, (#1), (#2), .T., .CARTESIAN.);" in out
        assert "#37 = GEOMETRIC_CURVE_SET('', (#33, #34, #35, #36));" in out
        assert any(line.startswith("#") and "GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('', (#37)" in line
                   for line in out)

    def test_step_zero_length_and_nan_polyline(self, tmp_path):
        out = lines(tmp_path, '<line x1="1" y1="1" x2="1" y2="1"/><polyline points="0,0 NaN,1 4,0"/>', "step")
        assert "#5 = DIRECTION('', (1.000000, 0.000000, 0.0));" in out and "#6 = VECTOR('', #5, 0.0001);" in out
        assert "#10 = CARTESIAN_POINT('', (4.0000, 0.0000, 0.0));" in out
        assert sum(" = EDGE_CURVE(" in line for line in out) == 2

    def test_gcode_line_circle_and_text_only(self, tmp_path):
        out = lines(tmp_path, '<line x1="10" y1="20" x2="30" y2="20"/>', "gcode")
        assert out[6:14] == ["", "(--- Toolpath #0 ---)", "G00 X10.000 Y80.000", "M03 S1000",
                             "G01 Z0.000 F300.0 (Engage material)", "G01 X30.000 Y80.000 F1200.0", "M05",
                             "G00 Z5.000"]
        circle = tmp_path / "c"
        circle.mkdir()
        out = lines(circle, CIRCLE, "gcode")
        cuts = [line for line in out if line.startswith("G01 X")]
        assert len(cuts) == 32 and cuts[-1] == "G01 X70.000 Y50.000 F1200.0"
        text = tmp_path / "t"
        text.mkdir()
        out = lines(text, TEXT_ONLY + '<polyline points="1,1 NaN,2"/>', "gcode")
        assert out[5:] == ["G00 Z5.000 (Safe clearance height)", "", "(--- End of program ---)", "M05",
                           "G00 Z10.000", "G00 X0.000 Y0.000", "M02", ""]


class TestBoards:
    def test_gerber_apertures_draws_pads_regions(self, tmp_path):
        body = ('<polygon points="1,1 2,1 2,2"/><circle cx="1" cy="1" r="0.5"/><circle cx="2" cy="1" r="0.5"/>'
                '<circle cx="3" cy="1" r="0.25"/><line x1="1" y1="2" x2="3" y2="2"/><line x1="-1.5" y1="0" x2="0" y2="0"/>')
        out = lines(tmp_path, body, "gbr", height=10)
        assert out[:7] == ["G04 Gerber RS-274X generated by lanternquill*", "%FSLAX25Y25*%", "%MOMM*%", "%LPD*%",
                           "%ADD10C,0.20000*%", "%ADD11C,1.00000*%", "%ADD12C,0.50000*%"]
        assert out[7:12] == ["D10*", "X100000Y800000D02*", "X300000Y800000D01*", "X-150000Y1000000D02*",
                             "X0Y1000000D01*"]
        assert out[12:18] == ["D11*", "X100000Y900000D03*", "D11*", "X200000Y900000D03*", "D12*",
                              "X300000Y900000D03*"]
        assert out[18] == "G36*" and out[23:25] == ["G37*", "M02*"]

    def test_gerber_empty_page(self, tmp_path):
        assert lines(tmp_path, "", "gbr")[5:] == ["M02*", ""]

    def test_excellon_tools(self, tmp_path):
        body = ('<circle cx="1" cy="20" r="0.4"/><circle cx="2" cy="20" r="0.25"/><circle cx="3" cy="120" r="0.4"/>'
                '<circle cx="4" cy="5" r="0.05"/><rect x="0" y="0" width="5" height="5"/>')
        out = lines(tmp_path, body, "drl")
        assert out == ["M48", "; DRILL file created by lanternquill", "; FORMAT: Excellon NC Drill (Metric)",
                       "METRIC,TZ", "T01C0.200", "T02C0.500", "T03C0.800", "%", "G90", "G05", "T01",
                       "X4.000Y95.000", "T02", "X2.000Y80.000", "T03", "X1.000Y80.000", "X3.000Y0.000", "M30", ""]

    def test_excellon_without_circles(self, tmp_path):
        out = lines(tmp_path, "", "drl")
        assert "T01C1.000" in out and "X50.000Y50.000" in out

    def test_gerber_and_drill_render_in_gerbv(self, tmp_path):
        if shutil.which("gerbv") is None:
            pytest.skip("gerbv is not installed")
        convert(tmp_path, CIRCLE + '<rect x="120" y="10" width="30" height="20"/>', "gbr")
        drill = tmp_path / "drill"
        drill.mkdir()
        convert(drill, CIRCLE, "drl")
        png = tmp_path / "board.png"
        run = subprocess.run(["gerbv", "-x", "png", "-o", str(png), str(tmp_path / "out.gbr"), str(drill / "out.drl")],
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 0 and png.stat().st_size > 0, run.stderr


class TestThreeMf:
    def test_package_entries_and_square_prism(self, tmp_path):
        report, data = convert(tmp_path, '<line x1="0" y1="0" x2="5" y2="5"/><polyline points="0,0 1,1"/>', "3mf")
        with zipfile.ZipFile(tmp_path / "out.3mf") as z:
            assert z.testzip() is None
            assert [i.filename for i in z.infolist()] == ["[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"]
            assert all(i.date_time == (1980, 1, 1, 0, 0, 0) for i in z.infolist())
            model = z.read("3D/3dmodel.model").decode()
        rows = model.split("\n")
        assert rows[0] == '<?xml version="1.0" encoding="UTF-8"?>' and rows[-1] == "</model>"
        assert sum("<vertex " in r for r in rows) == 8 and sum("<triangle " in r for r in rows) == 12
        assert '          <triangle v1="0" v2="2" v3="1"/>' in rows
        assert '          <vertex x="100.0000" y="100.0000" z="20.0000"/>' in rows
        assert '    <item objectid="1"/>' in rows

    def test_second_contour_follows_the_first(self, tmp_path):
        _, _ = convert(tmp_path, CIRCLE + '<rect x="0" y="0" width="1" height="1"/>', "3mf")
        with zipfile.ZipFile(tmp_path / "out.3mf") as z:
            model = z.read("3D/3dmodel.model").decode()
        assert model.count("<vertex ") == 72 and model.count("<triangle ") == 124 + 12
        assert '<triangle v1="64" v2="66" v3="65"/>' in model

    def test_reads_back_in_assimp(self, tmp_path):
        if shutil.which("assimp") is None:
            pytest.skip("assimp-utils is not installed")
        convert(tmp_path, CIRCLE, "3mf")
        info = subprocess.run(["assimp", "info", str(tmp_path / "out.3mf")], capture_output=True, text=True)
        assert info.returncode == 0, info.stdout + info.stderr


class TestOneDrawingPerFile:
    @pytest.mark.parametrize("suffix,first_line", [
        ("obj", "# Wavefront OBJ extruded 3D model created by lanternquill"), ("ply", "ply"),
        ("stl", "solid lanternquill_extrusion"), ("vtk", "# vtk DataFile Version 3.0"), ("msh", "$MeshFormat"),
        ("dxf", "  0"), ("gcode", "(Generated by lanternquill)"), ("gbr", "G04 Gerber RS-274X generated by lanternquill*"),
        ("drl", "M48"), ("hpgl", "IN;DF;SP1;"), ("step", "ISO-10303-21;"),
    ])
    def test_several_pages_write_the_first_with_a_notice(self, tmp_path, suffix, first_line):
        report, data = convert(tmp_path, None, suffix, pages=[page(CIRCLE), page(""), page("")])
        text = data.decode()
        starts = [line for line in text.split("\n") if line.startswith(first_line)]
        assert text.startswith(first_line) and (len(starts) == 1 or suffix == "dxf")
        assert report["page_count"] == 3
        assert report["warnings"][1].startswith("2 SVG page(s) after the first were not written; a ")
        assert report["warnings"][1].endswith(" file holds one drawing")
        if suffix == "dxf":
            assert text.count("EOF") == 1

    def test_3mf_of_two_pages_is_one_package(self, tmp_path):
        report, data = convert(tmp_path, None, "3mf", pages=[page(CIRCLE), page("")])
        assert data.count(b"PK\x05\x06") == 1
        assert report["warnings"][1] == "1 SVG page(s) after the first were not written; a 3MF file holds one drawing"

    def test_later_page_errors_still_end_the_call(self, tmp_path):
        with pytest.raises(Exception):
            convert(tmp_path, None, "obj", pages=[page(CIRCLE), "<svg onload='x'/>"])
        assert not (tmp_path / "out.obj").exists()


class TestGeometryGuards:
    @pytest.mark.parametrize("suffix", ["gbr", "drl", "gcode", "hpgl", "obj", "step", "igs", "dxf", "vtk"])
    def test_huge_and_infinite_values_never_reach_the_writers(self, tmp_path, suffix):
        body = ('<line x1="1e999" y1="0" x2="1" y2="1"/><circle cx="1e300" cy="-1e300" r="1e300"/>'
                '<polyline points="1e400,0 0,0 1e20,5"/>')
        report, data = convert(tmp_path, body, suffix)
        text = data.decode()
        assert "inf" not in text.lower() and "nan" not in text.lower()
        assert re.search(r"\d{16,}", text) is None  # nothing beyond the clamp's 10^9 (10^14 Gerber steps)
        if suffix == "gbr":
            # clamped to 10^9 mm before the 10^-5 mm steps: 10^14 fits 64 bits
            assert "X100000000000000Y" in text
