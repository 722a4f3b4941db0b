"""LAS files end to end: point formats with and without colour, the even sample of large
clouds, omitted points, the warnings of records and extensions, the header checks and the
checks of LAZ-compressed point data before its LASzip record is read."""

import math
import re
import struct

import pytest

from cad.cad_helpers import convert
from points.points_builder import las

AS_STORED = "LAS/LAZ coordinates were projected as stored; no CRS transformation was applied"
NOT_SHOWN = "LAS/LAZ waveform, classification, intensity, GPS time, NIR, and extra-byte attributes are not shown"


def page(tmp_path, data, name="cloud.las"):
    folder = tmp_path / f"ok-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    report, pages = convert(folder, name, data)
    assert report["source_format"] == "las"
    return report, pages[0]


def refusal(tmp_path, data, name="bad.las"):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, name, data)
    return str(err.value)


def fills(svg):
    return sorted(re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg))


def count(svg):
    return len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))


POINTS = [(0, 0, 0, 65535, 128, 129), (100, 50, -200, 65535, 128, 129), (25, 300, 100, 0, 65535, 0)]


def test_colour_format_page_and_labels(tmp_path):
    report, svg = page(tmp_path, las(POINTS, fmt=2))
    assert fills(svg) == ["#00FF00", "#FF0001"]
    assert count(svg) == 3
    assert report["warnings"] == [AS_STORED, NOT_SHOWN]
    assert "<title>LAS/LAZ Point Cloud</title>" in svg
    assert "<desc>LAS/LAZ point cloud preview with 3 sampled points; Z is drawn as the up axis</desc>" in svg
    assert 'data-semantic-role="las:point-cloud"' in svg


def terrain():
    """A 41 x 33 grid over 100 x 80 m with 10 m of relief (stored in centimetres)."""
    return [(x * 250, y * 250, round(500 + 500 * math.sin(x / 40 * 2 * math.pi) * math.cos(y / 32 * math.pi)))
            for y in range(33) for x in range(41)]


def marker_box(svg):
    xy = [tuple(map(float, m)) for m in re.findall(r"M (-?\d+\.\d{3}) (-?\d+\.\d{3}) a2\.5", svg)]
    return max(x for x, _ in xy) - min(x for x, _ in xy), max(y for _, y in xy) - min(y for _, y in xy)


# LAS Z is elevation: terrain lies flat, wider than tall, and a tall thin column stands.
@pytest.mark.parametrize("points, wide", [
    (terrain(), True),
    ([(x, y, z) for z in range(0, 10000, 500) for x, y in ((0, 0), (100, 0), (0, 100), (100, 100))], False),
], ids=["terrain", "column"])
def test_elevation_is_up(tmp_path, points, wide):
    _, svg = page(tmp_path, las(points, fmt=0))
    width, height = marker_box(svg)
    assert (width / height > 1.25) if wide else (height / width > 3), (width, height)


@pytest.mark.parametrize("fmt,minor", [(0, 0), (1, 2), (3, 2), (5, 3), (6, 4), (7, 4), (10, 4)])
def test_formats_place_the_same_points(tmp_path, fmt, minor):
    reference = page(tmp_path, las([p[:3] + (0, 0, 65535) for p in POINTS], fmt=3))[1]
    _, svg = page(tmp_path, las([p[:3] + (0, 0, 65535) for p in POINTS], fmt=fmt, minor=minor))
    markers = re.findall(r"M (-?\d+\.\d{3} -?\d+\.\d{3}) a2\.5", svg)
    assert markers == re.findall(r"M (-?\d+\.\d{3} -?\d+\.\d{3}) a2\.5", reference)
    assert fills(svg) == ["#0000FF"] if fmt in (3, 5, 7, 10) else ["#2563EB"]


def test_sampling_cap_and_omitted_points(tmp_path):
    points = [(i % 1000, i // 1000, i % 7) for i in range(200001)]
    report, svg = page(tmp_path, las(points, fmt=0, minor=2))
    assert count(svg) == 200000
    assert report["warnings"][-1] == ("LAS/LAZ point cloud was evenly sampled from 200001 source points to at "
                                      "most 200000 preview points")
    report, svg = page(tmp_path, las(points[:200000], fmt=0))
    assert count(svg) == 200000
    assert report["warnings"] == [AS_STORED, NOT_SHOWN]
    # Scale 1e3 puts X = 1e9 at exactly 1e12 (kept) and 1e9 + 1 beyond it (omitted).
    report, svg = page(tmp_path, las([(10**9, 0, 0), (10**9 + 1, 0, 0), (0, 1, 0)], fmt=0, scale=(1e3, 1e3, 1e3)))
    assert count(svg) == 2
    assert "1 sampled LAS/LAZ point(s) with non-finite or out-of-range coordinates were omitted" in report["warnings"]
    data = las([(1, 0, 0)], fmt=0, scale=(float("nan"), 1, 1))
    assert refusal(tmp_path, data).endswith("LAS/LAZ contains no finite, in-range XYZ points")


def test_record_warnings(tmp_path):
    crs = [("LASF_Projection", 34735, b"\0" * 8)]
    evlrs = [("user", 1, b"a"), ("user", 2, b"bb")]
    report, _ = page(tmp_path, las(POINTS, fmt=7, minor=4, vlrs=crs, evlrs=evlrs), name="cloud.LAZ")
    assert report["warnings"] == [
        "uncompressed LAS point data was detected despite the .laz extension",
        "LAS/LAZ CRS metadata was detected but coordinates were not transformed; stored XY coordinates were projected as-is",
        NOT_SHOWN, "additional LAS/LAZ extended variable-length records were ignored"]


def overlapping_evlr():
    data = bytearray(las(POINTS, fmt=7, minor=4, evlrs=[("user", 1, b"x")]))
    start = struct.unpack_from("<Q", data, 235)[0]
    struct.pack_into("<Q", data, 235, start - 36)
    return bytes(data)


def with_byte(data, at, value):
    data = bytearray(data)
    data[at] = value
    return bytes(data)


@pytest.mark.parametrize("data,message", [
    (b"LASX" + b"\0" * 300, "invalid LAS/LAZ header: file signature is not LASF"),
    (b"LASF" + b"\0" * 100, "invalid LAS/LAZ header: the file ends inside the public header block"),
    (with_byte(las(POINTS), 25, 5), "LAS version 1.5 is unsupported; supported versions are 1.0 through 1.4"),
    (las(POINTS, header_size=200), "LAS header size 200 is invalid for version 1.2"),
    (las(POINTS, vlr_count=1), "LAS declares more variable-length records than fit in the bounded header area"),
    (las(POINTS, format_byte=0x43), "LAS point format uses a reserved compression flag"),
    (las(POINTS, format_byte=11, record_length=80), "unsupported LAS point format"),
    (las(POINTS, fmt=6, minor=2), "LAS point format 6 is not valid for version 1.2"),
    (las(POINTS, fmt=2, record_length=20), "LAS point record length 20 is shorter than point format 2 minimum 26"),
    (las(POINTS, fmt=2, record_length=5000), "LAS point record length 5000 exceeds 4096 bytes"),
    (las(POINTS, legacy_count=0), "LAS/LAZ file contains no points"),
    (las(POINTS, legacy_count=4), "LAS point records require 331 bytes but file contains 305"),
    (las(POINTS, fmt=3, format_byte=0x83), "invalid LAS/LAZ file: compressed point data has no LASzip record"),
    (las(POINTS, fmt=3, format_byte=0x83, vlrs=[("laszip encoded", 22204, b"\0" * 34)]),
     "invalid LAS/LAZ file: LASzip record names unknown compressor 0"),
    (las(POINTS, fmt=3, format_byte=0x83, legacy_count=20000001), "LAZ declares 20000001 points; maximum sequential decode count is 20000000"),
    (overlapping_evlr(), "LAS extended variable-length record overlaps point data"),
])
def test_refusals(tmp_path, data, message):
    assert message in refusal(tmp_path, data)


def test_compressed_data_under_las_name_is_checked_before_the_laszip_record(tmp_path):
    data = las(POINTS, fmt=3, format_byte=0x83, vlrs=[("laszip encoded", 22204, b"\0" * 34)])
    assert "LASzip record names unknown compressor 0" in refusal(tmp_path, data, name="cloud.laz")
