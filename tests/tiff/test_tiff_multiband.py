"""Multiband TIFFs (more than four samples per pixel, as satellite scenes are stored): the
first band drawn as gray, or the first three as RGB when the photometric interpretation says
RGB, with a page notice that the other bands were left out. Stored plane by plane, only the
planes drawn are decoded."""

import pytest

from tiff_case_helpers import convert_tiff, error_of, page_warnings, pixels
from tiff_file_builder import Image, compress, tiff_bytes

BANDS = [[tuple((x * 30 + y * 50 + b * 7) % 256 for b in range(6)) for x in range(5)] for y in range(3)]


def band(rows, k):
    return [[(px[k],) for px in row] for row in rows]


def leading(rows, n):
    return [[tuple(px[:n]) for px in row] for row in rows]


@pytest.mark.parametrize("planar", [False, True], ids=["chunky", "planar"])
@pytest.mark.parametrize("bits", [8, 16])
def test_first_band_as_gray(tmp_path, planar, bits):
    rows = BANDS if bits == 8 else [[tuple(v * 257 for v in px) for px in row] for row in BANDS]
    _, (page,) = convert_tiff(tmp_path, [Image(rows, photometric=1, bits=bits, planar=planar)])
    assert pixels(page) == (0, band(BANDS, 0))
    notices = ["TIFF page 1 shows the first of its 6 bands as gray; the other bands were left out"]
    if bits == 16:
        notices.insert(0, "TIFF page 1 sample channels were reduced from 16-bit to 8-bit PNG")
    assert page_warnings(page) == notices


@pytest.mark.parametrize("planar", [False, True], ids=["chunky", "planar"])
def test_first_three_bands_as_rgb(tmp_path, planar):
    _, (page,) = convert_tiff(tmp_path, [Image(BANDS, photometric=2, planar=planar)])
    assert pixels(page) == (2, leading(BANDS, 3))
    assert page_warnings(page) == [
        "TIFF page 1 shows the first three of its 6 bands as RGB; the other bands were left out"]


def test_white_is_zero_bands_are_inverted(tmp_path):
    _, (page,) = convert_tiff(tmp_path, [Image(BANDS, photometric=0)])
    assert pixels(page) == (0, [[(255 - px[0],) for px in row] for row in BANDS])


def test_planes_left_out_are_not_decoded(tmp_path):
    """The second band's Deflate data is broken: drawing the first band never reads it."""
    image = Image(BANDS, photometric=1, planar=True, compression=8)
    data = tiff_bytes([image])
    second = compress(image.chunks("<")[1], 8)
    assert data.count(second) == 1
    _, (page,) = convert_tiff(tmp_path / "gray", data.replace(second, b"\xff" * len(second)))
    assert pixels(page) == (0, band(BANDS, 0))
    rgb = Image(BANDS, photometric=2, planar=True, compression=8)
    fourth = compress(rgb.chunks("<")[3], 8)
    data = tiff_bytes([rgb])
    _, (page,) = convert_tiff(tmp_path / "rgb", data.replace(fourth, b"\xff" * len(fourth)))
    assert pixels(page) == (2, leading(BANDS, 3))


@pytest.mark.parametrize("image, model", [
    (Image([[(1, 2, 3)]], photometric=1), "Multiband{bit_depth: 8, num_samples: 3}"),
    (Image([[(1, 2, 3, 4, 5)]], photometric=1, bits=4), "Multiband{bit_depth: 4, num_samples: 5}"),
    (Image([[(1, 2, 3, 4, 5, 6)]], photometric=5), "Multiband{bit_depth: 8, num_samples: 6}"),
], ids=["three-gray-samples", "packed", "separated"])
def test_other_multiband_images_stay_refused(tmp_path, image, model):
    assert error_of(tmp_path, "x.tif", tiff_bytes([image])) == (
        f"unsupported input: TIFF color type {model} is not supported; "
        "expected integer grayscale, RGB, CMYK, or alpha samples")


def test_signed_bands_keep_their_refusal(tmp_path):
    image = Image([[(1, -2, 3, 4, 5)]], photometric=1, bits=16, sample_format=2)
    assert error_of(tmp_path, "x.tif", tiff_bytes([image])) == (
        "unsupported input: TIFF 16-bit integer samples use an unsupported decoder buffer type")
