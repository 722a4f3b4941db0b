"""Golden pages of the plane documents, from inputs built here: a small FITS star field drawn
the right way up over its zscale interval, and a small NIfTI slice the right way up, enlarged
to fill the frame."""

import pytest

from fits_image_builder import fits
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from nifti_image_builder import nifti


def star_field():
    """12 x 8 of sky 100 with a fixed ripple, a bright star near the bottom left of the picture
    (stored row 1) and a NaN pixel."""
    values = [100.0 + ((x * 7 + y * 3) % 5) for y in range(8) for x in range(12)]
    values[1 * 12 + 2] = 60000.0
    values[6 * 12 + 9] = float("nan")
    return fits(values, (12, 8))


def small_slice():
    """A 6 x 4 int16 slice whose values rise with j, so the bright rows are at the top."""
    return nifti([10 * j + i for j in range(4) for i in range(6)], (6, 4), datatype=4)


CASES = [("star_field", "fits", star_field), ("small_slice", "nii", small_slice)]


@pytest.mark.parametrize("case, ext, build", CASES, ids=[c[0] for c in CASES])
def test_golden_pages(tmp_path, case, ext, build, update_golden):
    family = GOLDEN / "planes"
    family.mkdir(exist_ok=True)
    source = tmp_path / f"{case}.{ext}"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)
