"""PTX scans end to end: scan sections with their frames, one page per drawable scan, the
sample spread over scans, colours and gray levels, the frame warnings (a mirrored transform
keeps its mirror) and the reader's refusals."""

import re

import pytest

from cad.cad_helpers import convert

POSE = "PTX scanner pose/grid metadata is not shown; per-scan 4x4 cloud transforms are applied"
IDENTITY = ["1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"]


def scan(points, columns=None, rows=1, matrix=IDENTITY):
    columns = len(points) if columns is None else columns
    head = [str(columns), str(rows), "0 0 0", "1 0 0", "0 1 0", "0 0 1"] + list(matrix)
    return "\n".join(head + list(points)) + "\n"


def convert_ptx(tmp_path, text, **options):
    folder = tmp_path / f"ok-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    report, pages = convert(folder, "scan.ptx", text.encode(), **options)
    assert report["source_format"] == "ptx"
    return report, pages


def refusal(tmp_path, text, **options):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, "bad.ptx", text.encode(), **options)
    return str(err.value)


def fills(svg):
    return sorted(re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg))


def markers(svg):
    return re.findall(r"M (-?\d+\.\d{3} -?\d+\.\d{3}) a2\.5", svg)


def test_scans_become_pages_numbered_past_empty_scans(tmp_path):
    text = "\n\n" + scan(["0 0 0 0.5"] * 2) + "\n" + scan(["1 0 0 0.5", "0 1 0 1.5", "0 0 1 0"], columns=3) + "\n\n"
    report, pages = convert_ptx(tmp_path, text)
    assert len(pages) == 1
    assert "<title>PTX scan 2</title>" in pages[0]
    assert "<desc>PTX structured point cloud scan 2 (3\u00d71) with 3 sampled points</desc>" in pages[0]
    assert report["pages"][0]["page"] == 1 if "page" in report["pages"][0] else True
    assert fills(pages[0]) == ["#000000", "#808080", "#FFFFFF"]
    assert report["warnings"] == [
        POSE, "2 PTX no-return/non-finite/out-of-range grid cells were omitted in scan 1",
        "1 PTX intensity value(s) outside [0,1] were clamped for grayscale preview in scan 2"]
    assert 'data-semantic-role="ptx:point-cloud"' in pages[0]


def test_rgb_and_normal_forms(tmp_path):
    text = scan(["1 0 0 0.2 255 0 0 0 0 1", "0 1 0 0.2 0 0 0 0 0 1", "0 0 1 0.2 0.5 1.0 0 0 0 1"])
    report, pages = convert_ptx(tmp_path, text)
    assert fills(pages[0]) == ["#2563EB", "#80FF00", "#FF0000"]
    assert report["warnings"] == [
        POSE, "1 PTX RGB values are invalid or mark no color; a blue fallback is used in scan 1",
        "PTX normals are not rendered in scan 1", "PTX intensity scalar values are not rendered in RGB scan 1"]


def test_frames_scaled_and_mirrored(tmp_path):
    points = ["1 0 0 0.5", "0 2 0 0.5", "0 0 3 0.5"]
    plain = convert_ptx(tmp_path, scan(points))[1][0]
    report, scaled = convert_ptx(tmp_path, scan(points, matrix=["2 0 0 0", "0 2 0 0", "0 0 2 0", "0 0 0 1"]))
    assert markers(scaled[0]) == markers(plain)
    assert "PTX scan 1 transform axes were orthonormalized for the preview" in report["warnings"]
    report, mirrored = convert_ptx(tmp_path, scan(points, matrix=["1 0 0 0", "0 1 0 0", "0 0 -1 0", "0 0 0 1"]))
    assert "PTX scan 1 transform axes were orthonormalized for the preview" in report["warnings"]
    flipped = convert_ptx(tmp_path, scan(["1 0 0 0.5", "0 2 0 0.5", "0 0 -3 0.5"]))[1][0]
    assert markers(mirrored[0]) == markers(flipped)
    assert markers(mirrored[0]) != markers(plain)


def test_sample_spread_over_scans(tmp_path):
    big = scan([f"{i % 100 + 1} {i // 100} 0 0.5" for i in range(150000)], columns=1500, rows=100)
    small = scan(["1 1 1 0.5"])
    report, pages = convert_ptx(tmp_path, big + big + small)
    counts = [len(markers(p)) for p in pages]
    assert counts == [100000, 99999, 1]
    assert ("PTX total grid has 300001 cells; a deterministic sample of at most 200000 points was rendered"
            in report["warnings"])


@pytest.mark.parametrize("text,message", [
    ("\n\n", "PTX file contains no scan sections"),
    (scan(["1 0 0 0.5"] * 5, columns=3, rows=2), "PTX scan 1 declares 6 grid cells but its point records are truncated"),
    (scan(["1 0 0 0.5", "", "1 1 1 1"], columns=3), "PTX scan 1 cell 1 has too few fields"),
    (scan(["1 0 0 0.5", "1 x 1 1"]), "PTX scan 1 cell 1 has an invalid numeric value"),
    (scan(["1 0 0 0.5 1"]), "PTX scan 1 point records must have 4, 7, or 10 fields"),
    (scan(["1 0 0 0.5"], matrix=["1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 2"]),
     "PTX cloud matrix is not an affine 4x4 transform"),
    (scan(["1 0 0 0.5"], matrix=["0 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"]), "PTX transform X axis is degenerate"),
    (scan(["1 0 0 0.5"], matrix=["1 0 0 0", "1 0 0 0", "0 0 1 0", "0 0 0 1"]), "PTX transform axes are parallel"),
    (scan(["1 0 0 0.5"], matrix=["1 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"]),
     "PTX cloud transform line must contain 4 finite numbers"),
    ("3\n", "PTX header ended before the row count"),
    ("3\n0\n", "PTX scan grid dimensions must be positive"),
    ("3000\n1000\n", "PTX scan grid exceeds 2000000 cells"),
    ("x\n1\n", "PTX scan 1 has an invalid column count"),
    ("1\n1\n0 0 0\n", "PTX sensor transform header is truncated"),
    (scan(["0 0 0 0.5"]), "PTX scans contain no finite, non-zero coordinates"),
])
def test_refusals(tmp_path, text, message):
    assert message in refusal(tmp_path, text)


def test_pages_limit_is_checked_after_the_whole_file(tmp_path):
    assert "PTX contains 1 scans; maximum output pages is 0" in refusal(tmp_path, scan(["1 0 0 0.5"]), max_pages=0)
    assert "cell 0 has an invalid" in refusal(tmp_path, scan(["1 0 0 x"]), max_pages=0)
