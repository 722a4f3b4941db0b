"""XPS pictures as the PostScript-to-XPS writers make them: a TIFF named by a
{ColorConvertedBitmap image profile} source, placed by the brush's Viewbox, Viewport, Stretch
and Transform (an attribute or a MatrixTransform element), decoded and drawn as PNG."""

import base64
import io
import json
import struct
import xml.etree.ElementTree as ET
import zlib

import pytest

from lanternquill import _native
from xps_builder import build_xps, fixed_page, png

SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}href"
PAGE_RECT = "M 0,0 L 793,0 793,1123 0,1123 Z"


def tiff(width, height, rgb=(255, 0, 0), dpi=None, big_endian=False):
    """An uncompressed 8-bit RGB TIFF of one colour, one strip, with a resolution if given."""
    e = ">" if big_endian else "<"
    pixels = bytes(rgb) * (width * height)
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, None), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, len(pixels))]
    if dpi:
        entries += [(282, 5, 1, None), (283, 5, 1, None), (296, 3, 1, 2)]
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    bits_at, res_at = extra_at, extra_at + 6
    pixels_at = res_at + 8
    ifd = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            ifd += struct.pack(e + "HHII", tag, kind, count, bits_at)
        elif tag == 273:
            ifd += struct.pack(e + "HHII", tag, kind, count, pixels_at)
        elif tag in (282, 283):
            ifd += struct.pack(e + "HHII", tag, kind, count, res_at)
        elif kind == 3:
            ifd += struct.pack(e + "HHIHH", tag, kind, count, value, 0)
        else:
            ifd += struct.pack(e + "HHII", tag, kind, count, value)
    ifd += struct.pack(e + "I", 0)
    extra = struct.pack(e + "HHH", 8, 8, 8) + struct.pack(e + "II", dpi or 72, 1)
    head = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", 8)
    return head + ifd + extra + pixels


def convert(tmp_path, body, extra):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "doc.xps"
    source.write_bytes(build_xps([fixed_page(body, width=793, height=1123)], extra=extra))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, ET.fromstring((out / report["pages"][0]["svg"]).read_bytes())


def brush_page(source, attrs="", transform=None, geometry=PAGE_RECT):
    child = ""
    if transform:
        child = f'<ImageBrush.Transform><MatrixTransform Matrix="{transform}"/></ImageBrush.Transform>'
    return (f'<Path Data="{geometry}"><Path.Fill><ImageBrush ImageSource="{source}" {attrs}>{child}'
            f"</ImageBrush></Path.Fill></Path>")


def image_of(page):
    return next((e for e in page.iter(SVG + "image")), None)


def decoded_png(image):
    href = image.get("href", image.get(XLINK))
    assert href.startswith("data:image/png;base64,")
    data = base64.b64decode(href.split(",", 1)[1])
    width, height = struct.unpack(">II", data[16:24])
    return data, width, height


PLACED = 'Viewbox="0, 0, 90, 107" ViewboxUnits="Absolute" Viewport="0, 0, 90, 107" ViewportUnits="Absolute"'


@pytest.mark.parametrize("source, extra", [
    ("{ColorConvertedBitmap /Documents/1/Resources/Images/0.tif /Documents/1/Resources/Profiles/0.icc}",
     {"Documents/1/Resources/Images/0.tif": tiff(90, 107), "Documents/1/Resources/Profiles/0.icc": b"\0" * 128}),
    ("{ColorConvertedBitmap /Documents/1/Resources/Images/0.tif}", {"Documents/1/Resources/Images/0.tif": tiff(90, 107)}),
    ("/Documents/1/Resources/Images/0.tif", {"Documents/1/Resources/Images/0.tif": tiff(90, 107)}),
    ("/a.tif", {"a.tif": tiff(90, 107, big_endian=True)}),
])
def test_tiff_pictures_are_drawn(tmp_path, source, extra):
    report, page = convert(tmp_path, brush_page(source, PLACED, "1.19467,0,0,1.19467,0,995.171"), extra)
    image = image_of(page)
    assert image is not None, report["warnings"]
    _, width, height = decoded_png(image)
    assert (width, height) == (90, 107)
    # The Viewport under the brush transform: the penguin of the groff sample in its corner.
    assert (image.get("x"), image.get("y"), image.get("width"), image.get("height")) == ("0", "0", "90", "107")
    assert image.get("transform") == "matrix(1.19467 0 0 1.19467 0 995.171)"
    assert report["warnings"] == []


def test_colour_converted_png_and_brush_transform_attribute(tmp_path):
    body = brush_page("{ColorConvertedBitmap /a.png /p.icc}", PLACED + ' Transform="2,0,0,2,10,20"')
    report, page = convert(tmp_path, body, {"a.png": png(90, 107), "p.icc": b"\0" * 16})
    image = image_of(page)
    assert image.get("transform") == "matrix(2 0 0 2 10 20)"
    assert image.get("href", image.get(XLINK)).startswith("data:image/png;base64,iVBOR")


@pytest.mark.parametrize("attrs, dpi, box, clipped", [
    # A Viewbox that is part of the image: the image reaches past the Viewport, which clips it.
    ('Viewbox="10,10,20,20" Viewport="0,0,40,40"', None, ("-20", "-20", "80", "80"), True),
    # The Viewbox in 1/96 inch: a 192-dpi image of 40 pixels is 20 units wide.
    ('Viewbox="0,0,20,20" Viewport="0,0,100,100"', 192, ("0", "0", "100", "100"), False),
    ('Viewbox="0,0,1,1" ViewboxUnits="RelativeToBoundingBox" Viewport="0,0,0.5,0.5" '
     'ViewportUnits="RelativeToBoundingBox"', None, ("0", "0", "100", "50"), False),
    ('Viewbox="0,0,40,40" Viewport="0,0,100,50" Stretch="Uniform"', None, ("25", "0", "50", "50"), False),
])
def test_viewbox_viewport_and_stretch(tmp_path, attrs, dpi, box, clipped):
    body = brush_page("/a.tif", attrs, geometry="M 0,0 L 200,0 200,100 0,100 Z")
    report, page = convert(tmp_path, body, {"a.tif": tiff(40, 40, dpi=dpi)})
    image = image_of(page)
    assert (image.get("x"), image.get("y"), image.get("width"), image.get("height")) == box
    clips = [c.get("id") for c in page.iter(SVG + "clipPath")]
    assert ("xps-image-clip-1-viewport" in clips) == clipped
    assert not any("approximated" in w for w in report["warnings"])


def test_unreadable_tiff_is_left_out_with_a_warning(tmp_path):
    report, page = convert(tmp_path, brush_page("/a.tif", PLACED), {"a.tif": b"II*\0" + b"\xff" * 40})
    assert image_of(page) is None
    assert any(w.startswith("XPS ImageBrush 'a.tif' could not be decoded:") for w in report["warnings"])
