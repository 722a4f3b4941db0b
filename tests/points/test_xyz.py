"""XYZ point lists end to end: headerless widths and named headers, colours, intensity gray,
omitted points, the even sample and the reader's refusals."""

import re

import pytest

from cad.cad_helpers import convert

NO_HEADER = ("XYZ has no standard header; coordinate units, CRS, scanner pose and column meaning are inferred "
             "from the supported record width and coordinates are kept as stored")
NAMED = ("XYZ named columns were mapped for supported coordinates/colors/intensity; units, CRS and scanner "
         "pose are not inferred")
INTENSITY = "XYZ intensity values are linearly scaled from their finite observed minimum and maximum for grayscale preview"


def xyz(tmp_path, text):
    report, pages = convert(tmp_path, "scan.xyz", text.encode() if isinstance(text, str) else text)
    assert report["source_format"] == "xyz"
    return report, pages[0]


def fills(svg):
    return re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg)


def count(svg):
    return len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))


def refusal(tmp_path, text):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, "bad.xyz", text.encode())
    return str(err.value)


def test_headerless_points_with_comments_and_mixed_separators(tmp_path):
    report, svg = xyz(tmp_path, "\ufeff# scan\r\n0 0 0\r\n1,2,3,\r\n// note\n\n2\t1 , 0\n")
    assert count(svg) == 3 and fills(svg) == ["#2563EB"]
    assert report["warnings"] == [NO_HEADER]
    assert "<title>XYZ point cloud</title>" in svg
    assert "<desc>XYZ point cloud with 3 sampled points</desc>" in svg
    assert 'data-semantic-role="xyz:point-cloud"' in svg and "ply-point-cloud" not in svg


@pytest.mark.parametrize("rows,colours", [
    ("0 0 0 1.0 0.5 0\n", ["#FF8000"]),
    ("0 0 0 255 128 0\n", ["#FF8000"]),
    ("0 0 0 1 0 1\n", ["#010001"]),
])
def test_rgb_channels(tmp_path, rows, colours):
    _, svg = xyz(tmp_path, rows)
    assert fills(svg) == colours


def test_intensity_gray_and_bad_colour_fallback(tmp_path):
    text = "x y z intensity r g b\n0 0 0 0 256 0 0\n1 0 0 10 12.5 0 0\n2 0 0 5 0 0 255\n"
    report, svg = xyz(tmp_path, text)
    assert sorted(fills(svg)) == ["#000000", "#0000FF", "#FFFFFF"]
    assert report["warnings"] == [NAMED, INTENSITY,
                                  "2 invalid XYZ RGB value(s) were replaced with intensity grayscale when available, otherwise blue"]
    assert report["pages"][0]["warnings"] == report["warnings"]


def test_omitted_coordinates_normals_and_unmapped_columns(tmp_path):
    report, svg = xyz(tmp_path, '"X" "Y" "Z" foo bar\n0 0 0 1 1\nnan 0 0 1 1\n1e13 1 1 1 1\n1 1 1 1 1\n')
    assert count(svg) == 2
    assert report["warnings"] == [NAMED, "2 unrecognized XYZ header column(s) are ignored",
                                  "2 non-finite or out-of-range XYZ coordinates were omitted"]
    (tmp_path / "n").mkdir()
    report, _ = xyz(tmp_path / "n", "0 0 0 0 0 1 0 0 1\n1 1 1 0 0 1 0 0 1\n")
    assert report["warnings"] == [NO_HEADER, "XYZ normal vectors are not rendered"]


def test_large_file_is_sampled_evenly(tmp_path):
    text = "".join(f"{i} {i % 7} 0\n" for i in range(400000))
    report, svg = xyz(tmp_path, text)
    assert count(svg) == 200000
    assert "XYZ contains 400000 points; a deterministic sample of at most 200000 points was rendered" in report["warnings"]


@pytest.mark.parametrize("text,message", [
    ("", "invalid input: XYZ file contains no point records"),
    ("# only\n\n// comments\n", "invalid input: XYZ file contains no point records"),
    ("x y z\n", "invalid input: XYZ file contains no point records"),
    ("X;Y;Z\n1 2 3\n", "unsupported input: XYZ header must identify an X column"),
    ("1 2 z\n1 2 3\n", "unsupported input: XYZ header must identify an X column"),
    ("x y z r g\n1 2 3 4 5\n", "invalid input: XYZ header must contain all three red, green and blue columns"),
    ("x y z x\n1 2 3 4\n", "invalid input: XYZ header has duplicate X columns"),
    ("1 2 3 4 5\n", "unsupported input: headerless XYZ records must have 3, 4, 6, 7, 9, or 10 fields; first record has 5"),
    ("1 2 3\n1 2\n", "invalid input: XYZ point 2 has 2 fields; expected 3"),
    ("1 2 3\n1 2 q\n", "invalid input: XYZ point 2 has an invalid numeric value in column 3"),
    ("nan 0 0\ninf 1 1\n", "unsupported input: XYZ file contains no finite, in-range coordinates"),
])
def test_refusals(tmp_path, text, message):
    assert refusal(tmp_path, text) == message


def test_invalid_utf8_is_refused(tmp_path):
    with pytest.raises(ValueError, match="^unsupported input: XYZ input must be ASCII/UTF-8: "):
        convert(tmp_path, "bad.xyz", b"1 2 3\n\xff 0 0\n")
