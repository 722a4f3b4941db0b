"""MRC maps end to end: byte order from nx, modes, sections as planes of one range, the
extended header skip, the notices and the refusals."""

import pytest

from fits.fits_case_helpers import convert, headings, planes
from mrc_image_builder import mrc

NOTICES = ["MRC axis mapping, origin, labels, symmetry and extended metadata are omitted",
           "MRC planes are rendered as grayscale PNG images"]


@pytest.mark.parametrize("big_endian", [False, True])
def test_sections_share_one_range(tmp_path, big_endian):
    """Mode 1 values -5..5 over three 1 x 1 sections: -5 is 0, 0 is 128, 5 is 255."""
    report, pages = convert(tmp_path, "m.mrc", mrc([-5, 0, 5], 1, 1, 3, mode=1, big_endian=big_endian))
    assert report["warnings"] == NOTICES
    assert [headings(p) for p in pages] == [["MRC plane 1"], ["MRC plane 2"], ["MRC plane 3"]]
    assert [list(planes(p)[0][3]) for p in pages] == [[0], [128], [255]]
    assert planes(pages[0])[0][0] == "MRC grayscale plane 1"


@pytest.mark.parametrize("mode, values", [(0, [-128, 127]), (2, [-1.5, 2.5]), (6, [0, 65535])])
def test_modes(tmp_path, mode, values):
    _, [page] = convert(tmp_path, "m.mrc", mrc(values, 2, 1, 1, mode=mode))
    assert list(planes(page)[0][3]) == [0, 255]


def test_extended_header_and_gzip(tmp_path):
    data = mrc([0.0, 1.0], 2, 1, 1, nsymbt=80)
    assert len(data) == 1104 + 8
    _, [page] = convert(tmp_path, "x.MRC.gz", data)
    assert list(planes(page)[0][3]) == [0, 255]


@pytest.mark.parametrize("data, options, message", [
    (b"\0" * 1023, {}, "invalid input: MRC input is shorter than the 1024-byte header"),
    (mrc([0], 0, 1, 1), {}, "invalid input: MRC header lacks a valid MAP signature/dimension"),
    (mrc([0], 1, 1, 1, map_tag=b"MAPX"), {}, "invalid input: MRC header lacks a valid MAP signature/dimension"),
    (mrc([0], 1, 0, 1), {}, "safety limit exceeded: MRC dimension exceeds 8192"),
    (mrc([0], 1, 1, 8193), {}, "safety limit exceeded: MRC dimension exceeds 8192"),
    (mrc([0], 1, 1, 1, mode=3), {}, "unsupported input: MRC mode 3 is unsupported"),
    (mrc([0] * 3, 1, 1, 3), {"max_pages": 2}, "safety limit exceeded: MRC has 3 planes but max_pages is 2"),
    (mrc([0], 8192, 8192, 5), {}, "safety limit exceeded: MRC voxel count exceeds 300000000"),
    (mrc([0], 1, 1, 1, nsymbt=-1), {}, "invalid input: MRC nsymbt is negative"),
    (mrc([0] * 3, 2, 2, 1, mode=6), {}, "invalid input: MRC voxel data is truncated"),
])
def test_refusals(tmp_path, data, options, message):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "x.mrc", data, **options)
    assert str(caught.value) == message
