"""Raster images drawn as pictures (the default): one image node of one point per pixel holding
the decoded image as a PNG, in its colour, grey tones and alpha, whatever the input format; a
PNG or JPEG file that a browser shows as decoded, and that is smaller than its samples, is
embedded as it is."""

import base64
import io
import shutil
import struct
import subprocess
import zlib

import pytest

import jpeg_fixtures
import raster_image_builder as rb
from imaging.imaging_case_helpers import convert, image_node, png_pixels

RED, WHITE, BLUE = (220, 30, 30), (255, 255, 255), (0, 0, 255)
# 2 x 2: red, white / blue, grey.
CARD = [[RED, WHITE], [BLUE, (150, 150, 150)]]
CARD_RGB = [bytes(v for c in row for v in c) for row in CARD]


def card_files():
    pal = [RED, WHITE, BLUE, (150, 150, 150)]
    indices = [[0, 1], [2, 3]]
    return {
        "rgb.png": rb.png(CARD, color_type=2),
        "palette.png": rb.png(indices, color_type=3, palette=pal),
        "deep.png": rb.png([[tuple(v * 257 for v in c) for c in row] for row in CARD], color_type=2, bit_depth=16),
        "card.gif": rb.gif((2, 2), pal, [{"rows": indices}]),
        "card.bmp": rb.bmp(CARD),
        "plain32.bmp": rb.bmp(CARD, bpp=32),
        "card.ppm": b"P3 2 2 255 220 30 30 255 255 255 0 0 255 150 150 150",
        "card.pam": b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + b"".join(CARD_RGB),
    }


@pytest.mark.parametrize("name", sorted(card_files()))
def test_every_decoder_draws_the_colours(tmp_path, name):
    report, roots = convert(tmp_path, name, card_files()[name])
    assert report["source_format"] == "raster" and report["warnings"] == []
    root = roots[0]
    assert root.get("width") == "2pt" and root.get("height") == "2pt"
    node = image_node(root)
    assert (node.get("width"), node.get("height")) == ("2", "2")
    assert png_pixels(root) == (2, 2, 2, CARD_RGB)


@pytest.mark.parametrize("colour, png_type, row", [
    ((220, 30, 30), 2, bytes([220, 30, 30] * 64)),
    # An RGB file of grey pixels is smaller than its samples and embedded as it is.
    ((150, 150, 150), 2, bytes([150, 150, 150] * 64)),
])
def test_solid_squares_are_their_colour(tmp_path, colour, png_type, row):
    """The recipe's red and mid-grey squares: once solid black and an empty page."""
    report, roots = convert(tmp_path, "sq.png", rb.png([[colour] * 64] * 64))
    assert png_pixels(roots[0]) == (64, 64, png_type, [row] * 64)
    assert "vectorized_path" not in (tmp_path / "out-sq.png" / "page-0001.svg").read_text()


def test_transparency_stays_transparent(tmp_path):
    """PNG alpha is kept as it is; a GIF's transparent index and the canvas a partial frame
    leaves out are transparent, not white."""
    _, roots = convert(tmp_path, "a.png", rb.png([[(10, 20, 30, 0), (10, 20, 30, 128)]], color_type=6))
    assert png_pixels(roots[0]) == (2, 1, 6, [bytes([10, 20, 30, 0, 10, 20, 30, 128])])
    data = rb.gif((3, 1), [RED, WHITE], [{"rows": [[0, 1]], "transparent": 1}])
    report, roots = convert(tmp_path, "t.gif", data)
    assert png_pixels(roots[0]) == (3, 1, 6, [bytes([220, 30, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0])])
    assert report["warnings"] == ["partial first GIF frame was composited over a transparent canvas"]


def test_gray_jpeg_keeps_its_tones(tmp_path):
    cjpeg = shutil.which("cjpeg")
    if cjpeg is None:
        pytest.skip("cjpeg is not installed")
    src = tmp_path / "ramp.pgm"
    src.write_bytes(rb.pgm([[0, 64, 128, 192, 255, 255, 255, 255]] * 8))
    jpeg = subprocess.run([cjpeg, "-quality", "100", str(src)], capture_output=True, check=True).stdout
    _, roots = convert(tmp_path, "ramp.jpg", jpeg)
    width, height, colour, rows = png_pixels(roots[0])
    assert (width, height, colour) == (8, 8, 0)
    assert all(abs(a - b) <= 2 for a, b in zip(rows[0][:5], [0, 64, 128, 192, 255]))


def _ramp_png(*chunks):
    """64 x 64 colour ramp, with `chunks` (type, data) placed after its header."""
    data = rb.png([[(4 * x, 4 * y, 128) for x in range(64)] for y in range(64)])
    header_end = 8 + 12 + 13
    return data[:header_end] + b"".join(rb._chunk(t, d) for t, d in chunks) + data[header_end:]


def _photo_jpeg(**save):
    pil = pytest.importorskip("PIL.Image")
    image = pil.new("RGB", (64, 64))
    image.putdata([(4 * x, 4 * y, 128) for y in range(64) for x in range(64)])
    if save.pop("mode", None) == "CMYK":
        image = image.convert("CMYK")
    out = io.BytesIO()
    exif = save.pop("orientation", None)
    if exif is not None:
        tags = pil.Exif()
        tags[0x0112] = exif
        save["exif"] = tags.tobytes()
    image.save(out, "JPEG", quality=90, **save)
    return out.getvalue()


OWN_BYTES_CASES = [
    # name, input, whether the page holds the file's own bytes
    ("plain.png", lambda: _ramp_png(), True),
    ("srgb-gamma.png", lambda: _ramp_png((b"gAMA", struct.pack(">I", 45455))), True),
    ("linear-gamma.png", lambda: _ramp_png((b"gAMA", struct.pack(">I", 100000))), False),
    ("profiled.png", lambda: _ramp_png((b"iCCP", b"icc\0\0" + zlib.compress(b"profile"))), False),
    ("animated.png", lambda: _ramp_png((b"acTL", struct.pack(">II", 2, 0))), False),
    ("photo.jpg", lambda: _photo_jpeg(), True),
    ("progressive.jpg", lambda: _photo_jpeg(progressive=True), True),
    # The Exif segment is left out of the copy; the page applies the orientation.
    ("upright.jpg", lambda: _photo_jpeg(orientation=1), True),
    ("turned.jpg", lambda: _photo_jpeg(orientation=6), True),
    ("cmyk.jpg", lambda: _photo_jpeg(mode="CMYK"), False),
]


@pytest.mark.parametrize("name, build, own", OWN_BYTES_CASES, ids=[c[0] for c in OWN_BYTES_CASES])
def test_file_shown_as_decoded_is_embedded_as_it_is(tmp_path, name, build, own):
    """A PNG or JPEG is embedded as its own compressed picture (a JPEG without its metadata)
    unless a browser would show it otherwise than decoded (an animation, a colour profile or
    gamma, CMYK inks); then its decoded pixels are, a JPEG's as a JPEG again."""
    data = build()
    _, roots = convert(tmp_path, name, data)
    href = image_node(roots[0]).get("href")
    mime = "jpeg" if name.endswith(".jpg") else "png"
    kept = jpeg_fixtures.without_metadata(data) if mime == "jpeg" else data
    if own:
        assert href == f"data:image/{mime};base64," + base64.b64encode(kept).decode()
    elif mime == "png":
        assert png_pixels(roots[0])[:2] == (64, 64)
    else:
        again = base64.b64decode(href.split(",", 1)[1])
        assert again != kept and jpeg_fixtures.frame_size(again)[:2] == (64, 64)


def test_trace_option_keeps_the_stencil(tmp_path):
    report, roots = convert(tmp_path, "sq.png", rb.png([[RED] * 4] * 2), trace_raster=True)
    svg = (tmp_path / "out-sq.png" / "page-0001.svg").read_text()
    assert 'd="M 0,0 h 4 v 2 h -4 Z "' in svg and image_node(roots[0]) is None


def test_photo_over_the_pixel_budget_is_kept_or_decoded_reduced(tmp_path):
    """A 6000 x 4000 JPEG (24 megapixels, over the decoding budget) that a page may hold as it
    is keeps its full resolution, none of its pixels decoded; one that must be encoded again
    (here cut short) is decoded at half size and drawn at its full size."""
    pil = pytest.importorskip("PIL.Image")
    source = tmp_path / "big-src.jpg"
    pil.new("RGB", (6000, 4000), (40, 120, 200)).save(source)
    data = source.read_bytes()
    report, [root] = convert(tmp_path, "big.jpg", data)
    assert report["warnings"] == []
    assert image_node(root).get("href") == "data:image/jpeg;base64," + base64.b64encode(data).decode()
    cut = data[:len(data) - 200]
    report, [root] = convert(tmp_path, "cut.jpg", cut)
    assert report["warnings"] == ["JPEG image of 6000 x 4000 pixels was decoded at 3000 x 2000 to fit the "
                                  "20000000-pixel budget",
                                  "JPEG picture does not decode in full (Premature end of JPEG file); what decoded "
                                  "is drawn"]
    assert (root.get("width"), root.get("height")) == ("6000pt", "4000pt")
    node = image_node(root)
    assert (node.get("width"), node.get("height")) == ("6000", "4000")
    again = pil.open(io.BytesIO(base64.b64decode(node.get("href").split(",", 1)[1])))
    assert (again.format, again.size) == ("JPEG", (3000, 2000))
    assert all(abs(a - b) <= 3 for a, b in zip(again.getpixel((1500, 100)), (40, 120, 200)))


def test_animated_gif_picture_names_its_first_frame(tmp_path):
    """The picture (not a trace) of an animated GIF is its first frame, and the notice says so
    without speaking of vectorization."""
    data = rb.gif((2, 1), [RED, WHITE], [{"rows": [[0, 1]]}, {"rows": [[1, 0]]}])
    report, roots = convert(tmp_path, "anim.gif", data)
    assert png_pixels(roots[0])[3] == [bytes([220, 30, 30, 255, 255, 255])]
    assert report["warnings"] == ["animated GIF was reduced to its first frame"]


@pytest.mark.parametrize("name, fmt", [("big.png", "PNG"), ("big.webp", "WebP")])
def test_non_jpeg_picture_over_the_pixel_budget_is_decoded_reduced(tmp_path, name, fmt):
    """A 6000 x 4000 PNG or WebP (once refused) is reduced to 3000 x 2000 (PNG by averaging each
    2 x 2 block as its rows arrive, WebP by the decoder's scaling) and drawn at its full size."""
    pil = pytest.importorskip("PIL.Image")
    source = tmp_path / ("src-" + name)
    picture = pil.new("RGB", (6000, 4000), (40, 120, 200))
    picture.paste((220, 30, 30), (0, 0, 3001, 4000))  # column 3000 splits a 2 x 2 block
    picture.save(source, **({"lossless": True} if fmt == "WebP" else {}))
    report, roots = convert(tmp_path, name, source.read_bytes())
    assert report["warnings"] == ["%s image of 6000 x 4000 pixels was decoded at 3000 x 2000 to fit the "
                                  "20000000-pixel budget" % fmt]
    root = roots[0]
    assert (root.get("width"), root.get("height")) == ("6000pt", "4000pt")
    width, height, colour, rows = png_pixels(root)
    assert (width, height, colour) == (3000, 2000, 2)
    row = rows[1000]
    assert all(abs(a - b) <= 2 for a, b in zip(row[0:3], (220, 30, 30)))
    assert all(abs(a - b) <= 2 for a, b in zip(row[3 * 2999:3 * 3000], (40, 120, 200)))
    if fmt == "PNG":  # the block over columns 3000 and 3001 holds one red and one blue column
        assert list(row[3 * 1500:3 * 1501]) == [130, 75, 115]


def _split_rows(width, height, left):
    """Row bits of a two-colour picture whose first `left` columns are index 1, the rest 0."""
    bits = "1" * left + "0" * (width - left)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def _big_bmp():
    """A 6000 x 4000 1-bit BMP: the first 3001 columns red, the rest blue."""
    row = _split_rows(6000, 4000, 3001)
    row += b"\0" * (-len(row) % 4)
    palette = bytes([200, 120, 40, 0, 30, 30, 220, 0])  # BGRA: index 0 blue, 1 red
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, 6000, 4000, 1, 1, 0, len(row) * 4000, 2835, 2835, 2, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(row) * 4000, 0, 0, offset) + info + palette + row * 4000


def _big_pbm():
    """A 6000 x 4000 binary PBM: the first 3001 columns black, the rest white."""
    return b"P4\n6000 4000\n" + _split_rows(6000, 4000, 3001) * 4000


def _big_gif(interlace):
    pil = pytest.importorskip("PIL.Image")
    picture = pil.new("P", (6000, 4000), 0)
    picture.putpalette([40, 120, 200, 220, 30, 30] + [0] * 762)
    picture.paste(1, (0, 0, 3001, 4000))
    out = io.BytesIO()
    picture.save(out, "GIF", interlace=interlace)
    return out.getvalue()


def _adam7_grey_png(width, height, left):
    """An interlaced 8-bit grey PNG: the first `left` columns black, the rest white."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = []
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        rows = len(range(y0, height, dy))
        if not columns or not rows:
            continue
        raw.append((b"\0" + bytes(0 if x < left else 255 for x in columns)) * rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 1)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(raw), 1)) +
            chunk(b"IEND", b""))


@pytest.mark.parametrize("name, fmt, colour, left, right", [
    ("big.bmp", "BMP", 2, (220, 30, 30), (40, 120, 200)),
    ("big.pbm", "Netpbm", 0, (0,), (255,)),
    ("big.gif", "GIF", 2, (220, 30, 30), (40, 120, 200)),
    ("interlaced.gif", "GIF", 2, (220, 30, 30), (40, 120, 200)),
    ("interlaced.png", "PNG", 0, (0,), (255,)),
])
def test_more_pictures_over_the_pixel_budget_are_decoded_reduced(tmp_path, name, fmt, colour, left, right):
    """BMP, Netpbm, GIF (plain and interlaced) and interlaced PNG pictures of 6000 x 4000 (once
    refused) are averaged row by row to 3000 x 2000 and drawn at their full size: the block
    over columns 3000 and 3001 holds one column of each colour."""
    data = {"big.bmp": _big_bmp, "big.pbm": _big_pbm, "big.gif": lambda: _big_gif(False),
            "interlaced.gif": lambda: _big_gif(True),
            "interlaced.png": lambda: _adam7_grey_png(6000, 4000, 3001)}[name]()
    report, roots = convert(tmp_path, name, data)
    assert report["warnings"] == ["%s image of 6000 x 4000 pixels was decoded at 3000 x 2000 to fit the "
                                  "20000000-pixel budget" % fmt]
    root = roots[0]
    assert (root.get("width"), root.get("height")) == ("6000pt", "4000pt")
    width, height, png_colour, rows = png_pixels(root)
    assert (width, height, png_colour) == (3000, 2000, colour)
    n = len(left)
    for y in (0, 1000, 1999):
        row = rows[y]
        assert tuple(row[0:n]) == left and tuple(row[n * 2999:n * 3000]) == right
        assert tuple(row[n * 1500:n * 1501]) == tuple((a + b + 1) // 2 for a, b in zip(left, right))


def gamma(value):
    return (b"gAMA", struct.pack(">I", value))


@pytest.mark.parametrize("chunks, grey, rgb", [
    ([gamma(100000)], 188, (188, 255, 0)),  # linear samples, written with the sRGB curve
    ([gamma(45455)], 128, (128, 255, 0)),  # 1/2.2 changes nothing
    ([gamma(45454)], 128, (128, 255, 0)),
    ([], 128, (128, 255, 0)),
    ([(b"sRGB", b"\0"), gamma(100000)], 128, (128, 255, 0)),  # sRGB takes precedence over gAMA
    ([gamma(0)], 128, (128, 255, 0)),
])
def test_png_stored_gamma_is_applied(tmp_path, chunks, grey, rgb):
    _, [root] = convert(tmp_path / "g", "g.png", rb.png([[128] * 8] * 8, color_type=0, before_idat=chunks))
    assert png_pixels(root)[3] == [bytes([grey] * 8)] * 8
    # Alpha is no colour: it stays as stored.
    _, [root] = convert(tmp_path / "c", "c.png",
                        rb.png([[(128, 255, 0, 128)] * 2] * 2, color_type=6, before_idat=chunks))
    assert png_pixels(root)[3] == [bytes(list(rgb) + [128]) * 2] * 2


VIEWER_URI_LIMIT = 10485760


def _noise(pil, np, size, fmt, **save):
    width, height = size
    samples = np.random.default_rng(1).integers(0, 256, (height, width, 3), dtype="uint8")
    out = io.BytesIO()
    pil.fromarray(samples).save(out, fmt, **save)
    return out.getvalue()


def _reduced_notice(warnings, width, height, shown_width):
    [warning] = [w for w in warnings if "viewers open" in w]
    assert warning.startswith(f"raster picture of {width} x {height} pixels would need a data URI of ")
    assert warning.endswith(f"bytes, over the {VIEWER_URI_LIMIT} bytes viewers open; it was reduced to "
                            f"{shown_width} x {height * shown_width // width} pixels")


@pytest.mark.lq_slow
def test_picture_past_what_viewers_open_is_reduced_to_fit(tmp_path):
    """A page whose picture's data URI would pass 10 MB is refused by common SVG renderers: a
    lossless picture (here 18.6 MB as a PNG data URI) is reduced until its URI fits, drawn at
    its full size, with a warning naming both sizes."""
    pil = pytest.importorskip("PIL.Image")
    np = pytest.importorskip("numpy")
    report, [root] = convert(tmp_path, "noise.png", _noise(pil, np, (3000, 2000), "PNG"))
    assert (root.get("width"), root.get("height")) == ("3000pt", "2000pt")
    node = image_node(root)
    assert (node.get("width"), node.get("height")) == ("3000", "2000")
    assert len(node.get("href")) <= VIEWER_URI_LIMIT
    _reduced_notice(report["warnings"], 3000, 2000, png_pixels(root)[0])


@pytest.mark.lq_slow
@pytest.mark.parametrize("side, reduced", [
    (2400, False),  # 11 MB at quality 100: too large to embed as it is, 5.3 MB at quality 90
    (4000, True),  # 15 MB at quality 90 still: reduced as well
])
def test_jpeg_past_what_viewers_open_is_encoded_again_as_jpeg(tmp_path, side, reduced):
    """A JPEG too large to embed as it is is encoded again as a JPEG of quality 90, at its
    full resolution when that fits what viewers open, reduced until it does otherwise."""
    pil = pytest.importorskip("PIL.Image")
    np = pytest.importorskip("numpy")
    report, [root] = convert(tmp_path, "noise.jpg", _noise(pil, np, (side, side), "JPEG", quality=100))
    node = image_node(root)
    assert (node.get("width"), node.get("height")) == (str(side), str(side))
    href = node.get("href")
    assert href.startswith("data:image/jpeg;base64,") and len(href) <= VIEWER_URI_LIMIT
    shown = pil.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1]))).size[0]
    if reduced:
        _reduced_notice(report["warnings"], side, side, shown)
    else:
        assert shown == side and report["warnings"] == []


def _photo(pil, np, width=3000, height=2000):
    """The recipe's noisy photo: colour ramps with noise."""
    y, x = np.mgrid[0:height, 0:width]
    a = np.stack([(x / 20) % 256, (y / 11) % 256, (x + y) / 31 % 256], -1)
    a = a + np.random.default_rng(0).normal(0, 12, (height, width, 3))
    return pil.fromarray(np.clip(a, 0, 255).astype("uint8"))


def test_photo_is_embedded_as_its_own_bytes_below_the_viewer_limit(tmp_path):
    """The recipe's 3000 x 2000 noisy photo (2.1 MB as a quality-90 JPEG) is embedded as its own
    bytes, about 1.34 times the file, instead of a 15 MB PNG."""
    pil = pytest.importorskip("PIL.Image")
    np = pytest.importorskip("numpy")
    source = tmp_path / "src.jpg"
    _photo(pil, np).save(source, quality=90)
    report, [root] = convert(tmp_path, "p.jpg", source.read_bytes())
    href = image_node(root).get("href")
    assert href.startswith("data:image/jpeg;base64,")
    assert len(href) < 1.4 * source.stat().st_size
    assert report["warnings"] == []


@pytest.mark.parametrize("save, picture_format, colour", [
    ({"quality": 90}, "JPEG", "RGB"),  # stored with loss: as JPEG, at its full size
    ({"lossless": True}, "PNG", "RGB"),  # a lossless picture stays lossless
    ({"quality": 90, "alpha": True}, "PNG", "RGBA"),  # transparency needs a PNG
])
def test_webp_photo_keeps_its_resolution(tmp_path, save, picture_format, colour):
    """The recipe's photo saved as WebP (2.3 MB at quality 90) was a 1500 x 1000 PNG 5.9 times
    the file: a picture without transparency stored with loss is written as a JPEG of quality
    90 at 3000 x 2000, a page under twice the file; lossless and transparent ones as PNG."""
    pil = pytest.importorskip("PIL.Image")
    np = pytest.importorskip("numpy")
    picture = _photo(pil, np, 600, 400) if picture_format == "PNG" else _photo(pil, np)
    if save.pop("alpha", False):
        picture = picture.convert("RGBA")
        picture.putpixel((0, 0), (0, 0, 0, 0))
    out = io.BytesIO()
    picture.save(out, "WEBP", **save)
    report, [root] = convert(tmp_path, "p.webp", out.getvalue())
    assert report["warnings"] == []
    href = image_node(root).get("href")
    shown = pil.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1])))
    assert (shown.format, shown.mode, shown.size) == (picture_format, colour, picture.size)
    if picture_format == "JPEG":
        assert len((tmp_path / "out-p.webp" / "page-0001.svg").read_bytes()) < 2 * len(out.getvalue())
        # The colours of the WebP as decoded, within what a quality-90 JPEG changes.
        webp = pil.open(io.BytesIO(out.getvalue())).convert("RGB")
        error = np.abs(np.asarray(shown, dtype=float) - np.asarray(webp, dtype=float)).mean()
        assert error < 4


def gif_on_a_large_screen(left, top, width, height):
    """A 65535 x 65535 logical screen whose one frame covers only `width` x `height` pixels."""
    return rb.gif((65535, 65535), [RED, WHITE], [{"rows": [[0] * width] * height, "left": left, "top": top}])


# The screen is far over the pixel budget and decoded reduced; the work and the page follow
# the frame and the reduced picture, not the gigapixels the header declares.
@pytest.mark.parametrize("data", [
    b"GIF89a" + struct.pack("<HH", 65535, 65535) + b"\x80\0\0\0\0\0\xff\xff\xff,"
    + struct.pack("<HHHH", 0, 0, 1, 1) + b"\0\x02\x02\x44\x01\0;",
    gif_on_a_large_screen(65534, 0, 1, 2000),
    gif_on_a_large_screen(0, 65534, 2000, 1),
], ids=["recipe", "column", "row"])
def test_a_small_frame_on_a_huge_screen(tmp_path, data):
    report, _ = convert(tmp_path, "s.gif", data)
    assert report["warnings"] == [
        "GIF image of 65535 x 65535 pixels was decoded at 4369 x 4369 to fit the 20000000-pixel budget",
        "partial first GIF frame was composited over a transparent canvas"]
    assert report["pages"][0]["width_points"] == 65535
    assert (tmp_path / "out-s.gif" / "page-0001.svg").stat().st_size < 1 << 20
