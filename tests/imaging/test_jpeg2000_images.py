"""JPEG 2000 codestreams and JP2 files end to end: one page with the picture as PNG, the same
page for a JP2 and the raw codestream of one image, the 8-bit reduction, and the container
and limit messages before any decoding."""

import struct

import pytest

from imaging_case_helpers import convert, error_of, image_node, page_warnings, png_pixels, opj_compress


def siz(width, height, comps=((7, 1, 1),), xo=0, yo=0, lsiz=None):
    body = struct.pack(">HIIIIIIIIH", 0, width, height, xo, yo, width, height, 0, 0, len(comps))
    body += b"".join(bytes(c) for c in comps)
    return b"\xff\x4f\xff\x51" + struct.pack(">H", lsiz if lsiz is not None else 2 + len(body)) + body


def box(kind, content, length=None):
    return struct.pack(">I", 8 + len(content) if length is None else length) + kind + content


SIGNATURE = box(b"jP  ", b"\r\n\x87\n")


def ihdr(width, height, nc):
    return box(b"ihdr", struct.pack(">IIHBBBB", height, width, nc, 7, 7, 0, 0))


def test_jp2_and_raw_codestream_give_the_same_page(tmp_path):
    samples = [(x * 16 + y * 40) % 256 for y in range(6) for x in range(8)]
    samples[0], samples[1] = 0, 255
    j2k = opj_compress(tmp_path, "a.j2k", 8, 6, samples)
    jp2 = opj_compress(tmp_path, "a.jp2", 8, 6, samples)
    report_a, (page_a,) = convert(tmp_path, "x.j2k", j2k)
    report_b, (page_b,) = convert(tmp_path, "x.jp2", jp2)
    assert image_node(page_a).get("href") == image_node(page_b).get("href")
    assert report_a["warnings"] == report_b["warnings"] == []
    assert page_a.find("{http://www.w3.org/2000/svg}title").text == "JPEG 2000 image"
    assert page_a.find("{http://www.w3.org/2000/svg}desc").text == "JPEG 2000 image 8\u00d76"
    assert image_node(page_a).get("id") == "jpeg2000-image-1"
    width, height, colour, rows = png_pixels(page_a)
    assert (width, height, colour) == (8, 6, 0)
    assert [v for row in rows for v in row] == samples


def test_rgb_and_twelve_bit_reduction(tmp_path):
    rgb = opj_compress(tmp_path, "c.jp2", 4, 2, [i * 10 for i in range(24)], channels=3)
    _, (page,) = convert(tmp_path, "c.jp2", rgb)
    assert png_pixels(page)[2] == 2
    assert [v for row in png_pixels(page)[3] for v in row] == [i * 10 for i in range(24)]
    deep = opj_compress(tmp_path, "d.j2k", 4, 1, [4095, 2048, 0, 1], maxval=4095)
    report, (page,) = convert(tmp_path, "d.j2k", deep)
    assert report["warnings"] == ["JPEG 2000 12-bit samples were reduced to 8-bit PNG"]
    assert page_warnings(page) == report["warnings"]
    assert list(png_pixels(page)[3][0]) == [255, 128, 0, 0]


CONTAINER_CASES = [
    (b"\xff\x4f", "invalid input: JPEG 2000 frame has no SIZ image and component header"),
    (b"\xff\x4f\xff\x90\x00\x0a", "invalid input: JPEG 2000 frame has no SIZ image and component header"),
    (siz(10, 10, lsiz=42) + b"\0", "invalid input: JPEG 2000 SIZ component table has an invalid length"),
    (siz(10, 10, comps=((7, 0, 1),)), "invalid input: JPEG 2000 component has a zero subsampling factor"),
    (siz(10, 10, xo=10), "invalid input: JPEG 2000 SIZ image or tile dimensions are invalid"),
    (b"\xff\x4f\xff\x64\x00\x01", "invalid input: invalid JPEG 2000 marker segment length"),
    (SIGNATURE + box(b"jp2c", siz(4, 4)) + box(b"jp2c", b"junk"),
     "unsupported input: multi-codestream JP2 images are not supported"),
    (SIGNATURE + box(b"jp2h", box(b"colr", b"\1\0\0\0\x10")) + box(b"jp2c", siz(4, 4)),
     "invalid input: JP2 jp2h box contains no ihdr box"),
    (SIGNATURE + box(b"jp2h", ihdr(5, 4, 1)) + box(b"jp2c", siz(4, 4)),
     "invalid input: JP2 ihdr dimensions/components do not match its JPEG 2000 codestream"),
    (SIGNATURE + box(b"jp2h", ihdr(4, 4, 1)), "invalid input: JP2 file has no jp2c codestream"),
    (SIGNATURE + struct.pack(">I4sQ", 1, b"jp2c", 12), "invalid input: JP2 box length is smaller than its header"),
    (SIGNATURE + box(b"jp2h", ihdr(4, 4, 1)) + box(b"jp2c", b"\0\0"),
     "invalid input: JPEG 2000 frame does not begin with a raw codestream SOC marker"),
    (siz(100001, 1), "safety limit exceeded: JPEG 2000 dimensions 100001\u00d71 exceed the supported range"),
    (siz(5000, 5000), "safety limit exceeded: JPEG 2000 image contains 25000000 pixels; maximum is 20000000"),
    (siz(4000, 5000, comps=((7, 1, 1), (7, 1, 1))),
     "safety limit exceeded: JPEG 2000 decoded samples need 160000000 bytes; maximum is 134217728"),
]


@pytest.mark.parametrize("data, message", CONTAINER_CASES, ids=range(len(CONTAINER_CASES)))
def test_container_and_limit_messages(tmp_path, data, message):
    assert error_of(tmp_path, "bad.jp2", data) == message


def test_jp2_with_codestream_before_header_box_passes_the_container(tmp_path):
    # The container accepts the order; the codec itself refuses it, and says so after the prefix.
    stream = opj_compress(tmp_path, "e.j2k", 4, 4, list(range(0, 256, 16)))
    data = SIGNATURE + box(b"jp2c", stream) + box(b"jp2h", ihdr(4, 4, 1))
    assert error_of(tmp_path, "e.jp2", data).startswith("invalid input: JPEG 2000 decode failed: ")
