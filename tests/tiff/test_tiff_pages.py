"""TIFF files end to end: one page per image directory, each sample layout reduced to the
8-bit PNG of its page, the orientation applied by the image's transform at the physical
size, the warnings and the budgets of the directory walk, the refusals in their words."""

import json
import struct

import pytest

from tiff_case_helpers import (convert_tiff, error_of, flat, image_node, page_size, page_warnings, pixels, png_pixels,
                               transform)
from tiff_file_builder import LONG, RATIONAL, SHORT, UNDEFINED, Image, tiff_bytes, tiffcp

RGB_ROWS = [[(x * 40, y * 60, (x + y) * 20) for x in range(6)] for y in range(4)]
ICC = (UNDEFINED, b"\0" * 132)


# --- samples --------------------------------------------------------------------------

SAMPLE_CASES = [
    # (rows, photometric, bits, expected 8-bit gray samples)
    ([[0, 1, 1, 0, 1]], 1, 1, [0, 255, 255, 0, 255]),
    ([[0, 1, 1, 0, 1]], 0, 1, [255, 0, 0, 255, 0]),  # 0 is white
    ([[0, 1, 2, 3]], 1, 2, [0, 85, 170, 255]),
    ([[5, 0, 15]], 1, 4, [85, 0, 255]),
    ([[0, 127, 255]], 1, 8, [0, 127, 255]),
    ([[0, 128, 32768, 65535]], 1, 16, [0, 0, 128, 255]),
    ([[0, 2147483648, 4294967295]], 1, 32, [0, 128, 255]),
    ([[0, 1 << 63, (1 << 64) - 1]], 1, 64, [0, 128, 255]),
]


@pytest.mark.parametrize("rows, photometric, bits, expected", SAMPLE_CASES,
                         ids=[f"gray{c[2]}-{'wiz' if c[1] == 0 else 'biz'}" for c in SAMPLE_CASES])
def test_gray_samples_scale_to_eight_bits(tmp_path, rows, photometric, bits, expected):
    report, (page,) = convert_tiff(tmp_path, [Image(rows, photometric=photometric, bits=bits)])
    assert pixels(page)[0] == 0
    assert flat(page) == expected
    reduced = [f"TIFF page 1 sample channels were reduced from {bits}-bit to 8-bit PNG"] if bits >= 9 else []
    assert page_warnings(page) == reduced
    assert report["warnings"] == []


def test_rgb_layouts_give_the_same_pixels(tmp_path):
    """Chunky and planar, strips and tiles, both byte orders and BigTIFF, Deflate and PackBits:
    one picture."""
    variants = {
        "chunky": ([Image(RGB_ROWS, photometric=2)], {}),
        "planar": ([Image(RGB_ROWS, photometric=2, planar=True)], {}),
        "strips": ([Image(RGB_ROWS, photometric=2, rows_per_strip=1)], {}),
        "tiles": ([Image(RGB_ROWS, photometric=2, tile=(16, 16))], {}),
        "planar-tiles": ([Image(RGB_ROWS, photometric=2, tile=(16, 16), planar=True)], {}),
        "motorola": ([Image(RGB_ROWS, photometric=2)], {"big_endian": True}),
        "bigtiff": ([Image(RGB_ROWS, photometric=2, tile=(16, 16))], {"bigtiff": True}),
        "deflate": ([Image(RGB_ROWS, photometric=2, compression=8, planar=True)], {"big_endian": True}),
        "packbits": ([Image(RGB_ROWS, photometric=2, compression=32773, rows_per_strip=3)], {}),
    }
    for name, (images, layout) in variants.items():
        _, (page,) = convert_tiff(tmp_path / name, tiff_bytes(images, **layout))
        assert pixels(page) == (2, RGB_ROWS), name
        assert page_warnings(page) == []


@pytest.mark.parametrize("args", [["-c", "lzw"], ["-c", "zip"], ["-c", "packbits"], ["-c", "lzw:2"],
                                  ["-c", "zip", "-t", "-w", "16", "-l", "16"], ["-p", "separate", "-c", "lzw"]],
                         ids=lambda a: "_".join(a))
def test_libtiff_written_compressions(tmp_path, args):
    data = tiffcp(tmp_path, tiff_bytes([Image(RGB_ROWS, photometric=2)]), *args)
    _, (page,) = convert_tiff(tmp_path, data)
    assert pixels(page) == (2, RGB_ROWS)


@pytest.mark.parametrize("scheme", ["g4", "g3", "g3:2d"])
def test_fax_bilevel(tmp_path, scheme):
    """CCITT fax pages are bilevel with 0 as white: ink comes out black."""
    rows = [[1 if (x // 3 + y) % 2 else 0 for x in range(40)] for y in range(10)]
    data = tiffcp(tmp_path, tiff_bytes([Image(rows, photometric=0, bits=1)]), "-c", scheme)
    _, (page,) = convert_tiff(tmp_path, data)
    assert flat(page) == [0 if v else 255 for row in rows for v in row]


def test_jpeg_ycbcr_in_colour(tmp_path):
    """A JPEG-compressed YCbCr TIFF comes out in colour, close to its source, in stored order
    with its orientation (turned 180 degrees) left to the transform."""
    rows = [[(200, 30, 30)] * 16 + [(30, 30, 200)] * 16 for _ in range(16)]
    source = tiff_bytes([Image(rows, photometric=2, tags={274: (SHORT, [3])})])
    data = tiffcp(tmp_path, source, "-c", "jpeg", "-r", "16")
    assert struct.pack("<HHI", 262, 3, 1) + struct.pack("<H", 6) in data  # photometric YCbCr
    _, (page,) = convert_tiff(tmp_path, data)
    colour, got = pixels(page)
    assert colour == 2 and page_warnings(page) == []
    assert transform(page) == (-1, 0, 0, -1, 32, 16)
    for y in (2, 13):
        for x, want in ((3, (200, 30, 30)), (28, (30, 30, 200))):
            assert all(abs(a - b) <= 12 for a, b in zip(got[y][x], want)), (x, y, got[y][x])


def test_subsampled_ycbcr_converts_with_its_reference_levels(tmp_path):
    """Uncompressed YCbCr with 2x1 subsampling: each block is Y0 Y1 Cb Cr; neutral chroma
    gives gray, full-range Cr gives red."""
    block_rows = [[128, 200, 128, 128, 76, 76, 85, 255]]  # two blocks of 2 x 1 pixels
    tags = {530: (SHORT, [2, 1]), 532: (RATIONAL, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)])}
    image = Image([[v for v in block_rows[0]]], photometric=6, bits=8, tags=tags)
    # Written by hand: the builder's rows are raw bytes of one sample each; the directory says
    # 4 x 1 pixels of three samples.
    raw = tiff_bytes([image])
    raw = raw.replace(struct.pack("<HHII", 256, LONG, 1, 8), struct.pack("<HHII", 256, LONG, 1, 4))
    raw = raw.replace(struct.pack("<HHII", 277, SHORT, 1, 1), struct.pack("<HHII", 277, SHORT, 1, 3))
    raw = raw.replace(struct.pack("<HHI", 258, SHORT, 1) + struct.pack("<HH", 8, 0),
                      struct.pack("<HHI", 258, SHORT, 1) + struct.pack("<HH", 8, 0))
    _, (page,) = convert_tiff(tmp_path, raw)
    colour, got = pixels(page)
    assert colour == 2
    assert got[0][0] == (128, 128, 128) and got[0][1] == (200, 200, 200)
    r, g, b = got[0][2]
    assert r > 200 and g < 40 and b < 60


def test_palette_expands_through_its_colour_map(tmp_path):
    """16-bit map entries are divided by 257; 4-bit indices; a map written with 8-bit values
    (every entry below 256) is read as such."""
    red, green, blue = [0] * 16, [0] * 16, [0] * 16
    red[1], green[2], blue[3] = 65535, 32896, 65535
    red[3] = 257 * 10
    tags = {320: (SHORT, red + green + blue)}
    _, (page,) = convert_tiff(tmp_path / "a", [Image([[0, 1, 2, 3]], photometric=3, bits=4, tags=tags)])
    assert pixels(page) == (2, [[(0, 0, 0), (255, 0, 0), (0, 128, 0), (10, 0, 255)]])
    small = {320: (SHORT, [0, 200] + [0] * 254 + [0, 100] + [0] * 254 + [0, 50] + [0] * 254)}
    _, (page,) = convert_tiff(tmp_path / "b", [Image([[1, 0]], photometric=3, bits=8, tags=small)])
    assert pixels(page) == (2, [[(200, 100, 50), (0, 0, 0)]])


def test_imagemagick_palette_tiff_in_colour(tmp_path):
    import shutil
    import subprocess
    tool = shutil.which("convert")
    if tool is None:
        pytest.skip("ImageMagick is not installed")
    src = tmp_path / "p.ppm"
    src.write_bytes(b"P6 2 1 255\n" + bytes([255, 0, 0, 0, 0, 255]))
    out = tmp_path / "p.tif"
    subprocess.run([tool, str(src), "-type", "Palette", str(out)], check=True, capture_output=True)
    _, (page,) = convert_tiff(tmp_path, out.read_bytes())
    assert pixels(page) == (2, [[(255, 0, 0), (0, 0, 255)]])


def test_cmyk_inks_and_alpha(tmp_path):
    cmyk = [[(0, 0, 0, 0), (0, 0, 0, 255), (255, 0, 0, 0), (0, 128, 255, 64)]]
    report, (page,) = convert_tiff(tmp_path / "a", [Image(cmyk, photometric=5)])
    assert pixels(page) == (2, [[(255, 255, 255), (0, 0, 0), (0, 255, 255), (191, 95, 0)]])
    assert page_warnings(page) == [
        "TIFF page 1 CMYK samples were converted with a generic RGB formula; color management is not applied"]
    _, (page,) = convert_tiff(tmp_path / "b", [Image([[(0, 0, 0, 0, 77)]], photometric=5, extra_samples=[2])])
    assert pixels(page) == (6, [[(255, 255, 255, 77)]])


def test_sixteen_bit_cmyk_with_icc_carries_all_three_warnings(tmp_path):
    image = Image([[(0, 0, 0, 65535)]], photometric=5, bits=16, tags={34675: ICC})
    report, (page,) = convert_tiff(tmp_path, [image])
    assert page_warnings(page) == [
        "TIFF page 1 sample channels were reduced from 16-bit to 8-bit PNG",
        "TIFF page 1 CMYK samples were converted with a generic RGB formula; color management is not applied",
        "TIFF page 1 embeds an ICC profile that was not applied",
    ]
    assert report["warnings"] == []
    assert pixels(page) == (2, [[(0, 0, 0)]])


def test_alpha_models(tmp_path):
    """Gray and RGB with alpha keep it; premultiplied colour is divided out."""
    _, (page,) = convert_tiff(tmp_path / "a", [Image([[(10, 255), (20, 0)]], photometric=1, extra_samples=[2])])
    assert pixels(page) == (4, [[(10, 255), (20, 0)]])
    assoc = Image([[(50, 25, 0, 128), (0, 0, 0, 0)]], photometric=2, extra_samples=[1])
    _, (page,) = convert_tiff(tmp_path / "b", [assoc])
    assert pixels(page) == (6, [[(100, 50, 0, 128), (0, 0, 0, 0)]])
    unassoc = Image([[(50, 25, 0, 128)]], photometric=2, bits=16, extra_samples=[2])
    unassoc.rows = [[(50 * 257, 25 * 257, 0, 128 * 257)]]
    _, (page,) = convert_tiff(tmp_path / "c", [unassoc])
    assert pixels(page) == (6, [[(50, 25, 0, 128)]])


# --- refusals -------------------------------------------------------------------------

REFUSALS = [
    (Image([[(1, 2, 3)]], photometric=8), "TIFF color type Lab(8) is not supported"),
    (Image([[7]], photometric=1, bits=12), "TIFF color type Gray(12) is not supported"),
    (Image([[(1, 2, 3)]], photometric=1), "TIFF color type Multiband{bit_depth: 8, num_samples: 3} is not supported"),
    (Image([[(1, 2)]], photometric=1, bits=4), "TIFF color type GrayA(4) is not supported"),
    (Image([[(1, 2, 3, 4, 5)]], photometric=5, bits=16), "TIFF color type CMYKA(16) is not supported"),
]


@pytest.mark.parametrize("image, message", REFUSALS, ids=[m.split()[3] for _, m in REFUSALS])
def test_unsupported_colour_types(tmp_path, image, message):
    text = error_of(tmp_path, "x.tif", tiff_bytes([image]))
    assert text == ("unsupported input: " + message +
                    "; expected integer grayscale, RGB, CMYK, or alpha samples")


SAMPLE_TYPE_REFUSALS = [
    (Image([[1, 2]], photometric=1, bits=4, sample_format=2), "packed TIFF samples were not decoded as 8-bit values"),
    (Image([[(1, 2)]], photometric=1, bits=8, sample_format=2), "8-bit TIFF samples were not decoded into a byte buffer"),
    (Image([[0.5, 1.0]], photometric=1, bits=16, sample_format=3),
     "TIFF 16-bit floating-point samples use an unsupported decoder buffer type"),
    (Image([[(1, 2, 3)]], photometric=2, bits=16, sample_format=2),
     "TIFF 16-bit integer samples use an unsupported decoder buffer type"),
    (Image([[(1, 2, 3, 4)]], photometric=5, bits=8, sample_format=2),
     "TIFF 8-bit integer samples use an unsupported decoder buffer type"),
    (Image([[(1, 2, 3)]], photometric=2, bits=8, sample_format=2, planar=True),
     "TIFF 8-bit integer samples use an unsupported decoder buffer type"),
]


@pytest.mark.parametrize("image, message", SAMPLE_TYPE_REFUSALS, ids=range(len(SAMPLE_TYPE_REFUSALS)))
def test_signed_and_float_samples_are_refused(tmp_path, image, message):
    """Beyond one gray sample of a signed or 32/64-bit float type and 32/64-bit float colour
    (scaled from their range: test_tiff_graded.py), signed and floating-point samples keep
    their refusals, named as the samples they are."""
    assert error_of(tmp_path, "x.tif", tiff_bytes([image])) == "unsupported input: " + message


def test_unlisted_compression_is_unsupported(tmp_path):
    data = tiff_bytes([Image([[1]], photometric=1)]).replace(struct.pack("<HHIHH", 259, SHORT, 1, 1, 0),
                                                             struct.pack("<HHIHH", 259, SHORT, 1, 34925, 0))
    assert error_of(tmp_path, "x.tif", data) == "unsupported input: TIFF image data: compression LZMA (34925) is not supported"


@pytest.mark.parametrize("data, message", [
    (b"II*\0\x08\0\0\0\x01\0", "invalid input: TIFF header: "),
    (b"not a tiff at all", "invalid input: TIFF header: "),
])
def test_malformed_headers(tmp_path, data, message):
    assert error_of(tmp_path, "x.tif", data).startswith(message)


def with_size(width, height):
    data = bytearray(tiff_bytes([Image([[1]], photometric=1)]))
    first = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, first)[0]):
        at = first + 2 + 12 * i
        tag = struct.unpack_from("<H", data, at)[0]
        if tag in (256, 257):
            struct.pack_into("<HHII", data, at, tag, LONG, 1, width if tag == 256 else height)
    return bytes(data)


# The decoder library's own texts ("Cannot handle zero number of strips") once reached users.
@pytest.mark.parametrize("data, message", [
    (with_size(2**32 - 1, 2**32 - 1), "invalid input: TIFF header: image has no strips"),
    (b"II*\0\x08\0\0\0\x01\0", "invalid input: TIFF header: the file structure is damaged"),
])
def test_decoder_faults_in_our_words(tmp_path, data, message):
    assert error_of(tmp_path, "x.tif", data) == message


def test_truncated_image_data(tmp_path):
    data = tiff_bytes([Image([[v % 256 for v in range(64)]] * 64, photometric=1, compression=8)])
    broken = data[:12] + b"\xff" * 40 + data[52:]  # inside the one Deflate strip
    text = error_of(tmp_path, "x.tif", broken)
    assert text.startswith("invalid input: TIFF image data: "), text


# A directory chain that loops back once raised after writing page 1, leaving it without a
# report; the list now ends at the loop with a warning and a normal report of the pages read.
@pytest.mark.parametrize("pages, loop_to", [(1, 0), (2, 0), (2, 1)])
def test_directory_loop_ends_the_page_list_with_a_warning(tmp_path, pages, loop_to):
    data = bytearray(tiff_bytes([Image([[1]], photometric=1)] * pages))
    offsets = [struct.unpack_from("<I", data, 4)[0]]
    for _ in range(pages - 1):
        count = struct.unpack_from("<H", data, offsets[-1])[0]
        offsets.append(struct.unpack_from("<I", data, offsets[-1] + 2 + 12 * count)[0])
    last = offsets[-1]
    count = struct.unpack_from("<H", data, last)[0]
    struct.pack_into("<I", data, last + 2 + 12 * count, offsets[loop_to])  # the last names an earlier one next
    report, roots = convert_tiff(tmp_path, bytes(data))
    assert len(roots) == pages and report["page_count"] == pages
    assert report["warnings"] == [f"TIFF image directories loop back after page {pages}; the pages before the "
                                  "loop are kept"]
    assert json.loads((tmp_path / "out-x.tif" / "conversion.json").read_text())["page_count"] == pages


# --- pages, geometry and orientation ----------------------------------------------------

def test_page_fields(tmp_path):
    report, (page,) = convert_tiff(tmp_path, [Image(RGB_ROWS, photometric=2)])
    assert report["source_format"] == "tiff" and report["warnings"] == []
    assert page.find("{http://www.w3.org/2000/svg}title") is None
    assert page.find("{http://www.w3.org/2000/svg}desc").text == "TIFF image directory 1 (6x4)"
    node = image_node(page)
    assert node.get("id") == "tiff-image-1" and node.get("data-content-kind") == "tiff:image"
    assert (node.get("width"), node.get("height")) == ("6", "4")
    assert page_size(page) == (6, 4) and transform(page) == (1, 0, 0, 1, 0, 0)


def res(dpi_x, dpi_y=None, unit=2):
    tags = {282: (RATIONAL, [dpi_x]), 283: (RATIONAL, [dpi_y or dpi_x])}
    if unit is not None:
        tags[296] = (SHORT, [unit])
    return tags


@pytest.mark.parametrize("orientation, size, matrix", [
    (1, (612, 792), (0.24, 0, 0, 0.24, 0, 0)),
    (2, (612, 792), (-0.24, 0, 0, 0.24, 612, 0)),
    (3, (612, 792), (-0.24, 0, 0, -0.24, 612, 792)),
    (4, (612, 792), (0.24, 0, 0, -0.24, 0, 792)),
    (5, (792, 612), (0, 0.24, 0.24, 0, 0, 0)),
    (6, (792, 612), (0, 0.24, -0.24, 0, 792, 0)),
    (7, (792, 612), (0, -0.24, -0.24, 0, 792, 612)),
    (8, (792, 612), (0, -0.24, 0.24, 0, 0, 612)),
])
def test_letter_page_at_300_dpi_in_every_orientation(tmp_path, orientation, size, matrix):
    tags = res((300, 1)) | {274: (SHORT, [orientation])}
    data = tiff_bytes([blank(2550, 3300, tags=tags, compression=8)])
    _, (page,) = convert_tiff(tmp_path, data)
    assert page_size(page) == size
    assert transform(page) == pytest.approx(matrix)
    assert page.find("{http://www.w3.org/2000/svg}desc").text == "TIFF image directory 1 (2550x3300)"


def test_turned_pages_take_their_width_from_the_vertical_resolution(tmp_path):
    tags = res((100, 1), (50, 1)) | {274: (SHORT, [6])}
    _, (page,) = convert_tiff(tmp_path, [Image([[0] * 10] * 20, photometric=1, tags=tags)])
    # displayed width 20 px at 50 dpi, height 10 px at 100 dpi
    assert page_size(page) == (28.8, 7.2)
    assert transform(page) == pytest.approx((0, 0.72, -1.44, 0, 28.8, 0))


@pytest.mark.parametrize("tags, dpi", [
    (res((11811, 100), unit=3), (299.9994, 299.9994)),
    (res((0, 1)), (72, 72)),
    (res((300, 0)), (72, 72)),
    (res((200000, 1)), (72, 72)),
    (res((300, 1), unit=1), (72, 72)),
    (res((300, 1), unit=None), (300, 300)),
    (res((150, 1), (300, 1)), (150, 300)),
    ({274: (SHORT, [9])}, (72, 72)),
])
def test_resolution(tmp_path, tags, dpi):
    _, (page,) = convert_tiff(tmp_path, [Image([[0] * 100] * 100, photometric=1, tags=tags)])
    assert page_size(page) == pytest.approx((100 * 72 / dpi[0], 100 * 72 / dpi[1]), rel=1e-6)


def test_physically_too_wide_page(tmp_path):
    data = tiff_bytes([blank(20000, 1, tags=res((1, 1)))])
    assert error_of(tmp_path, "x.tif", data) == (
        "safety limit exceeded: TIFF page 1 physical dimensions exceed the supported range")


# --- directories and budgets ------------------------------------------------------------

def three_pages():
    return [Image([[0, 255]], photometric=1), Image(RGB_ROWS, photometric=2), Image([[1] * 9], photometric=1, bits=1)]


def test_every_directory_is_a_page(tmp_path):
    report, pages = convert_tiff(tmp_path, three_pages())
    assert [p.find("{http://www.w3.org/2000/svg}desc").text for p in pages] == [
        "TIFF image directory 1 (2x1)", "TIFF image directory 2 (6x4)", "TIFF image directory 3 (9x1)"]
    assert [image_node(p).get("id") for p in pages] == ["tiff-image-1", "tiff-image-2", "tiff-image-3"]
    assert pixels(pages[1]) == (2, RGB_ROWS)
    assert report["page_count"] == 3


def test_page_budget(tmp_path):
    data = tiff_bytes(three_pages())
    report, pages = convert_tiff(tmp_path / "ok", data, max_pages=3)
    assert len(pages) == 3
    assert error_of(tmp_path, "x.tif", data, max_pages=2) == (
        "safety limit exceeded: TIFF contains more than 2 image directories")
    assert error_of(tmp_path, "y.tif", data, max_pages=0) == (
        "safety limit exceeded: TIFF contains more than 0 image directories")


def blank(width, height, bits=1, **kw):
    """A white one-strip gray image of any size, without building its rows one by one."""
    image = Image([[0]], photometric=1, bits=bits, **kw)
    image.width, image.height, image.rows_per_strip = width, height, height
    image.chunks = lambda order: [bytes((width * bits + 7) // 8 * height)]
    return image


def header_only(width, height, bits=8, samples=1, photometric=1, planar=False, directories=1, strips=1):
    """Directories that declare an image but hold no sample data."""
    images = []
    for _ in range(directories):
        image = Image([[0]], photometric=photometric, bits=bits, planar=planar)
        image.width, image.height, image.samples = width, height, samples
        image.rows_per_strip = height
        image.chunks = lambda order, n=strips * (samples if planar else 1): [b""] * n
        images.append(image)
    return tiff_bytes(images)


@pytest.mark.parametrize("data, message", [
    (header_only(100001, 2), "safety limit exceeded: TIFF page 1 is 100001x2; maximum is 20000000 pixels"),
    (header_only(4000, 5000, bits=16, samples=4, photometric=2),
     "safety limit exceeded: TIFF image data: decoder limits exceeded"),
    (header_only(4000, 5000, bits=16, samples=3, photometric=2, planar=True),
     "safety limit exceeded: TIFF page 1 needs 120000000 decoded bytes for all sample planes, exceeding the "
     "configured decoder limit"),
    (header_only(300000, 1, strips=300000), "safety limit exceeded: TIFF header: decoder limits exceeded"),
], ids=["pixels", "buffer", "planes", "tag-value"])
def test_decoder_budgets_before_decoding(tmp_path, data, message):
    assert error_of(tmp_path, "x.tif", data) == message


def test_private_blobs_are_not_held_to_the_tag_value_limit(tmp_path):
    """An ICC profile and a private tag above 1048576 bytes are carried, not refused; the
    same size in a structural tag is."""
    big = (UNDEFINED, b"\0" * 1100000)
    report, (page,) = convert_tiff(tmp_path / "a", [Image([[1, 2]], tags={34675: big, 50000: big})])
    assert page_warnings(page) == ["TIFF page 1 embeds an ICC profile that was not applied"]
    text = error_of(tmp_path, "x.tif", tiff_bytes([Image([[1, 2]], tags={700: big})]))
    assert text == "safety limit exceeded: TIFF header: decoder limits exceeded"


@pytest.mark.lq_slow
def test_total_pixel_budget(tmp_path):
    """Five directories of 20000000 pixels fill the budget; the sixth is refused before it is
    decoded, after the five pages."""
    data = tiff_bytes([blank(5000, 4000, compression=8) for _ in range(6)])
    assert error_of(tmp_path, "x.tif", data) == "safety limit exceeded: TIFF pages exceed the 100000000-pixel total limit"
    assert len(list((tmp_path / "out-x.tif").glob("page-*.svg"))) == 5


def banded(width, height, samples, photometric, rows_per_strip=16, colormap=None):
    """A directory over the pixel budget, written strip by strip without Python pixel lists:
    rows 0 to height // 2 hold samples of 200 (index 1 of a palette), the rest 50 (index 2),
    and the first 100 columns 0."""
    def row(value):
        return bytes(samples * 100) + bytes([value]) * (samples * (width - 100))
    top, bottom = row(1 if colormap else 200), row(2 if colormap else 50)
    image = Image([[0]], photometric=photometric)
    image.width, image.height, image.samples, image.rows_per_strip = width, height, samples, rows_per_strip
    if colormap:
        image.tags[320] = (SHORT, colormap)
    image.chunks = lambda order: [b"".join(top if y <= height // 2 else bottom
                                           for y in range(sy, min(sy + rows_per_strip, height)))
                                  for sy in range(0, height, rows_per_strip)]
    return tiff_bytes([image])


PALETTE = [0] * 256 * 3
PALETTE[1], PALETTE[256 + 1], PALETTE[512 + 1] = 200 * 257, 200 * 257, 200 * 257
PALETTE[2], PALETTE[256 + 2], PALETTE[512 + 2] = 50 * 257, 50 * 257, 50 * 257


@pytest.mark.lq_slow
@pytest.mark.parametrize("samples, photometric, colormap, retile", [
    (1, 1, None, None),
    (3, 2, None, None),
    (3, 2, None, ["-c", "lzw", "-t", "-w", "256", "-l", "256"]),  # tiles, compressed
    (3, 2, None, ["-c", "zip", "-r", "1"]),  # a strip per row
    (1, 3, PALETTE, None),
])
def test_directories_over_the_pixel_budget_are_decoded_reduced(tmp_path, samples, photometric, colormap, retile):
    """5000 x 4001 pixels (over 20000000): decoded band by band, each output pixel the average
    of a 2 x 2 block, drawn at the full size in points, with a warning naming both sizes."""
    data = banded(5000, 4001, samples, photometric, colormap=colormap)
    if retile:
        data = tiffcp(tmp_path, data, *retile)
    report, (page,) = convert_tiff(tmp_path, data)
    assert (page.get("width"), page.get("height")) == ("5000pt", "4001pt")
    node = image_node(page)
    assert (node.get("width"), node.get("height")) == ("5000", "4001")
    assert page_warnings(page) == ["TIFF page 1 image of 5000 x 4001 pixels was decoded at 2500 x 2001 to fit "
                                   "the 20000000-pixel budget"]
    width, height, _, rows = png_pixels(page)
    assert (width, height) == (2500, 2001)
    channels = len(rows[0]) // width
    assert rows[0][:channels] == bytes(channels) and rows[0][-channels:] == bytes([200] * channels)
    assert rows[1000][-channels:] == bytes([125] * channels)  # rows 2000 and 2001 meet in one block
    assert rows[-1][-channels:] == bytes([50] * channels)
    assert rows[-1][49 * channels:51 * channels] == bytes(channels) + bytes([50] * channels)


def test_images_that_cannot_be_read_in_bands_stay_refused(tmp_path):
    """Signed or floating-point samples are graded over the whole directory, and planar images
    are not read in bands: past the pixel budget they keep the refusal."""
    data = header_only(5000, 4001, bits=8, samples=3, photometric=2, planar=True, strips=1)
    assert error_of(tmp_path, "x.tif", data) == "safety limit exceeded: TIFF page 1 is 5000x4001; maximum is 20000000 pixels"
