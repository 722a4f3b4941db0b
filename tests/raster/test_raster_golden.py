"""Golden pages of the raster converter's picture, from inputs built here: a colour PNG with
transparency and a grey JPEG (fixed bytes, so the page does not follow the encoder's version)."""

import pytest

import raster_image_builder as rb
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files

# An 8 x 8 grey ramp as the JPEG encoder writes it at quality 90.
GRAY_JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb0043000302020302020303030304030304050805050404050a070706080c"
    "0a0c0c0b0a0b0b0d0e12100d0e110e0b0b1016101113141515150c0f171816141812141514ffc0000b080008000801011100ffc4"
    "0014000100000000000000000000000000000004ffc4002410000002080700000000000000000000001112010203040513141500"
    "060708161731ffda0008010100003f0026cd1c3abf4ae3d9ced973e3b057a8bd14d95514ec176b2ce558a62018a901104f98ffd9")


def colour_png():
    """8 x 4: a red-to-blue ramp whose alpha falls from opaque to clear along the rows."""
    return rb.png([[(255 - 32 * x, 40, 32 * x, 255 - 85 * y) for x in range(8)] for y in range(4)], color_type=6)


def linear_gamma_png():
    """8 x 8 grey 128 stored with gAMA 1.0: drawn as grey 188."""
    return rb.png([[128] * 8] * 8, color_type=0, before_idat=[(b"gAMA", (100000).to_bytes(4, "big"))])


CASES = [("colour_alpha", "png", colour_png), ("gray_photo", "jpg", lambda: GRAY_JPEG),
         ("linear_gamma", "png", linear_gamma_png)]


@pytest.mark.parametrize("case, ext, build", CASES, ids=[c[0] for c in CASES])
def test_golden_pages(tmp_path, case, ext, build, update_golden):
    family = GOLDEN / "raster_picture"
    family.mkdir(exist_ok=True)
    source = tmp_path / f"{case}.{ext}"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)
