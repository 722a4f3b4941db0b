"""E57 files end to end: one page per cloud with its pose applied, Cartesian and spherical
positions in every field encoding, RGB and intensity colours, omitted points and colours,
the page checksums and the header and count refusals."""

import math
import re
import struct

import pytest

from cad.cad_helpers import convert
from points.points_builder import crc32c, e57

BASE = "E57 image blobs, coordinate metadata and non-point objects are not rendered; point-cloud poses are applied"
XYZ_D = [("cartesianX", "double"), ("cartesianY", "double"), ("cartesianZ", "double")]
RGB_I = [("colorRed", "int", 0, 255), ("colorGreen", "int", 0, 255), ("colorBlue", "int", 0, 255)]


def cloud(points, fields=XYZ_D + RGB_I, **extra):
    names = [f[0] for f in fields]
    return {"fields": fields, "values": {n: [p[k] if k < len(p) else 0.0 for p in points] for k, n in enumerate(names)},
            **extra}


def run(tmp_path, data, **options):
    folder = tmp_path / f"ok-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    report, pages = convert(folder, "scan.e57", data, **options)
    assert report["source_format"] == "e57"
    return report, pages


def refusal(tmp_path, data, **options):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, "bad.e57", data, **options)
    return str(err.value)


def fills(svg):
    return sorted(re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg))


def markers(svg):
    return re.findall(r"M (-?\d+\.\d{3} -?\d+\.\d{3}) a2\.5", svg)


PTS = [(0.0, 0.0, 0.0, 255, 0, 0), (1.0, 0.5, -2.0, 0, 0, 255), (0.25, 3.0, 1.0, 255, 0, 0)]


def test_two_clouds_give_two_pages(tmp_path):
    pose = ((math.cos(math.pi / 4), 0, 0, math.sin(math.pi / 4)), (10, 0, 0))
    report, pages = run(tmp_path, e57([cloud(PTS), cloud(PTS[:2], pose=pose)], per_packet=2))
    assert len(pages) == 2
    assert "<title>E57 point cloud 1</title>" in pages[0]
    assert "<desc>E57 point cloud 2 with 2 sampled points</desc>" in pages[1]
    assert fills(pages[0]) == ["#0000FF", "#FF0000"]
    assert 'data-semantic-role="e57:point-cloud"' in pages[1]
    assert report["warnings"] == [BASE]
    assert [p["number"] if "number" in p else i + 1 for i, p in enumerate(report["pages"])] == [1, 2]


def test_encodings_and_spherical_positions_agree(tmp_path):
    plain = run(tmp_path, e57([cloud(PTS)]))[1][0]
    scaled = [("cartesianX", "int", -100000, 100000, 0.001), ("cartesianY", "int", -100000, 100000, 0.001),
              ("cartesianZ", "single")] + RGB_I
    assert markers(run(tmp_path, e57([cloud(PTS, fields=scaled)], per_packet=1))[1][0]) == markers(plain)
    spherical = []
    for x, y, z, *rgb in PTS:
        r = math.sqrt(x * x + y * y + z * z)
        spherical.append((r, math.atan2(y, x), math.asin(z / r) if r else 0.0, *rgb))
    fields = [("sphericalRange", "double"), ("sphericalAzimuth", "double"), ("sphericalElevation", "double")] + RGB_I
    svg = run(tmp_path, e57([cloud(spherical, fields=fields)]))[1][0]
    assert markers(svg) == markers(plain)


def test_intensity_gray_extra_fields_and_omitted_points(tmp_path):
    fields = XYZ_D + [("cartesianInvalidState", "int", 0, 2), ("intensity", "int", 0, 1000), ("rowIndex", "int", 0, 9)]
    points = [(0.0, 0.0, 0.0, 0, 0, 1), (1.0, 1.0, 1.0, 0, 500, 2), (2.0, 0.0, 0.0, 2, 1000, 3),
              (float("nan"), 0.0, 0.0, 0, 1000, 4)]
    report, pages = run(tmp_path, e57([cloud(points, fields=fields)]))
    assert fills(pages[0]) == ["#000000", "#808080"]
    assert report["warnings"] == [
        BASE, "E57 point cloud 1 contains attributes beyond Cartesian/spherical position, intensity, and RGB; those "
              "attributes are omitted", "2 invalid or out-of-range E57 points were omitted in cloud 1"]


def test_bad_colours_fall_back_to_blue(tmp_path):
    fields = XYZ_D + [("colorRed", "single"), ("colorGreen", "single"), ("colorBlue", "single")]
    limits = ('<colorLimits type="Structure"><colorRedMinimum type="Float">0</colorRedMinimum><colorRedMaximum '
              'type="Float">1</colorRedMaximum></colorLimits>')
    points = [(0.0, 0.0, 0.0, 1.5, 0.0, 0.0), (1.0, 0.0, 0.0, 0.5, 0.5, 0.5), (0.0, 1.0, 0.0, float("nan"), 0, 0)]
    report, pages = run(tmp_path, e57([cloud(points, fields=fields, limits=limits)]))
    assert fills(pages[0]) == ["#2563EB", "#808080"]
    assert "2 invalid E57 colors used a blue fallback in cloud 1" in report["warnings"]


def test_clouds_without_points_leave_no_page(tmp_path):
    nan = float("nan")
    report, pages = run(tmp_path, e57([cloud([(nan, 0.0, 0.0, 1, 1, 1)]), cloud(PTS)]))
    assert len(pages) == 1 and "<title>E57 point cloud 2</title>" in pages[0]
    assert "1 invalid or out-of-range E57 points were omitted in cloud 1" in report["warnings"]
    assert "E57 point clouds contain no finite, in-range Cartesian coordinates" in refusal(
        tmp_path, e57([cloud([(nan, 0.0, 0.0, 1, 1, 1)])]))


def corrupt(data, page):
    data = bytearray(data)
    data[page * 1024 + 1022] ^= 0xFF
    return bytes(data)


def set_header(data, at, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, value)
    page = bytes(data[:1020])
    struct.pack_into(">I", data, 1020, crc32c(page))
    return bytes(data)


BIG = cloud([(float(i), float(i % 7), 0.0, 1, 2, 3) for i in range(200)])


@pytest.mark.parametrize("data,message,options", [
    (corrupt(e57([cloud(PTS)]), 0), "invalid E57 XML section: checksum mismatch on page 0", {}),
    (corrupt(e57([BIG]), 3), "invalid E57 point 1", {}),
    (b"ASTM-E57" + b"\0" * 39, "E57 input is shorter than its 48-byte file header", {}),
    (set_header(e57([cloud(PTS)]), 0, "<8s", b"ASTM-E58"), "invalid E57 header: file signature is not ASTM-E57", {}),
    (set_header(e57([cloud(PTS)]), 32, "<Q", 52428801), "E57 XML section length 52428801 is outside the supported range 1..=52428800", {}),
    (set_header(e57([cloud(PTS)]), 16, "<Q", 4096), "E57 header declares 4096 physical bytes but the file contains 1024", {}),
    (e57([cloud(PTS), cloud(PTS)]), "E57 contains 2 point clouds; maximum output pages is 1", {"max_pages": 1}),
    (e57([cloud(PTS)]), "E57 conversion requires at least one output page, but max_pages is zero", {"max_pages": 0}),
    (e57([]), "E57 file contains no point clouds", {}),
    (e57([cloud(PTS, fields=XYZ_D + RGB_I + [(f"extra{i}", "single") for i in range(123)])]),
     "E57 point cloud has 129 attributes; maximum is 128", {}),
])
def test_refusals(tmp_path, data, message, options):
    assert message in refusal(tmp_path, data, **options)
