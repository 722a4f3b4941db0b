"""Raster images traced end to end (the `trace_raster` option): each decoder path reduces its
image to luminance, the dark pixels (below 128) come back as rectangles on a page of one point
per pixel, and the decoder notices and refusals reach the report."""

import shutil
import struct
import subprocess

import pytest

import raster_image_builder as rb
from raster.raster_case_helpers import convert, dark_set, path_data, rects

from lanternquill import _native

BLACK, WHITE, RED, GRAY = (0, 0, 0), (255, 255, 255), (255, 0, 0), (128, 128, 128)
# A 3 x 2 test card: dark at (0, 0), (2, 0) (red: luma 76) and (1, 1).
CARD = [[BLACK, WHITE, RED], [GRAY, BLACK, WHITE]]
CARD_DARK = {(0, 0), (2, 0), (1, 1)}


def card_files():
    pal = [BLACK, WHITE, RED, GRAY]
    index = {c: i for i, c in enumerate(pal)}
    indices = [[index[c] for c in row] for row in CARD]
    return {
        "rgb.png": rb.png(CARD, color_type=2),
        "rgba.png": rb.png([[c + (255,) for c in row] for row in CARD], color_type=6),
        "palette.png": rb.png(indices, color_type=3, palette=pal),
        "deep.png": rb.png([[tuple(v * 257 for v in c) for c in row] for row in CARD], color_type=2, bit_depth=16),
        "card.gif": rb.gif((3, 2), pal, [{"rows": indices}]),
        "card.bmp": rb.bmp(CARD),
        "topdown.bmp": rb.bmp(CARD, top_down=True),
        "plain32.bmp": rb.bmp(CARD, bpp=32),
        "card.ppm": b"P3 3 2 255 0 0 0 255 255 255 255 0 0 128 128 128 0 0 0 255 255 255",
        "card.pam": b"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + bytes(v for row in CARD for c in row for v in c),
    }


@pytest.mark.parametrize("name", sorted(card_files()))
def test_every_path_traces_the_same_card(tmp_path, name):
    report, svg = convert(tmp_path, name, card_files()[name])
    assert report["source_format"] == "raster"
    assert 'data-source-format="vectorized"' in svg and 'width="3pt" height="2pt"' in svg
    assert dark_set(svg) == CARD_DARK
    assert report["warnings"] == []


def test_signature_wins_over_a_later_extension(tmp_path):
    """A PNG named .gif is read as PNG."""
    _, svg = convert(tmp_path, "x.gif", rb.png(CARD))
    assert dark_set(svg) == CARD_DARK


@pytest.mark.parametrize("alpha, dark", [(127, set()), (128, {(0, 0)})])
def test_png_alpha_threshold(tmp_path, alpha, dark):
    _, svg = convert(tmp_path, "a.png", rb.png([[(0, 0, 0, alpha)]], color_type=6))
    assert dark_set(svg) == dark


def test_gif_partial_animated_frame(tmp_path):
    """A first frame over the left half of a 4 x 2 screen, then a second frame: the right half
    is white and both notices come in order, on the page and in the report."""
    pal = [BLACK, WHITE]
    data = rb.gif((4, 2), pal, [{"rows": [[0, 0], [0, 1]]}, {"rows": [[0]], "left": 3}])
    report, svg = convert(tmp_path, "anim.gif", data)
    expected = ["animated GIF was reduced to its first frame",
                "partial first GIF frame was composited over a transparent canvas"]
    assert report["warnings"] == expected
    assert report["pages"][0]["warnings"] == expected
    assert dark_set(svg) == {(0, 0), (1, 0), (0, 1)}


def test_gif_transparency_is_white(tmp_path):
    data = rb.gif((2, 1), [BLACK, WHITE], [{"rows": [[0, 0]], "transparent": 0}])
    report, svg = convert(tmp_path, "t.gif", data)
    assert path_data(svg) == "" and report["warnings"] == []


def test_bmp_fourth_byte_is_alpha_only_when_used(tmp_path):
    """A plain 32-bit bitmap (fourth bytes 0) is drawn opaque; once a pixel sets the byte, it
    is alpha."""
    _, svg = convert(tmp_path, "p.bmp", rb.bmp([[BLACK, BLACK]], bpp=32))
    assert dark_set(svg) == {(0, 0), (1, 0)}
    _, svg = convert(tmp_path, "a.bmp", rb.bmp([[(0, 0, 0, 0), (0, 0, 0, 255)]], bpp=32))
    assert dark_set(svg) == {(1, 0)}


def test_bitfield_bmp_reads(tmp_path):
    masks = b"".join(v.to_bytes(4, "little") for v in (0x00FF0000, 0x0000FF00, 0x000000FF))
    data = rb.bmp([[BLACK, WHITE]], bpp=32, compression=3, masks=masks)
    _, svg = convert(tmp_path, "f.bmp", data)
    assert dark_set(svg) == {(0, 0)}


def test_rectangles_grow_only_over_equal_runs(tmp_path):
    """A 4 x 3 shape: two equal rows stack into one rectangle, a longer third row opens another."""
    rows = [[0, 0, 255, 255], [0, 0, 255, 255], [0, 0, 0, 255]]
    _, svg = convert(tmp_path, "s.pgm", rb.pgm(rows))
    assert rects(svg) == [(0, 0, 2, 2), (0, 2, 3, 1)]
    assert path_data(svg) == "M 0,0 h 2 v 2 h -2 Z M 0,2 h 3 v 1 h -3 Z "


@pytest.mark.parametrize("name, data, kind, message", [
    ("x.png", b"\xff\xd8\xff\xe0" + b"\0" * 20, ValueError, "invalid input: PNG error: "),
    ("x.gif", b"GIF89a\0\0\0\0\0\0\0", ValueError, "invalid input: raster image dimensions must be greater than zero"),
    ("x.gif", rb.gif((2, 1), [BLACK], []), ValueError, "invalid input: GIF contains no image frames"),
    ("x.gif", rb.gif((2, 1), [BLACK], [{"rows": [[0, 0]], "left": 1}]), ValueError,
     "invalid input: GIF frame extends beyond its logical screen"),
    ("x.bmp", rb.bmp([[BLACK]], compression=1), ValueError, "unsupported input: compressed BMP not supported"),
    # A bit count of 0 once reached the palette ramp's division by 2^bpp - 1 (SIGFPE).
    ("bpp0.bmp", b"BM" + struct.pack("<IHHI", 58, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 0, 0, 4,
                                                                         2835, 2835, 0, 0) + b"\0" * 4,
     ValueError, "unsupported input: unsupported BMP bpp: 0"),
    ("bpp3.bmp", b"BM" + struct.pack("<IHHI", 58, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 3, 0, 4,
                                                                         2835, 2835, 0, 0) + b"\0" * 4,
     ValueError, "unsupported input: unsupported BMP bpp: 3"),
    ("x.pgm", b"P2 2 1 3 1 9", ValueError, "invalid input: Netpbm sample exceeds maxval"),
    ("x.ppm", b"P6 1 1 255\n\xff\x00", ValueError, "invalid input: Netpbm PPM payload is truncated"),
    # Over the pixel budget a picture is decoded reduced; the side limit still refuses.
    ("x.pgm", b"P5 100001 2 255\n", ValueError,
     "safety limit exceeded: raster image dimensions exceed 100000 pixels per side"),
    ("x.pgm", b"P5 5000 4001 255\n", ValueError, "invalid input: Netpbm PGM payload is truncated"),
])
def test_refusals(tmp_path, name, data, kind, message):
    with pytest.raises(kind) as caught:
        convert(tmp_path, name, data)
    assert str(caught.value).startswith(message)
    assert not (tmp_path / ("out-" + name) / "page-0001.svg").exists()


def test_input_cap(tmp_path):
    with pytest.raises(ValueError, match=r"^safety limit exceeded: .*10"):
        convert(tmp_path, "big.pgm", rb.pgm([[0] * 20]), max_input_bytes=10)


def test_span_limit_and_page_limit(tmp_path):
    """A 1000 x 1001 checkerboard needs 500500 one-pixel rectangles: over the limit."""
    rows = [[0 if (x + y) % 2 == 0 else 255 for x in range(1000)] for y in range(1001)]
    with pytest.raises(ValueError, match="raster vectorization exceeds 500000 path spans"):
        convert(tmp_path, "board.pgm", rb.pgm(rows))


def _tool(name):
    path = shutil.which(name)
    if path is None:
        pytest.skip(f"{name} is not installed")
    return path


def test_jpeg_gray_and_rgb(tmp_path):
    cjpeg = _tool("cjpeg")
    for name, data in [("g.pgm", rb.pgm([[0] * 8 + [255] * 8] * 16)),
                       ("c.ppm", b"P6 16 16 255\n" + bytes([0, 0, 0] * 8 + [255, 255, 255] * 8) * 16)]:
        (tmp_path / name).write_bytes(data)
        jpeg = subprocess.run([cjpeg, "-quality", "100", str(tmp_path / name)], capture_output=True, check=True).stdout
        report, svg = convert(tmp_path, name + ".jpg", jpeg)
        assert rects(svg) == [(0, 0, 8, 16)] and report["warnings"] == []


def test_jpeg_cmyk_notice(tmp_path):
    magick = _tool("convert-im6.q16")
    src = tmp_path / "k.ppm"
    src.write_bytes(b"P6 16 16 255\n" + bytes([0, 0, 0] * 8 + [255, 255, 255] * 8) * 16)
    subprocess.run([magick, str(src), "-colorspace", "CMYK", "-quality", "100", str(tmp_path / "k.jpg")], check=True)
    report, svg = convert(tmp_path, "k2.jpg", (tmp_path / "k.jpg").read_bytes())
    assert report["warnings"] == ["CMYK JPEG pixels were approximated in RGB; embedded color profiles are not applied"]
    assert {x for x, _ in dark_set(svg)} == set(range(8))


def test_webp_still(tmp_path):
    magick = _tool("convert-im6.q16")
    src = tmp_path / "w.ppm"
    src.write_bytes(b"P6 16 16 255\n" + bytes([0, 0, 0] * 8 + [255, 255, 255] * 8) * 16)
    subprocess.run([magick, str(src), "-define", "webp:lossless=true", str(tmp_path / "w.webp")], check=True)
    report, svg = convert(tmp_path, "w2.webp", (tmp_path / "w.webp").read_bytes())
    assert rects(svg) == [(0, 0, 8, 16)] and report["warnings"] == []
