"""Golden pages of the TIFF converter, from files built here: a three-directory file (a
bilevel fax-like page at 200 dots per inch, an RGB page turned 90 degrees with unequal
resolutions, a palette page), a 16-bit CMYK page with an ICC profile and its warnings, and a
signed 16-bit elevation page graded from its range with no-data cells in one corner."""

import math


import pytest

from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from tiff_file_builder import RATIONAL, SHORT, UNDEFINED, Image, tiff_bytes


def three_directories():
    fax = [[1 if (x // 4 + y // 4) % 2 else 0 for x in range(24)] for y in range(12)]
    rgb = [[(x * 50, y * 80, 200 - x * 30) for x in range(5)] for y in range(3)]
    colour_map = [0, 65535, 0, 32896] + [0, 0, 65535, 32896] + [0, 0, 0, 65535]
    return tiff_bytes([
        Image(fax, photometric=0, bits=1, compression=32773,
              tags={282: (RATIONAL, [(200, 1)]), 283: (RATIONAL, [(200, 1)]), 296: (SHORT, [2])}),
        Image(rgb, photometric=2, compression=8, tags={274: (SHORT, [6]), 282: (RATIONAL, [(150, 1)]),
                                                        283: (RATIONAL, [(300, 1)])}),
        Image([[0, 1, 2, 3], [3, 2, 1, 0]], photometric=3, bits=2, tags={320: (SHORT, colour_map)}),
    ])


def cmyk_icc():
    rows = [[(0, 0, 0, 0), (65535, 0, 0, 0)], [(0, 65535, 65535, 0), (0, 0, 0, 65535)]]
    return tiff_bytes([Image(rows, photometric=5, bits=16, tags={34675: (UNDEFINED, b"\0" * 132)})], big_endian=True)


def int16_elevation():
    """A hill below and above sea level; the cells of the top-left corner hold the no-data fill."""
    rows = [[-32768 if x + y < 5 else round(800 * math.exp(-((x - 15) ** 2 + (y - 9) ** 2) / 40) - 120)
             for x in range(24)] for y in range(16)]
    return tiff_bytes([Image(rows, bits=16, sample_format=2, compression=8,
                             tags={42113: (2, b"-32768\0")})])


CASES = [("three_directories", three_directories), ("cmyk16_icc", cmyk_icc), ("int16_elevation", int16_elevation)]


@pytest.mark.parametrize("case, build", CASES, ids=[c[0] for c in CASES])
def test_tiff_golden_pages(tmp_path, case, build, update_golden):
    family = GOLDEN / "tiff"
    family.mkdir(exist_ok=True)
    source = tmp_path / f"{case}.tif"
    source.write_bytes(build())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)
