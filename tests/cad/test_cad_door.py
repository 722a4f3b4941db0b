"""The CAD front door: routing by extension and by content, and its messages."""

import re

import pytest

import dxf_builder as dx
from cad.cad_helpers import convert, path_data

DXF = dx.ascii_dxf(dx.drawing(dx.line(0, 0, 10, 10)), padded=False)


@pytest.mark.parametrize("name", ["drawing.DXF", "drawing.backup.dxf", "drawing.Dxf"])
def test_dxf_extension_in_any_case(tmp_path, name):
    _, pages = convert(tmp_path, name, DXF)
    assert len(path_data(pages[0])) == 1


def test_short_dxf_goes_to_the_text_reader(tmp_path):
    report, pages = convert(tmp_path, "tiny.dxf", b"0\nEOF\n")
    assert report["warnings"] == ["DXF document contains no valid 2D visible bounds; using default viewport"]
    assert path_data(pages[0]) == []


@pytest.mark.parametrize("code,end", [("0", "\n"), ("  0", "\r\n"), ("  0", "\n"), ("0", "\r\n")])
def test_dxf_by_content(tmp_path, code, end):
    body = end.join([code, "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "20", "0", "11", "5", "21", "5",
                     "0", "ENDSEC", "0", "EOF", ""])
    _, pages = convert(tmp_path, "drawing", body.encode())
    assert len(path_data(pages[0])) == 1


@pytest.mark.parametrize("name,data,format_id", [
    ("toolpath.bin", b"G21\nG0 X1 Y1\n", "gcode"),
    ("plot.bin", b"PD;", "hpgl"),
    ("board.bin", b"%FSLAX24Y24*%\n", "gerber"),
    ("cloud.bin", b"LASF" + b"\0" * 300, "LAS version 0.0"),  # the LAS reader itself answers
    ("part.bin", b" " * 300 + b"ISO-10303-21;\n", "step"),
])
def test_readers_of_later_families_are_named(tmp_path, name, data, format_id):
    with pytest.raises(ValueError, match=re.escape(f"'{format_id}'") + "|" + format_id):
        convert(tmp_path, name, data)


@pytest.mark.parametrize("name,data", [
    ("model.stl", b"solid x\nendsolid x\n"),
    ("model.bin", b"solid cube\nfacet normal 0 0 1\n"),
])
def test_stl_by_extension_and_by_content(tmp_path, name, data):
    report, pages = convert(tmp_path, name, data)
    assert report["source_format"] == "stl" and 'data-source-format="stl"' in pages[0]


def test_iges_tag_without_a_start_card_is_unsupported(tmp_path):
    # Detection finds the start-section marker, but the first line is no 80-column card.
    data = b"short first line\n" + b"x" * 72 + b"S      1\n"
    with pytest.raises(ValueError, match=re.escape("unsupported input: unsupported CAD format extension '.'")):
        convert(tmp_path, "part", data)
