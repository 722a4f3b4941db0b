"""Pictures of the SVG input: an `image` whose data URI holds a PNG or JPEG picture is drawn on
the page, fitted into its box as preserveAspectRatio asks; any other picture is left out with
a notice. Nothing is fetched."""

import base64
import json
import re
import struct
import zlib
from xml.dom import minidom

import pytest

from lanternquill import _native

from imaging.imaging_case_helpers import png_file_pixels

NOT_PICTURE = "{n} SVG image(s) were left out; only embedded PNG and JPEG pictures are drawn"
TOO_LARGE = "{n} SVG image(s) were left out; a picture may hold at most 16777216 pixels and a page 67108864"


def png(width, height, rgb=(255, 0, 0)):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_header_only(width, height):
    """A PNG that announces its size and holds no pixels: enough for the size check."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))


def jpeg(width, height):
    """A baseline greyscale JPEG of flat blocks (the HTML tests' recipe)."""
    def segment(marker, data):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    one_code = bytes([1] + [0] * 15) + b"\x00"
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    scan = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return (b"\xff\xd8" + segment(0xDB, b"\x00" + b"\x01" * 64)
            + segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code)
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + scan.replace(b"\xff", b"\xff\x00") + b"\xff\xd9")


def pixel(rows, x, y):
    return tuple(rows[y][4 * x:4 * x + 4])


def b64(data):
    return base64.b64encode(data).decode()


WIDE = b64(png(4, 2))  # a picture twice as wide as high
WIDE_URI = "data:image/png;base64," + WIDE


def convert(tmp_path, body, root='width="200" height="100"'):
    source = tmp_path / "i.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                      f'{root}>{body}</svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, out / report["pages"][0]["svg"]


def images_of(page_file):
    doc = minidom.parseString(page_file.read_bytes())
    clips = {c.getAttribute("id"): c.getElementsByTagName("path")[0].getAttribute("d")
             for c in doc.getElementsByTagName("clipPath")}
    found = []
    for image in doc.getElementsByTagName("image"):
        box = tuple(float(image.getAttribute(k)) for k in ("x", "y", "width", "height"))
        parent = image.parentNode
        clip = re.fullmatch(r"url\(#(.*)\)", parent.getAttribute("clip-path") or "")
        found.append((image.getAttribute("id"), box, clips[clip.group(1)] if clip else None))
    return found


BOX = 'x="10" y="10" width="80" height="80"'


@pytest.mark.parametrize("attributes, box, clip", [
    pytest.param(f'{BOX}', (10, 30, 80, 40), None, id="meet-centred-by-default"),
    pytest.param(f'{BOX} preserveAspectRatio="xMinYMax meet"', (10, 50, 80, 40), None, id="meet-at-the-bottom"),
    pytest.param(f'{BOX} preserveAspectRatio="none"', (10, 10, 80, 80), None, id="none-stretches"),
    pytest.param(f'{BOX} preserveAspectRatio="xMaxYMid slice"', (-70, 10, 160, 80), "M 10 10 h 80 v 80 h -80 Z",
                 id="slice-clipped-to-its-box"),
    pytest.param('x="5" y="6" width="40"', (5, 6, 40, 20), None, id="height-follows-the-picture"),
    pytest.param('height="10"', (0, 0, 20, 10), None, id="width-follows-the-picture"),
    pytest.param('x="1"', (1, 0, 4, 2), None, id="pixels-without-a-size"),
    pytest.param('width="50%" height="80%"', (0, 15, 100, 50), None, id="percentages-of-the-viewport"),
])
def test_pictures_are_fitted_into_their_box(tmp_path, attributes, box, clip):
    report, page = convert(tmp_path, f'<image {attributes} xlink:href="{WIDE_URI}"/>')
    assert report["warnings"] == []
    assert images_of(page) == [("svg-image-1", box, clip)]


@pytest.mark.parametrize("href, drawn", [
    # Long Base64 texts are wrapped; the media type is matched in any case.
    pytest.param("data:image/png;base64,\n" + "\n".join(WIDE[i:i + 16] for i in range(0, len(WIDE), 16)), True,
                 id="wrapped"),
    pytest.param("data:IMAGE/PNG;BASE64," + WIDE, True, id="capitals"),
    pytest.param("data:image/jpeg;base64," + b64(jpeg(16, 8)), True, id="jpeg"),
    pytest.param("data:image/png;base64,AAAA", False, id="not-a-png"),
    pytest.param("data:image/png;base64,iVBO!", False, id="not-base64"),
    pytest.param("data:image/jpeg;base64," + WIDE, False, id="png-called-jpeg"),
    pytest.param("data:image/gif;base64,R0lGODlhAQABAAAAACw=", False, id="gif"),
])
def test_only_readable_embedded_pictures_are_drawn(tmp_path, href, drawn):
    report, page = convert(tmp_path, f'<image width="20" height="10" xlink:href="{href}"/>')
    assert len(images_of(page)) == (1 if drawn else 0)
    assert report["warnings"] == ([] if drawn else [NOT_PICTURE.format(n=1)])


def test_the_page_keeps_the_picture_s_data_and_the_drawing_order(tmp_path):
    wrapped = "\n".join(WIDE[i:i + 16] for i in range(0, len(WIDE), 16))
    report, page = convert(tmp_path, f'<rect width="5" height="5"/><g transform="translate(3 4)" opacity="0.5">'
                           f'<image width="8" height="4" href="data:image/png;base64,{wrapped}" '
                           f'xlink:href="data:image/png;base64,AAAA" style="opacity:0.5"/></g>'
                           '<circle r="2"/>')
    doc = minidom.parseString(page.read_bytes())
    drawn = [e for e in doc.documentElement.childNodes
             if e.nodeType == e.ELEMENT_NODE and e.getAttribute("id").startswith("svg-")]
    assert [e.getAttribute("id") for e in drawn] == ["svg-rect-1", "svg-image-1", "svg-circle-2"]
    image = drawn[1]
    # `href` wins over `xlink:href`; the payload is written without its line breaks.
    assert image.getAttribute("href") == WIDE_URI
    assert image.getAttribute("transform") == "matrix(1 0 0 1 3 4)"
    assert image.getAttribute("opacity") == "0.25"
    assert report["warnings"] == []


def test_pictures_past_the_pixel_limits_are_left_out(tmp_path):
    huge = "data:image/png;base64," + b64(png_header_only(5000, 4000))
    quarter = "data:image/png;base64," + b64(png_header_only(4096, 4096))  # exactly the limit of one
    body = (f'<image width="1" height="1" href="{huge}"/>'
            + "".join(f'<image width="1" height="1" href="{quarter}"/>' for _ in range(5)))
    report, page = convert(tmp_path, body)
    # Four pictures of 16777216 pixels fill the page's 67108864; the fifth is one too many.
    assert [i[0] for i in images_of(page)] == ["svg-image-1", "svg-image-2", "svg-image-3", "svg-image-4"]
    assert report["warnings"] == [TOO_LARGE.format(n=2)]


def test_zero_sized_and_transparent_pictures_draw_nothing(tmp_path):
    report, page = convert(tmp_path, f'<image width="0" height="5" href="{WIDE_URI}"/>'
                           f'<image width="-3" href="{WIDE_URI}"/><image width="5" opacity="0" href="{WIDE_URI}"/>'
                           '<image width="5" href=""/>')
    assert images_of(page) == [] and report["warnings"] == []


def test_a_use_copy_draws_the_picture_again(tmp_path):
    report, page = convert(tmp_path, f'<defs><image id="p" width="8" height="4" href="{WIDE_URI}"/></defs>'
                           '<use href="#p" x="20"/><use href="#p" x="40" y="10"/>')
    assert [(i[0], i[1]) for i in images_of(page)] == [("svg-image-1", (0, 0, 8, 4)), ("svg-image-2", (0, 0, 8, 4))]
    assert re.findall(r'<image [^>]*transform="([^"]+)"', page.read_text()) == [
        "matrix(1 0 0 1 20 0)", "matrix(1 0 0 1 40 10)"]


def test_the_page_draws_the_picture_where_the_drawing_has_it(tmp_path):
    """The page rendered again: the red picture fills its fitted box and no more."""
    _, page = convert(tmp_path, f'<image {BOX} preserveAspectRatio="xMidYMid slice" href="{WIDE_URI}"/>',
                      root='width="100" height="100" viewBox="0 0 100 100"')
    _native._reverse_json(str(page), str(tmp_path / "page.png"))
    width, height, _, rows = png_file_pixels((tmp_path / "page.png").read_bytes())
    scale = width / 100
    at = lambda x, y: pixel(rows, int(x * scale), int(y * scale))  # noqa: E731
    assert (width, height) == (round(100 * scale), round(100 * scale))
    assert at(12, 12)[:3] == (255, 0, 0) and at(88, 88)[:3] == (255, 0, 0)
    assert at(5, 50)[:3] == (255, 255, 255) and at(95, 50)[:3] == (255, 255, 255)  # sliced off
