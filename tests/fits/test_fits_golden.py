"""Golden page of the FITS converter, from an input built here: a small star field drawn the
right way up over its zscale interval."""

from fits_image_builder import fits
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files


def star_field():
    """12 x 8 of sky 100 with a fixed ripple, a bright star near the bottom left of the picture
    (stored row 1) and a NaN pixel."""
    values = [100.0 + ((x * 7 + y * 3) % 5) for y in range(8) for x in range(12)]
    values[1 * 12 + 2] = 60000.0
    values[6 * 12 + 9] = float("nan")
    return fits(values, (12, 8))


def test_golden_star_field(tmp_path, update_golden):
    family = GOLDEN / "fits"
    family.mkdir(exist_ok=True)
    source = tmp_path / "star_field.fits"
    source.write_bytes(star_field())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, "star_field"), update_golden)
