"""NIfTI-1 images end to end: byte order, datatypes, slices of every volume, scaling, the
voxel offset, the notices and the refusals; .hdr/.img pairs of NIfTI-1 and Analyze 7.5."""

import pytest

from fits.fits_case_helpers import convert, headings, planes, shown_planes
from nifti_image_builder import nifti, nifti2

NOTICES = ["NIfTI affine orientation, labels, extensions, and color lookup tables are omitted",
           "NIfTI slices are rendered as grayscale PNG images"]


@pytest.mark.parametrize("big_endian", [False, True])
def test_slices_of_every_volume(tmp_path, big_endian):
    """dim[3] = 2, dim[4] = 2: four 2 x 1 slices, the first two from the first volume."""
    report, pages = convert(tmp_path, "v.nii", nifti(list(range(8)), (2, 1, 2, 2), datatype=4, big_endian=big_endian))
    assert report["warnings"] == NOTICES
    assert [headings(p) for p in pages] == [[f"NIfTI slice {k}"] for k in range(1, 5)]
    assert [list(planes(p)[0][3]) for p in pages] == [[0, 36], [73, 109], [146, 182], [219, 255]]
    assert planes(pages[0])[0][0] == "NIfTI grayscale slice 1"


@pytest.mark.parametrize("big_endian", [False, True])
def test_nifti2_reads_as_nifti1_does(tmp_path, big_endian):
    """A NIfTI-2 header over a 4 x 3 x 2 int16 volume gives the same slices as NIfTI-1."""
    values = list(range(24))
    _, one = convert(tmp_path, "one.nii", nifti(values, (4, 3, 2), datatype=4))
    report, two = convert(tmp_path, "two.nii", nifti2(values, (4, 3, 2), big_endian=big_endian, slope=2.0, inter=1.0))
    assert report["warnings"] == NOTICES and len(two) == 2
    assert [planes(p)[0][1:] for p in two] == [planes(p)[0][1:] for p in one]


def test_nifti2_pair_and_bad_magic(tmp_path):
    with pytest.raises(ValueError, match="ni2 marks a .hdr/.img pair"):
        convert(tmp_path, "p.nii", nifti2([0], (1,), magic=b"ni2\0\r\n\x1a\n"))
    with pytest.raises(ValueError, match="NIfTI magic is not n[+]2 or ni2"):
        convert(tmp_path, "m.nii", nifti2([0], (1,), magic=b"xx2\0\r\n\x1a\n"))


def test_small_slices_are_enlarged_by_a_whole_factor(tmp_path):
    """A 33 x 41 slice fills the frame of 487 x 360 points by the largest whole factor, 8, each
    voxel repeated so that it stays sharp; a slice wider than the frame keeps its size."""
    _, [page] = convert(tmp_path, "s.nii", nifti(list(range(33 * 41)), (33, 41), datatype=4))
    (_, w, h, gray), = shown_planes(page)
    assert (w, h) == (264, 328) and 'width="264"' in page and 'height="328"' in page
    assert planes(page)[0][1:3] == (33, 41)
    _, [page] = convert(tmp_path, "w.nii", nifti([0, 1] * 300, (600, 1), datatype=4))
    assert shown_planes(page)[0][1:3] == (600, 1)


def test_j_runs_upward(tmp_path):
    """A 2 x 3 slice: row j = 0 (values 0 and 1) is the bottom row of the picture."""
    _, [page] = convert(tmp_path, "j.nii", nifti([0, 1, 2, 3, 4, 5], (2, 3), datatype=4))
    (_, w, h, gray), = planes(page)
    assert (w, h, list(gray)) == (2, 3, [204, 255, 102, 153, 0, 51])


@pytest.mark.parametrize("datatype, values", [(2, [0, 255]), (256, [-128, 127]), (512, [0, 65535]),
                                               (8, [-(2**31), 2**31 - 1]), (768, [0, 2**32 - 1]), (16, [-1.5, 2.5]),
                                               (64, [-1e30, 1e30])])
def test_datatypes(tmp_path, datatype, values):
    _, [page] = convert(tmp_path, "d.nii", nifti(values, (2,), datatype=datatype))
    assert list(planes(page)[0][3]) == [0, 255]


def test_slope_intercept_offset_and_gzip(tmp_path):
    """Slope 0 falls back to 1 and the intercept still applies; vox_offset 0 reads from 352."""
    data = nifti([1, 2, 3], (3,), datatype=2, slope=0.0, inter=5.0, vox_offset=0.0)
    _, [page] = convert(tmp_path, "s.nii.gz", data)
    assert list(planes(page)[0][3]) == [0, 128, 255]
    _, [page] = convert(tmp_path, "o.nii", nifti([0, 9], (2,), datatype=2, vox_offset=400.0))
    assert list(planes(page)[0][3]) == [0, 255]


@pytest.mark.parametrize("data, options, kind, message", [
    (b"\0" * 351, {}, ValueError, "invalid input: NIfTI header is shorter than 352 bytes"),
    (b"\1" + nifti([0], (1,))[1:], {}, ValueError, "invalid input: NIfTI sizeof_hdr is not 348 or 540"),
    (nifti([0], (1,), magic=b"nx1\0"), {}, ValueError, "invalid input: NIfTI magic is not n+1 or ni1"),
    (nifti([0], (1,), magic=b"ni1\0"), {}, ValueError,
     "invalid input: NIfTI magic ni1 marks a .hdr/.img pair, but no partner file lies beside it"),
    (nifti([0], (-1,)), {}, ValueError, "invalid input: NIfTI dimensions cannot be negative"),
    (nifti([0], (4097,)), {}, ValueError, "safety limit exceeded: NIfTI dimension exceeds 4096"),
    (nifti([0], (1, 1, 1, 1001)), {}, ValueError, "safety limit exceeded: NIfTI frame count exceeds 1000"),
    (nifti([0], (1, 1, 10, 3)), {"max_pages": 29}, ValueError,
     "safety limit exceeded: NIfTI has 30 slices/frames but max_pages is 29"),
    (nifti([0], (4096, 4096, 13)), {}, ValueError, "safety limit exceeded: NIfTI voxel count exceeds 200000000"),
    (nifti([0], (1,), datatype=16, bitpix=8), {}, ValueError,
     "unsupported input: NIfTI datatype 16 or bitpix 8 is unsupported"),
    (nifti([0], (1,), datatype=128, bitpix=24), {}, ValueError,
     "unsupported input: NIfTI datatype 128 or bitpix 24 is unsupported"),
    (nifti([0], (1,), vox_offset=1e30), {}, ValueError, "safety limit exceeded: NIfTI data range overflowed"),
    (nifti([], (2,), datatype=2, vox_offset=0.0), {}, ValueError, "invalid input: NIfTI voxel data is truncated"),
])
def test_refusals(tmp_path, data, options, kind, message):
    with pytest.raises(kind) as caught:
        convert(tmp_path, "x.nii", data, **options)
    assert str(caught.value) == message


def pair_header(dims=(4, 3, 2), magic=b"ni1\0", big_endian=False, vox_offset=0.0):
    """The 348-byte header of a .hdr/.img pair: int16 voxels, NIfTI-1 magic ni1 or, with zeros,
    Analyze 7.5 (whose scaling fields hold other things; 7.0 here must be ignored)."""
    header = nifti([], dims, datatype=4, big_endian=big_endian, vox_offset=vox_offset, slope=7.0, magic=magic)[:348]
    if magic == b"ni1\0":
        header = header[:112] + (b"\0" * 8) + header[120:]
    return header


def voxels(values, big_endian=False):
    return b"".join(v.to_bytes(2, "big" if big_endian else "little", signed=True) for v in values)


@pytest.mark.parametrize("magic, note", [
    (b"ni1\0", "NIfTI-1 .hdr/.img pair was read from its two files"),
    (b"\0\0\0\0", "Analyze 7.5 .hdr/.img pair was read as NIfTI-1; its orientation and scaling fields are not applied"),
])
@pytest.mark.parametrize("opened", ["brain.hdr", "brain.img"])
@pytest.mark.parametrize("big_endian", [False, True])
def test_hdr_img_pairs(tmp_path, magic, note, opened, big_endian):
    """The recipe: dim 3 4 3 2, datatype 4, bitpix 16, beside a .img of 24 int16 values; either
    half opens the pair and gives the slices the single-file form gives."""
    (tmp_path / "brain.hdr").write_bytes(pair_header(magic=magic, big_endian=big_endian))
    (tmp_path / "brain.img").write_bytes(voxels(range(24), big_endian))
    report, pages = convert(tmp_path, opened, (tmp_path / opened).read_bytes())
    assert report["source_format"] == "nifti"
    assert report["warnings"] == NOTICES + [note]
    _, single = convert(tmp_path / "single", "one.nii", nifti(list(range(24)), (4, 3, 2), datatype=4))
    assert [planes(p)[0][1:] for p in pages] == [planes(p)[0][1:] for p in single]


def test_hdr_without_its_partner(tmp_path):
    """A lone NIfTI-1 .hdr says its partner is missing; a lone Analyze header stays unknown."""
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "lonely.hdr", pair_header())
    assert str(caught.value) == "invalid input: NIfTI magic ni1 marks a .hdr/.img pair, but no partner file lies beside it"
    with pytest.raises(ValueError, match="cannot determine format"):
        convert(tmp_path, "analyze.hdr", pair_header(magic=b"\0\0\0\0"))
