"""PTS point lists end to end: intensity gray in both ranges, RGB colours and their fallback,
omitted points, the even sample and the reader's refusals."""

import re

import pytest

from cad.cad_helpers import convert

UNSTRUCTURED = "PTS is an unstructured point cloud; scanner pose and scan-grid order are not available"
RGB_NOTE = "PTS intensity scalar values are not rendered in RGB point clouds"


def pts(tmp_path, text):
    report, pages = convert(tmp_path, "scan.pts", text.encode())
    assert report["source_format"] == "pts"
    return report, pages[0]


def fills(svg):
    return sorted(re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg))


def count(svg):
    return len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))


def test_integer_intensity_gray_levels(tmp_path):
    report, svg = pts(tmp_path, "\ufeff3\n0 0 0 -2048\n\n1 0 0 0\n0 1 0 2047\n")
    assert fills(svg) == ["#000000", "#808080", "#FFFFFF"]
    assert report["warnings"] == [UNSTRUCTURED]
    assert "<title>PTS point cloud</title>" in svg
    assert "<desc>PTS point cloud with 3 sampled points</desc>" in svg
    assert 'data-semantic-role="pts:point-cloud"' in svg


def test_unit_intensity_is_clamped_and_counted(tmp_path):
    report, svg = pts(tmp_path, "3\n0 0 0 0.5\n1 0 0 1.5\n0 1 0 -0.25\n")
    assert fills(svg) == ["#000000", "#808080", "#FFFFFF"]
    assert report["warnings"] == [UNSTRUCTURED,
                                  "2 PTS intensity value(s) outside the supported range were clamped for grayscale preview"]


def test_rgb_colours_black_and_bad_channels_fall_back_to_blue(tmp_path):
    text = "4\n0 0 0 5 255 128 0\n1 0 0 5 1.0 0.5 0\n0 1 0 5 0 0 0\n0 0 1 5 2.5 0 0\n"
    report, svg = pts(tmp_path, text)
    assert fills(svg) == ["#2563EB", "#FF8000"]
    assert report["warnings"] == [UNSTRUCTURED, "2 PTS RGB values are invalid or mark no color; a blue fallback is used",
                                  RGB_NOTE]


def test_omitted_points_and_even_sample(tmp_path):
    report, svg = pts(tmp_path, "3\n0 0 0 1\nnan 0 0 1\n1 1 1e13 1\n")
    assert count(svg) == 1
    assert "2 non-finite or out-of-range PTS points were omitted" in report["warnings"]
    (tmp_path / "big").mkdir()
    text = "300000\n" + "".join(f"{i} {i % 5} 0 0\n" for i in range(300000))
    report, svg = pts(tmp_path / "big", text)
    assert count(svg) == 200000
    assert "PTS contains 300000 points; a deterministic sample of at most 200000 points was rendered" in report["warnings"]


@pytest.mark.parametrize("text,expected_fills,notes", [
    # XYZ alone, as point-cloud libraries write a cloud without colours: every point in the fallback blue.
    ("3\n0 0 0\n1 0 0\n0 1 0\n", ["#2563EB"], [UNSTRUCTURED]),
    # XYZ and RGB without intensity: the colours as given, no intensity note.
    ("3\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n", ["#0000FF", "#00FF00", "#FF0000"], [UNSTRUCTURED]),
])
def test_xyz_and_xyz_rgb_layouts(tmp_path, text, expected_fills, notes):
    report, svg = pts(tmp_path, text)
    assert fills(svg) == expected_fills
    assert count(svg) == 3
    assert report["warnings"] == notes


@pytest.mark.parametrize("text,message", [
    ("", "invalid input: PTS file is empty"),
    ("three\n0 0 0 1\n", "invalid input: PTS first line must declare a point count"),
    ("0\n", "invalid input: PTS point count must be positive"),
    ("5000001\n", "safety limit exceeded: PTS declares 5000001 points; maximum is 5000000"),
    ("2\n0 0 0 1\n", "invalid input: PTS declares 2 points but contains 1 non-empty point records"),
    ("1\n0 0 0 1 2\n", "unsupported input: PTS records must have three XYZ, four XYZ/intensity, six XYZ/RGB "
                       "or seven XYZ/intensity/RGB fields"),
    ("1\n0 0\n", "unsupported input: PTS records must have three XYZ, four XYZ/intensity, six XYZ/RGB "
                 "or seven XYZ/intensity/RGB fields"),
    ("2\n0 0 0 1\n0 0 0\n", "invalid input: PTS point 2 has too few fields"),
    ("2\n0 0 0\n0 0 0 1\n", "invalid input: PTS point 2 has too many fields"),
    ("2\n0 0 0 9 9 9\n0 0 0 9 9\n", "invalid input: PTS point 2 has too few fields"),
    ("2\n0 0 0 1\n0 0 0 1 2\n", "invalid input: PTS point 2 has too many fields"),
    ("2\n0 0 0 1\n0 0 q 1\n", "invalid input: PTS point 2 has an invalid numeric value"),
    ("1\ninf 0 0 1\n", "unsupported input: PTS contains no finite, in-range coordinates"),
])
def test_refusals(tmp_path, text, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, "bad.pts", text.encode())
    assert str(err.value) == message
