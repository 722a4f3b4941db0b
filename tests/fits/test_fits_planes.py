"""FITS primary images end to end: header cards, axes and planes, value scaling over the
whole volume, the two notices, gzip by name and the refusals."""

import os
import random
import shutil
import struct
import subprocess

import pytest

from fits.fits_case_helpers import card, convert, fits, headings, planes
from fits_image_builder import extension

NOTICES = ["FITS tables, WCS, provenance, and instrument metadata are omitted",
           "FITS image planes are rendered as grayscale PNG images"]


def test_cube_planes_scale_each_over_its_own_interval(tmp_path):
    """Two 3 x 2 planes, 0..5 and 6..11: each is graded over its own zscale interval (here its
    whole range, the samples lying on a line); each plane's first stored row is its bottom row."""
    report, pages = convert(tmp_path, "c.fits", fits(list(range(12)), (3, 2, 2), bitpix=16))
    assert report["warnings"] == NOTICES
    assert [p["warnings"] for p in report["pages"]] == [NOTICES, NOTICES]
    assert [headings(s) for s in pages] == [["FITS image plane 1"], ["FITS image plane 2"]]
    (alt1, w, h, g1), = planes(pages[0])
    (alt2, _, _, g2), = planes(pages[1])
    assert (alt1, alt2, w, h) == ("FITS grayscale plane 1", "FITS grayscale plane 2", 3, 2)
    scaled = [int(v * 255 / 5 + 0.5) for v in range(6)]
    assert list(g1) == list(g2) == scaled[3:6] + scaled[0:3]


def test_first_stored_row_is_the_bottom_row(tmp_path):
    """An 8 x 8 image whose first stored row is 255: the bright row is drawn at the bottom."""
    _, [page] = convert(tmp_path, "r.fits", fits([255] * 8 + [0] * 56, (8, 8), bitpix=8))
    (_, w, h, gray), = planes(page)
    assert (w, h) == (8, 8)
    assert list(gray[56:]) == [255] * 8 and list(gray[:56]) == [0] * 56


def test_infinities_and_nan_are_left_out_and_drawn_white(tmp_path):
    """The interval is taken over finite values; NaN and both infinities draw white."""
    values = [0.0, 1.0, 2.0, float("inf"), float("-inf"), float("nan")]
    _, [page] = convert(tmp_path, "i.fits", fits(values, (6, 1)))
    (_, _, _, gray), = planes(page)
    assert list(gray) == [0, 128, 255, 255, 255, 255]


def test_one_bright_star_does_not_crush_the_sky(tmp_path):
    """A 64 x 64 sky around 100 with noise of 5 and one pixel of 60000: under zscale the sky
    spans the grey scale (under the minimum and maximum it was all below 16) and the star is
    white."""
    import random
    rng = random.Random(7)
    values = [rng.gauss(100, 5) for _ in range(64 * 64)]
    values[64 * 10 + 20] = 60000.0
    _, [page] = convert(tmp_path, "sky.fits", fits(values, (64, 64)))
    (_, _, _, gray), = planes(page)
    dark = sum(1 for g in gray if g < 16) / len(gray)
    assert dark < 0.1
    assert 64 < sorted(gray)[len(gray) // 2] < 192
    assert gray[64 * (63 - 10) + 20] == 255


def test_image_extensions_after_an_empty_primary(tmp_path):
    """A primary HDU of NAXIS 0, a table, and two IMAGE extensions (one named): each image is
    drawn, titled by its EXTNAME when it has one, and the table is passed over."""
    data = (fits([], ()) + extension("BINTABLE", [], (8, 2), bitpix=8, extra=[("PCOUNT", 0), ("GCOUNT", 1)])
            + extension("IMAGE", [float(v) for v in range(100)], (10, 10), bitpix=-64, extra=[("EXTNAME", "'SCI     '")])
            + extension("IMAGE", [1, 2], (2, 1), bitpix=16))
    report, pages = convert(tmp_path, "mef.fits", data)
    assert report["warnings"] == NOTICES
    assert [headings(p) for p in pages] == [["FITS image plane 1 (SCI)"], ["FITS image plane 2 (extension 3)"]]
    (_, w, h, gray), = planes(pages[0])
    assert (w, h) == (10, 10) and gray[90] == 0 and gray[9] == 255
    assert list(planes(pages[1])[0][3]) == [0, 255]


RANDOM_GROUPS = "FITS primary HDU holds random-groups data (interferometer visibilities), which is not drawn"


def random_groups(groups=3, parameters=2):
    """A random-groups primary: NAXIS1 0, GROUPS T; each group holds PCOUNT parameters and a
    3 x 2 x 1 array of visibilities (float32), so the data is GCOUNT x (PCOUNT + 6) values."""
    values = [float(v) for v in range(groups * (parameters + 6))]
    return fits(values, (0, 3, 2, 1), extra=[("GROUPS", "T"), ("PCOUNT", parameters), ("GCOUNT", groups)])


@pytest.mark.parametrize("groups, parameters", [(3, 2), (500, 7)])  # data of one block, and of several
def test_random_groups_primary_is_named_and_images_after_it_are_drawn(tmp_path, groups, parameters):
    data = random_groups(groups, parameters) + extension("IMAGE", [1, 2], (2, 1), bitpix=16)
    report, [page] = convert(tmp_path, "uv.fits", data)
    assert RANDOM_GROUPS in report["warnings"]
    assert headings(page) == ["FITS image plane 1 (extension 1)"]
    assert list(planes(page)[0][3]) == [0, 255]


def test_random_groups_alone_get_a_message_naming_them(tmp_path):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "uv.fits", random_groups())
    assert str(caught.value) == (
        "unsupported input: FITS primary HDU holds random-groups data (interferometer visibilities, GROUPS = T with "
        "NAXIS1 = 0), which is not drawn, and no image extension follows it")
    # NAXIS1 = 0 without GROUPS is still an empty axis.
    with pytest.raises(ValueError, match="FITS NAXIS1 is 0; an axis has at least 1 element"):
        convert(tmp_path / "plain", "p.fits", fits([], (0, 3)))


def test_tables_only_file_says_it_has_no_image(tmp_path):
    data = fits([], ()) + extension("BINTABLE", [], (8, 2), bitpix=8)
    with pytest.raises(ValueError, match="^invalid input: FITS file holds no image HDU with data$"):
        convert(tmp_path, "t.fits", data)


def test_bscale_bzero_and_comments(tmp_path):
    """BSCALE 2.0D0 and a commented BZERO; constant planes are black."""
    extra = [b"BSCALE  =                2.0D0 / doubled".ljust(80), ("BZERO", "-1 / shifted")]
    _, [page] = convert(tmp_path, "s.fits", fits([1, 2, 3], (3,), bitpix=8, extra=extra))
    (_, w, h, gray), = planes(page)
    assert (w, h, list(gray)) == (3, 1, [0, 128, 255])
    _, [page] = convert(tmp_path, "k.fits", fits([7, 7], (2, 1), bitpix=32))
    assert list(planes(page)[0][3]) == [0, 0]


def test_end_card_in_second_block_and_gzip(tmp_path):
    data = fits([0.0, 1.0], (2, 1), bitpix=-64, pad_header_blocks=1)
    assert len(data) == 5760 + 2880
    for name in ("two.fits", "two.FITS.GZ"):
        _, [page] = convert(tmp_path, name, data)
        assert list(planes(page)[0][3]) == [0, 255]


@pytest.mark.parametrize("data, options, message", [
    (b"SIMPLE  " + b" " * 2871, {}, "invalid input: FITS input is missing a SIMPLE primary header"),
    (b"SIMPLE =" + b" " * 2872, {}, "invalid input: FITS input is missing a SIMPLE primary header"),
    (card("SIMPLE", "T") * 36, {}, "invalid input: FITS header has no END card"),
    (fits([0], (1,))[:2880].replace(card("BITPIX", -32), card("BITPIX", "x")), {}, "invalid input: FITS BITPIX is invalid"),
    (fits([0], (1,)).replace(card("NAXIS", 1), card("NAXIS", 9223372036854775808)), {},
     "invalid input: FITS NAXIS is invalid"),
    (fits([0], (1,)).replace(card("NAXIS", 1), card("NAXIS", -9223372036854775808)), {},
     "unsupported input: FITS NAXIS -9223372036854775808 is unsupported; expected 1 through 4"),
    (fits([0], (1,)).replace(card("NAXIS1", 1), card("NAXIS1", "+99999999999999999999")), {},
     "invalid input: FITS NAXIS1 is invalid"),
    (fits([0], (1,)).replace(card("NAXIS", 1), card("NAXIS", 0)), {},
     "invalid input: FITS file holds no image HDU with data"),
    # An axis below 1 once read as "exceeds 8192".
    (fits([0], (1, 1)).replace(card("NAXIS2", 1), card("NAXIS2", 0)), {},
     "invalid input: FITS NAXIS2 is 0; an axis has at least 1 element"),
    (fits([0], (1, 1)).replace(card("NAXIS1", 1), card("NAXIS1", -1)), {},
     "invalid input: FITS NAXIS1 is -1; an axis has at least 1 element"),
    (fits([0] * 4, (1, 1, 4)), {"max_pages": 3}, "safety limit exceeded: FITS contains 4 image planes but max_pages is 3"),
    (fits([0], (1,), bitpix=16).replace(card("BITPIX", 16), card("BITPIX", 12)), {},
     "unsupported input: FITS BITPIX 12 is unsupported"),
    (fits([0] * 2000, (2000,), bitpix=-64)[:5760], {}, "invalid input: FITS primary image data is truncated"),
    (fits([0], (1,)).replace(card("NAXIS1", 1), card("NAXIS1", 8192)).replace(card("NAXIS", 1), card("NAXIS", 4))
     .replace(card("END"), card("NAXIS2", 8192) + card("NAXIS3", 5) + card("NAXIS4", 1) + card("END"))[:2880 * 2],
     {}, "safety limit exceeded: FITS image pixels exceed 300000000"),
])
def test_refusals(tmp_path, data, options, message):
    with pytest.raises((ValueError, OSError)) as caught:
        convert(tmp_path, "x.fits", data, **options)
    assert str(caught.value) == message


def tool(name):
    found = shutil.which(name)
    if found is None:
        pytest.skip(name + " is not installed (Debian libcfitsio-bin)")
    return found


def run_tool(*args):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    subprocess.run(list(args), check=True, capture_output=True, env=env, timeout=60, stdin=subprocess.DEVNULL)


METHODS = {"RICE_1": "-r", "GZIP_1": "-g", "GZIP_2": "-g2", "NOCOMPRESS": "-d"}


# Tiles left uncompressed (fpack -d, which takes no 8-bit images) are read from their copies.
@pytest.mark.parametrize("bitpix, method", [
    pytest.param(bitpix, flag, id=f"{name}-{bitpix}") for name, flag in METHODS.items() for bitpix in [8, 16, 32, -32]
    if not (flag == "-d" and bitpix == 8)])
def test_tile_compressed_images_equal_their_decompressed_files(tmp_path, bitpix, method):
    """An image compressed by fpack (Rice, gzip, shuffled gzip; floats quantized with dither)
    is drawn exactly as the file the same library's funpack restores, and an integer image as
    its original."""
    fpack, funpack = tool("fpack"), tool("funpack")
    rng = random.Random(7)
    if bitpix < 0:
        values = [100 + rng.gauss(0, 5) for _ in range(64 * 48)]
        values[5] = 60000.0
    else:
        values = [rng.randrange(0, 256) if bitpix == 8 else rng.randrange(-3000, 3000) * (1000 if bitpix == 32 else 1)
                  for _ in range(64 * 48)]
    original = tmp_path / "o.fits"
    original.write_bytes(fits(values, [64, 48], bitpix))
    packed, restored = tmp_path / "p.fits", tmp_path / "r.fits"
    run_tool(fpack, method, "-O", str(packed), str(original))
    run_tool(funpack, "-O", str(restored), str(packed))
    report, pages = convert(tmp_path / "p", "p.fits", packed.read_bytes())
    _, reference = convert(tmp_path / "r", "r.fits", restored.read_bytes())
    assert report["warnings"] == NOTICES
    assert [headings(p) for p in pages] == [["FITS image plane 1 (COMPRESSED_IMAGE)"]]
    assert planes(pages[0]) == planes(reference[0])
    if bitpix > 0:
        _, plain = convert(tmp_path / "o", "o.fits", original.read_bytes())
        assert planes(pages[0]) == planes(plain[0])


def test_unsupported_tile_compression_is_named(tmp_path):
    fpack = tool("fpack")
    original = tmp_path / "o.fits"
    original.write_bytes(fits([float(v % 50) for v in range(64 * 64)], [64, 64], -32))
    packed = tmp_path / "h.fits"
    run_tool(fpack, "-h", "-O", str(packed), str(original))
    with pytest.raises(ValueError, match="^unsupported input: FITS file holds only tile-compressed images that could "
                                         "not be drawn: FITS tile compression HCOMPRESS_1 is not supported$"):
        convert(tmp_path / "c", "h.fits", packed.read_bytes())


def uncompressed_tiles(values, width, height, bitpix, letter):
    """A tile-compressed image of one row a tile, every tile stored as a plain copy in the
    UNCOMPRESSED_DATA column (its descriptor counts values, not bytes), as fpack writes
    tiles it leaves uncompressed."""
    fmt = ">" + {16: "h", 32: "i"}[bitpix]
    heap = b"".join(struct.pack(fmt, v) for v in values)
    size = bitpix // 8
    rows = b"".join(struct.pack(">IIII", 0, 0, width, y * width * size) for y in range(height))
    cards = [("TFIELDS", 2), ("TTYPE1", "'COMPRESSED_DATA'"), ("TFORM1", "'1PB(0)'"),
             ("TTYPE2", "'UNCOMPRESSED_DATA'"), ("TFORM2", f"'1P{letter}({width})'"), ("ZIMAGE", "T"),
             ("ZCMPTYPE", "'RICE_1'"), ("ZBITPIX", bitpix), ("ZNAXIS", 2), ("ZNAXIS1", width), ("ZNAXIS2", height),
             ("ZTILE1", width), ("ZTILE2", 1), ("PCOUNT", len(heap)), ("EXTNAME", "'COMPRESSED_IMAGE'")]
    table = extension("BINTABLE", [], [16, height], 8, cards)
    header_end = table.index(card("END")) + 80
    header = table[:header_end] + b" " * (-header_end % 2880)
    data = rows + heap
    return fits([], [], 8) + header + data + b"\0" * (-len(data) % 2880)


@pytest.mark.parametrize("bitpix, letter", [(16, "I"), (32, "J")])
def test_tiles_stored_uncompressed_are_drawn_as_their_values(tmp_path, bitpix, letter):
    rng = random.Random(bitpix)
    values = [rng.randrange(-3000, 3000) * (1000 if bitpix == 32 else 1) for _ in range(32 * 24)]
    report, pages = convert(tmp_path / "t", "t.fits", uncompressed_tiles(values, 32, 24, bitpix, letter))
    _, plain = convert(tmp_path / "o", "o.fits", fits(values, [32, 24], bitpix))
    assert report["warnings"] == NOTICES
    assert planes(pages[0]) == planes(plain[0])
