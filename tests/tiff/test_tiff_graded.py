"""Signed-integer and floating-point gray TIFFs (elevations, measurements): graded to 8-bit
gray from the range of their values, as the image-volume planes are. NaN, infinities and the
directory's no-data value (tag 42113) stay out of the range; NaN and no-data draw as 0, -inf
as 0 and +inf as 255; a directory of one value draws as 0. The page says the samples were
scaled; the budgets still refuse before decoding."""

import math
import struct

import pytest

from tiff_case_helpers import convert_tiff, error_of, flat, page_warnings, pixels
from tiff_file_builder import LONG, UNDEFINED, Image, tiff_bytes, tiffcp

GRADED = "TIFF page 1 signed or floating-point samples were scaled from their value range to 8-bit gray"
INF, NAN = math.inf, math.nan
NO_DATA = 42113

GRADE_CASES = [
    # (id, row, bits, sample format (2 signed, 3 float), photometric, expected gray)
    ("int8", [-128, 0, 127], 8, 2, 1, [0, 128, 255]),
    ("int16-negative", [-1000, 0, 1000, 3000], 16, 2, 1, [0, 64, 128, 255]),
    ("int32", [-2147483648, 0, 2147483647], 32, 2, 1, [0, 128, 255]),
    ("int64", [-(1 << 63), 0, (1 << 63) - 1], 64, 2, 1, [0, 128, 255]),
    ("float32-nan", [0.5, NAN, 1.5, 1.0], 32, 3, 1, [0, 0, 255, 128]),
    ("float64-infinities", [-INF, 2.0, 4.0, INF, 3.0], 64, 3, 1, [0, 0, 255, 255, 128]),
    ("constant", [7, 7, 7], 16, 2, 1, [0, 0, 0]),
    ("all-nan", [NAN, NAN], 32, 3, 1, [0, 0]),
    ("only-infinities", [-INF, INF, 1.0], 32, 3, 1, [0, 0, 0]),
    ("white-is-zero", [-10, 10], 16, 2, 0, [255, 0]),
]


@pytest.mark.parametrize("row, bits, fmt, photometric, expected", [c[1:] for c in GRADE_CASES],
                         ids=[c[0] for c in GRADE_CASES])
def test_samples_are_graded_from_their_range(tmp_path, row, bits, fmt, photometric, expected):
    image = Image([row], photometric=photometric, bits=bits, sample_format=fmt)
    for name, layout in (("le", {}), ("be", {"big_endian": True})):
        report, (page,) = convert_tiff(tmp_path / name, tiff_bytes([image], **layout))
        assert pixels(page)[0] == 0
        assert flat(page) == expected, name
        # One fixed sentence, in place of the bit-depth reduction notice.
        assert page_warnings(page) == [GRADED]
        assert report["warnings"] == []


def test_the_range_spans_the_whole_directory(tmp_path):
    """Rows, strips and tiles share one range: the minimum in the last tile and the maximum in
    the first row set every row's gray."""
    rows = [[(x + 20 * y) * 10 - 500 for x in range(20)] for y in range(20)]
    low, high = min(map(min, rows)), max(map(max, rows))
    expected = [math.floor((v - low) / (high - low) * 255 + 0.5) for row in rows for v in row]
    for name, image in {
        "strips": Image(rows, bits=16, sample_format=2, rows_per_strip=3),
        "tiles": Image(rows, bits=16, sample_format=2, tile=(16, 16)),
    }.items():
        _, (page,) = convert_tiff(tmp_path / name, [image])
        assert flat(page) == expected, name


def no_data(text):
    return {NO_DATA: (2, text.encode() + b"\0")}


@pytest.mark.parametrize("row, bits, fmt, tags, expected", [
    # Elevations with their no-data fill (as geographic raster writers leave it).
    ([-32768, 100, 200, 300], 16, 2, no_data("-32768"), [0, 0, 128, 255]),
    ([-32768, 100, 200, 300], 16, 2, {}, [0, 253, 254, 255]),
    ([-3.4028234663852886e38, 1.0, 3.0, 2.0], 32, 3, no_data("-3.4028234663852886e+38"), [0, 0, 255, 128]),
    ([-9999.0, 1.0, 3.0, 2.0], 64, 3, no_data(" -9999 "), [0, 0, 255, 128]),
    # A no-data text that is not a number is ignored.
    ([-5, 0, 5], 16, 2, no_data("none"), [0, 128, 255]),
    ([-5, 0, 5], 16, 2, no_data("0x10"), [0, 128, 255]),
], ids=["int16", "int16-without-tag", "float32", "float64-padded", "not-a-number", "hexadecimal"])
def test_no_data_samples_stay_out_of_the_range(tmp_path, row, bits, fmt, tags, expected):
    _, (page,) = convert_tiff(tmp_path, [Image([row], bits=bits, sample_format=fmt, tags=tags)])
    assert flat(page) == expected
    assert page_warnings(page) == [GRADED]


@pytest.mark.parametrize("options", [("-c", "lzw:2"), ("-c", "zip:2", "-t", "-w", "16", "-l", "16")],
                         ids=["lzw-predictor", "deflate-tiles"])
def test_compressed_signed_elevations(tmp_path, options):
    """The layout of real elevation files: LZW or Deflate with horizontal differencing."""
    rows = [[(x * 37 + y * 11) % 900 - 300 for x in range(40)] for y in range(30)]
    plain = tiff_bytes([Image(rows, bits=16, sample_format=2, tags=no_data("-32768"))])
    _, (reference,) = convert_tiff(tmp_path / "plain", plain)
    _, (page,) = convert_tiff(tmp_path / "packed", tiffcp(tmp_path, plain, *options))
    assert flat(page) == flat(reference)
    assert len(set(flat(page))) > 200


def test_floating_point_predictor(tmp_path):
    rows = [[math.sin(x / 5) * math.cos(y / 7) for x in range(32)] for y in range(16)]
    plain = tiff_bytes([Image(rows, bits=32, sample_format=3)])
    _, (reference,) = convert_tiff(tmp_path / "plain", plain)
    _, (page,) = convert_tiff(tmp_path / "packed", tiffcp(tmp_path, plain, "-c", "lzw:3"))
    assert flat(page) == flat(reference)
    assert min(flat(page)) == 0 and max(flat(page)) == 255


def test_graded_pages_follow_the_directory_walk(tmp_path):
    """Each directory has its own range and its own notice; an unsigned directory beside it
    keeps its reduction notice."""
    report, pages = convert_tiff(tmp_path, [
        Image([[-2, 2]], bits=16, sample_format=2),
        Image([[0, 65535]], bits=16),
        Image([[10.0, 20.0, 15.0]], bits=32, sample_format=3),
    ])
    assert [flat(p) for p in pages] == [[0, 255], [0, 255], [0, 255, 128]]
    assert [page_warnings(p) for p in pages] == [
        [GRADED],
        ["TIFF page 2 sample channels were reduced from 16-bit to 8-bit PNG"],
        [GRADED.replace("page 1", "page 3")],
    ]


def test_budgets_refuse_graded_images_before_decoding(tmp_path):
    """The pixel and decoding-buffer limits hold for graded samples as for any other: the files
    below declare sizes their data does not have, and are refused before any strip is read."""
    small = tiff_bytes([Image([[0.5]], bits=32, sample_format=3)])
    size = struct.pack("<HHII", 256, LONG, 1, 1) + struct.pack("<HHII", 257, LONG, 1, 1)

    def declared(w, h, data=small):
        return data.replace(size, struct.pack("<HHII", 256, LONG, 1, w) + struct.pack("<HHII", 257, LONG, 1, h))

    assert error_of(tmp_path, "big.tif", declared(5000, 4001)) == (
        "safety limit exceeded: TIFF page 1 is 5000x4001; maximum is 20000000 pixels")
    wide = tiff_bytes([Image([[0.5]], bits=64, sample_format=3)])
    assert error_of(tmp_path, "wide.tif", declared(4000, 4000, wide)) == (
        "safety limit exceeded: TIFF image data: decoder limits exceeded")


def test_graded_page_keeps_the_icc_notice(tmp_path):
    _, (page,) = convert_tiff(tmp_path, [Image([[-1, 1]], bits=16, sample_format=2,
                                               tags={34675: (UNDEFINED, b"\0" * 132)})])
    assert page_warnings(page) == [GRADED, "TIFF page 1 embeds an ICC profile that was not applied"]


@pytest.mark.parametrize("bits, planar", [(32, False), (64, False), (64, True)])
def test_floating_point_colour_is_scaled_over_its_range(tmp_path, bits, planar):
    """RGB float samples (once refused as '64-bit integer samples') share one range across their
    channels, so hues stay; NaN draws as 0; each of several pages has its own range."""
    first = Image([[(0.0, 0.5, 1.0), (1.0, NAN, 0.25)]], photometric=2, bits=bits, sample_format=3, planar=planar)
    second = Image([[(-2.0, 2.0, 0.0)]], photometric=2, bits=bits, sample_format=3, planar=planar)
    report, pages = convert_tiff(tmp_path, [first, second])
    assert [flat(p) for p in pages] == [[0, 128, 255, 255, 0, 64], [0, 255, 128]]
    assert page_warnings(pages[0]) == ["TIFF page 1 floating-point samples were scaled from their value range to 8 "
                                       "bits per channel"]
    assert report["warnings"] == []
