"""PDF images end to end: image XObjects and inline images in the device, Indexed, ICC,
Cal and tint-transform colour spaces at every bit depth with Decode arrays; stencil masks,
soft masks and colour-key masks; JPEG pass-through and re-encoding; JPEG 2000 images; the
size budget and the skip warnings. Each case builds its PDF here and reads the placed
picture back out of the SVG data URI."""

import base64
import io
import json
import math
import re
import xml.etree.ElementTree as ET

import pytest
from PIL import Image

from lanternquill import _native
from pdf_builder import PdfBuilder, ref

SVG = "{http://www.w3.org/2000/svg}"
IMAGE = "/Type /XObject /Subtype /Image "


def convert(tmp_path, data):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def images(svg):
    """(attributes, media type, decoded bytes) of every image node in order."""
    found = []
    for element in ET.fromstring(svg).iter(SVG + "image"):
        match = re.fullmatch(r"data:([^;]+);base64,(.*)", element.get("href"))
        found.append((dict(element.attrib), match.group(1), base64.b64decode(match.group(2))))
    return found


def draw(tmp_path, entries, data, content=b"q 20 0 0 10 5 5 cm /Im1 Do Q", setup=None, filters=None):
    """One page drawing the image XObject Im1 built from `entries` and `data`; `setup`
    adds objects first and returns text substituted for "{obj}" in the entries."""
    pdf = PdfBuilder()
    if setup is not None:
        entries = entries.replace("{obj}", setup(pdf))
    image = pdf.stream(data, IMAGE + entries, filters=filters)
    pdf.page(content, media_box=(0, 0, 200, 100), resources=f"<< /XObject << /Im1 {ref(image)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    return images(svg), warnings


def pixels(png):
    picture = Image.open(io.BytesIO(png))
    return picture.mode, picture.size, list(picture.getdata())


def srgb(v):
    return 12.92 * v if v <= 0.0031308 else 1.055 * max(v, 0) ** (1 / 2.4) - 0.055


def byte(v):
    return int(math.floor(min(max(v, 0), 1) * 255 + 0.5))


COLOUR_CASES = [
    ("rgb8", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes([255, 0, 0, 0, 255, 0]),
     "RGB", [(255, 0, 0), (0, 255, 0)]),
    ("gray1", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", bytes([0b10110000]),
     "L", [255, 0, 255, 255]),
    ("gray1-decode", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
     bytes([0b10110000]), "L", [0, 255, 0, 0]),
    ("gray2-rows-padded", "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 2",
     bytes([0b00011011, 0b11100100]), "L", [0, 85, 170, 255, 170, 85]),
    ("gray4", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", bytes([0xF0]), "L", [255, 0]),
    ("gray16", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", bytes([0xFF, 0xFF, 0x80, 0x00]),
     "L", [255, 128]),
    ("cmyk", "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
     bytes([0, 0, 0, 0, 0, 0xFF, 0, 0x80]), "RGB", [(255, 255, 255), (0x7F, 0, 0x7F)]),
    ("indexed", "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <000000FF8000>] /BitsPerComponent 8",
     bytes([1, 0, 9]), "RGB", [(255, 128, 0), (0, 0, 0), (255, 128, 0)]),
    ("indexed2-past-palette", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 3 <40C0>] /BitsPerComponent 2",
     bytes([0b01110000]), "RGB", [(192, 192, 192), (0, 0, 0)]),
    ("indexed-stream", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 {obj}] /BitsPerComponent 1",
     bytes([0b01000000]), "RGB", [(0, 0, 255), (255, 255, 0)]),
    ("icc-n4", "/Width 1 /Height 1 /ColorSpace [/ICCBased {obj}] /BitsPerComponent 8", bytes([0, 0xFF, 0, 0x80]),
     "RGB", [(0x7F, 0, 0x7F)]),
    ("calgray", "/Width 1 /Height 1 /ColorSpace [/CalGray << /Gamma 2.2 /WhitePoint [1 1 1] >>] /BitsPerComponent 8",
     bytes([128]), "RGB", [(byte(srgb((128 / 255) ** 2.2)),) * 3]),
    ("lab-white", "/Width 1 /Height 1 /ColorSpace [/Lab << /WhitePoint [0.95047 1 1.08883] >>] /BitsPerComponent 8",
     bytes([255, 128, 128]), "RGB", [(255, 255, 255)]),
    ("separation-without-function", "/Width 1 /Height 1 /ColorSpace [/Separation /Spot /DeviceRGB 7] "
     "/BitsPerComponent 8", bytes([200]), "RGB", [(0, 0, 0)]),
    ("colour-key-mask-drawn-opaque", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 10]",
     bytes([5, 200]), "L", [5, 200]),
]


def setup_for(case):
    if case == "indexed-stream":
        return lambda pdf: ref(pdf.stream(bytes([0, 0, 255, 255, 255, 0]), compress=True))
    if case == "icc-n4":
        return lambda pdf: ref(pdf.stream(b"profile", "/N 4"))
    return None


@pytest.mark.parametrize("case,entries,data,mode,expected", COLOUR_CASES, ids=[c[0] for c in COLOUR_CASES])
def test_colour_spaces_and_depths_give_the_source_pixels(tmp_path, case, entries, data, mode, expected):
    found, warnings = draw(tmp_path, entries, data, setup=setup_for(case))
    assert warnings == []
    [(attrs, media, png)] = found
    assert media == "image/png"
    got_mode, size, got = pixels(png)
    assert got_mode == mode
    assert size == (len(expected), len(got) // len(expected)) or size[0] * size[1] == len(expected)
    if case == "lab-white":
        assert all(abs(a - b) <= 1 for a, b in zip(got[0], expected[0]))
    else:
        assert got == expected


def test_node_placement_and_fields(tmp_path):
    found, _ = draw(tmp_path, "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes(6))
    [(attrs, _, _)] = found
    assert attrs["id"] == "pdf-image-1-1"
    # the first sample row lands at the top of the unit square: ctm (20 0 0 10 5 5) under
    # the page flip
    assert attrs["transform"] == "matrix(20 0 0 10 5 85)"
    assert (attrs["x"], attrs["y"], attrs["width"], attrs["height"]) == ("0", "0", "1", "1")
    assert attrs["data-source-id"] == "page:1:xobject:Im1"


@pytest.mark.parametrize("extra,content,rendering", [
    ("", b"q 20 0 0 10 5 5 cm /Im1 Do Q", "pixelated"),
    ("/Interpolate true", b"q 20 0 0 10 5 5 cm /Im1 Do Q", "auto"),
    ("/Interpolate 1", b"q 20 0 0 10 5 5 cm /Im1 Do Q", "pixelated"),
    ("", b"q 1 0 0 1 5 5 cm /Im1 Do Q", "auto"),
])
def test_image_rendering_follows_magnification_and_interpolate(tmp_path, extra, content, rendering):
    found, _ = draw(tmp_path, "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + extra, bytes(6),
                    content=content)
    assert found[0][0].get("image-rendering", "auto") == rendering


def test_stencil_mask_paints_the_fill_colour(tmp_path):
    for decode, alphas in (("", [255, 0]), ("/Decode [1 0]", [0, 255])):
        sub = tmp_path / ("d" + str(len(decode)))
        sub.mkdir()
        found, warnings = draw(sub, "/Width 2 /Height 1 /ImageMask true " + decode, bytes([0x40]),
                               content=b"1 0 0 rg q 20 0 0 10 5 5 cm /Im1 Do Q")
        mode, _, got = pixels(found[0][2])
        assert (mode, warnings) == ("RGBA", [])
        assert got == [(255, 0, 0, a) for a in alphas]


def test_soft_mask_becomes_alpha_and_enlarges_the_picture(tmp_path):
    def setup(pdf):
        return ref(pdf.stream(bytes([0, 85, 170, 255]), "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8"))
    found, warnings = draw(tmp_path, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {obj}",
                           bytes([10, 20, 30]), setup=setup)
    mode, size, got = pixels(found[0][2])
    assert (mode, size, warnings) == ("RGBA", (2, 2), [])
    assert got == [(10, 20, 30, a) for a in (0, 85, 170, 255)]


def test_soft_mask_with_wrong_sample_count_is_dropped_with_a_warning(tmp_path):
    def setup(pdf):
        return ref(pdf.stream(bytes([1, 2]), "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3"))
    found, warnings = draw(tmp_path, "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask {obj}",
                           bytes([7]), setup=setup)
    assert warnings == ["PDF image Im1 soft mask decoded to the wrong number of samples"]
    assert pixels(found[0][2])[0::2] == ("L", [7])


SKIP_CASES = [
    ("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", bytes(2), None,
     "PDF image Im1 uses 3-bit samples and was skipped"),
    ("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes(5), None,
     "PDF image Im1 has invalid packed samples and was skipped"),
    ("/Width 9 /Height 9 /ImageMask true", bytes(3), None,
     "PDF stencil image Im1 has invalid packed samples and was skipped"),
    ("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", b"xx", "[/FlateDecode /JBIG2Decode]",
     "PDF image Im1 uses the unsupported JBIG2Decode filter and was skipped"),
    ("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1] /BitsPerComponent 8", bytes(2), None,
     "PDF indexed image Im1 has no usable palette"),
    ("/Width 4294967296 /Height 1 /BitsPerComponent 8", bytes(3), None,
     re.compile(r"PDF image Im1 was skipped: safety limit exceeded: PDF image Im1 expands to 4294967296x1 "
                r"pixels at 3 byte\(s\) per pixel; limit is \d+ bytes")),
    ("/Width 100000 /Height 100000 /ColorSpace /DeviceGray /SMask 5 0 R /BitsPerComponent 8", bytes(3), None,
     re.compile(r"PDF image Im1 was skipped: safety limit exceeded: PDF image Im1 expands to 100000x100000 "
                r"pixels at 2 byte\(s\) per pixel; limit is \d+ bytes")),
    ("/Width 2 /Height 1 /BitsPerComponent 8", bytes(6), None,
     "PDF image Im1 color space was inferred from 3 sample component(s)"),
]


@pytest.mark.parametrize("entries,data,filters,warning", SKIP_CASES)
def test_problem_images_are_skipped_or_inferred_with_their_warning(tmp_path, entries, data, filters, warning):
    found, warnings = draw(tmp_path, entries, data, filters=filters)
    if isinstance(warning, str):
        assert warning in warnings
    else:
        assert any(warning.fullmatch(w) for w in warnings), warnings
    if "skipped" in warnings[0]:
        assert found == []


def test_inline_image_is_named_inline_and_expands_abbreviations(tmp_path):
    pdf = PdfBuilder()
    pdf.page(b"q 20 0 0 10 5 5 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\x00\xff EI Q",
             media_box=(0, 0, 200, 100))
    svg, warnings = convert(tmp_path, pdf.build())
    [(attrs, media, png)] = images(svg)
    assert attrs["data-source-id"] == "page:1:xobject:inline"
    assert pixels(png) == ("RGB", (2, 1), [(255, 0, 0), (0, 0, 255)])
    assert warnings == []


@pytest.mark.parametrize("decode, painted", [
    (b"", [False] * 4 + [True] * 4),  # samples 0 paint
    (b"/D [1 0]", [True] * 4 + [False] * 4),  # bitmap-font glyphs: samples 1 paint
    (b"/Decode [1.0 0]", [True] * 4 + [False] * 4),
    (b"/D [1 x]", [False] * 4 + [True] * 4),  # not an array of numbers: left out
])
def test_inline_image_keeps_its_decode_array(tmp_path, decode, painted):
    pdf = PdfBuilder()
    pdf.page(b"q 8 0 0 2 10 10 cm BI /W 8 /H 2 /IM true /BPC 1 " + decode + b" ID \xf0\x0f EI Q "
             b"q 20 0 0 10 5 50 cm BI /W 2 /H 1 /CS /G /BPC 8 /D [1 0] ID \x00\xff EI Q",
             media_box=(0, 0, 200, 100))
    svg, warnings = convert(tmp_path, pdf.build())
    [(_, _, stencil), (_, _, grey)] = images(svg)
    picture = Image.open(io.BytesIO(stencil)).convert("LA")
    assert [picture.getpixel((x, 0))[1] == 255 for x in range(8)] == painted
    assert [picture.getpixel((x, 1))[1] == 255 for x in range(8)] == [not p for p in painted]
    assert pixels(grey)[2] in ([255, 0], [(255,) * 3, (0,) * 3])
    assert warnings == []


@pytest.mark.parametrize("space", [
    b"[/I /RGB 1 <ff0000\n00ff00>]",  # abbreviated, a hex lookup over two lines
    b"[/Indexed /DeviceRGB 1 (\\377\\000\\000\\000\\377\\000)]",  # a literal lookup with escapes
])
def test_inline_image_in_an_indexed_space_of_its_own(tmp_path, space):
    pdf = PdfBuilder()
    pdf.page(b"q 20 0 0 10 5 5 cm BI /W 2 /H 1 /CS " + space + b" /BPC 8 ID \x00\x01 EI Q", media_box=(0, 0, 200, 100))
    svg, warnings = convert(tmp_path, pdf.build())
    [(_, _, png)] = images(svg)
    assert pixels(png)[2] == [(255, 0, 0), (0, 255, 0)]
    assert warnings == []


def test_hidden_optional_content_draws_no_image(tmp_path):
    pdf = PdfBuilder()
    ocg = pdf.add("<< /Type /OCG /Name (off) >>")
    image = pdf.stream(bytes(3), IMAGE + "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")
    pdf.catalog_extra = f"/OCProperties << /OCGs [{ref(ocg)}] /D << /OFF [{ref(ocg)}] >> >>".encode()
    pdf.page(b"/OC /L1 BDC q 10 0 0 10 0 0 cm /Im1 Do Q EMC q 10 0 0 10 0 0 cm /Im1 Do Q",
             media_box=(0, 0, 200, 100),
             resources=f"<< /XObject << /Im1 {ref(image)} >> /Properties << /L1 {ref(ocg)} >> >>")
    svg, _ = convert(tmp_path, pdf.build())
    found = images(svg)
    assert [a["id"] for a, _, _ in found] == ["pdf-image-1-1"]


def jpeg(mode, size, color, **options):
    out = io.BytesIO()
    Image.new(mode, size, color).save(out, "JPEG", quality=95, **options)
    return out.getvalue()


def test_dct_image_passes_through_byte_for_byte(tmp_path):
    data = jpeg("RGB", (8, 8), (200, 30, 40))
    found, warnings = draw(tmp_path, "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8", data,
                           filters="/DCTDecode")
    [(_, media, body)] = found
    assert (media, body, warnings) == ("image/jpeg", data, [])


@pytest.mark.parametrize("entries,media,mode,check", [
    # Decode inverts: decoded, remapped and re-encoded
    ("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]", "image/jpeg", "RGB",
     lambda p: all(abs(a - b) <= 6 for a, b in zip(p, (55, 225, 215)))),
    # an SMask Name is present but unusable: decoded and re-encoded without alpha
    ("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask /None", "image/jpeg", "RGB",
     lambda p: all(abs(a - b) <= 6 for a, b in zip(p, (200, 30, 40)))),
])
def test_dct_image_with_changes_is_decoded_and_re_encoded(tmp_path, entries, media, mode, check):
    found, warnings = draw(tmp_path, entries, jpeg("RGB", (8, 8), (200, 30, 40)), filters="/DCTDecode")
    [(_, got_media, body)] = found
    assert (got_media, warnings) == (media, [])
    got_mode, size, got = pixels(body)
    assert (got_mode, size) == (mode, (8, 8))
    assert check(got[0])


def test_dct_cmyk_image_is_inverted_and_converted(tmp_path):
    # Adobe CMYK JPEGs store inverted colorants; after the inversion the colour is the one
    # PIL was given, C 255 M 0 Y 255 K 127, whatever the Decode array says
    data = jpeg("CMYK", (8, 8), (255, 0, 255, 127))
    found, warnings = draw(tmp_path, "/Width 8 /Height 8 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0]",
                           data, filters="/DCTDecode")
    [(_, media, body)] = found
    assert (media, warnings) == ("image/jpeg", [])
    r, g, b = pixels(body)[2][0]
    assert max(r, abs(g - 128), b) <= 8


def test_dct_header_that_disagrees_with_the_dictionary_is_skipped_not_embedded(tmp_path):
    found, warnings = draw(tmp_path, "/Width 9 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                           jpeg("RGB", (8, 8), (1, 2, 3)), filters="/DCTDecode")
    assert found == []
    assert warnings[0] == "PDF image Im1 was skipped: invalid input: PDF JPEG is 8x8; expected 9x8"


ALPHA = bytes(range(0, 256, 4))  # 8 x 8 soft mask samples


@pytest.mark.parametrize("mask_entries, mask_data, mask_size", [
    ("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", ALPHA, (8, 8)),
    # A mask of another resolution is drawn over the same square at its own size.
    ("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", ALPHA[:8], (4, 2)),
])
def test_dct_image_with_soft_mask_is_kept_and_masked_by_a_picture_of_its_mask(tmp_path, mask_entries, mask_data,
                                                                             mask_size):
    """A JPEG with a soft mask is embedded as it is; its mask is a picture of its own (the
    samples as alpha) drawn as an alpha mask where the image stands."""
    data = jpeg("RGB", (8, 8), (0, 0, 250))
    pdf = PdfBuilder()
    mask = pdf.stream(mask_data, IMAGE + mask_entries)
    image = pdf.stream(data, IMAGE + f"/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {ref(mask)}",
                       filters="/DCTDecode")
    pdf.page(b"q 20 0 0 10 5 5 cm /Im1 Do Q", media_box=(0, 0, 200, 100),
             resources=f"<< /XObject << /Im1 {ref(image)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert warnings == []
    root = ET.fromstring(svg)
    [mask_element] = root.iter(SVG + "mask")
    assert mask_element.get("style") == "mask-type:alpha"
    [(alpha_attrs, alpha_media, alpha_png)] = [
        (dict(e.attrib), *images_of(e)) for e in mask_element.iter(SVG + "image")]
    [(image_attrs, media, body)] = [found for found in images(svg) if found[0]["id"] == "pdf-image-1-1"]
    assert (media, body) == ("image/jpeg", data)
    assert alpha_attrs["transform"] == image_attrs["transform"]
    mode, size, got = pixels(alpha_png)
    assert (alpha_media, mode, size) == ("image/png", "LA", mask_size)
    assert got == [(0, a) for a in mask_data]
    parents = {child: parent for parent in root.iter() for child in parent}
    [placed] = [e for e in root.iter(SVG + "image") if e.get("id") == "pdf-image-1-1"]
    wrapper = parents[placed]
    while wrapper.get("mask") is None:
        wrapper = parents[wrapper]
    assert wrapper.get("mask") == f"url(#{mask_element.get('id')})"


def images_of(element):
    match = re.fullmatch(r"data:([^;]+);base64,(.*)", element.get("href"))
    return match.group(1), base64.b64decode(match.group(2))


def test_dct_image_with_soft_mask_under_a_graphics_state_mask_is_masked_by_both(tmp_path):
    pdf = PdfBuilder()
    mask = pdf.stream(ALPHA, IMAGE + "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8")
    image = pdf.stream(jpeg("RGB", (8, 8), (0, 0, 250)),
                       IMAGE + f"/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {ref(mask)}",
                       filters="/DCTDecode")
    group = pdf.stream(b"0.5 g 0 0 200 100 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                       "/Group << /S /Transparency /CS /DeviceGray >>")
    pdf.page(b"/GS1 gs q 20 0 0 10 5 5 cm /Im1 Do Q", media_box=(0, 0, 200, 100),
             resources=f"<< /XObject << /Im1 {ref(image)} >> /ExtGState << /GS1 << /SMask << /S /Luminosity "
                       f"/G {ref(group)} >> >> >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert warnings == []
    root = ET.fromstring(svg)
    parents = {child: parent for parent in root.iter() for child in parent}
    [placed] = [e for e in root.iter(SVG + "image") if e.get("href").startswith("data:image/jpeg")]
    masks, node = [], placed
    while node in parents:
        node = parents[node]
        if node.get("mask") is not None:
            masks.append(node.get("mask"))
    types = {m.get("id"): m.get("style") for m in root.iter(SVG + "mask")}
    assert [types[m[5:-1]] for m in masks] == ["mask-type:alpha", "mask-type:luminance"]


def test_dct_image_with_a_matted_soft_mask_becomes_rgba_png(tmp_path):
    def setup(pdf):
        return ref(pdf.stream(bytes([255] * 64),
                              "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0]"))
    found, _ = draw(tmp_path, "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {obj}",
                    jpeg("RGB", (8, 8), (0, 0, 250)), setup=setup, filters="/DCTDecode")
    [(_, media, body)] = found
    assert media == "image/png"
    mode, size, got = pixels(body)
    assert (mode, size, got[0][3]) == ("RGBA", (8, 8), 255)


def jpx(mode, size, color):
    out = io.BytesIO()
    picture = Image.new(mode, size, color)
    picture.save(out, "JPEG2000", irreversible=False)
    return out.getvalue()


def test_jpx_image_is_decoded_to_png(tmp_path):
    data = jpx("RGB", (6, 4), (10, 200, 30))
    found, warnings = draw(tmp_path, "/Width 6 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
                           data, filters="/JPXDecode")
    [(_, media, body)] = found
    assert (media, warnings) == ("image/png", [])
    assert pixels(body) == ("RGB", (6, 4), [(10, 200, 30)] * 24)


def test_jpx_with_a_mask_entry_is_embedded_with_the_warning(tmp_path):
    data = jpx("L", (4, 4), 99)
    found, warnings = draw(tmp_path, "/Width 4 /Height 4 /ColorSpace /DeviceGray /Mask [0 1]", data,
                           filters="/JPXDecode")
    [(_, media, body)] = found
    assert (media, body) == ("image/jp2" if data[:4] == b"\0\0\0\x0c" else "image/j2c", data)
    assert warnings == ["PDF JPX image Im1 has color, mask, or alpha features that could not be safely normalized; "
                        "its original JPX data was embedded, so PDF-level masks may not be preserved and a "
                        "JPX-capable viewer may be required"]


@pytest.mark.parametrize("entries,data,warning", [
    ("/Width 4 /Height 5 /ColorSpace /DeviceGray", "gray4x4",
     "PDF image Im1 was skipped: invalid input: PDF JPX image is 4x4; image dictionary declares 4x5"),
    ("/Width 5000 /Height 5000 /ColorSpace /DeviceGray", "siz5000",
     "PDF image Im1 was skipped: safety limit exceeded: PDF JPX image contains 25000000 pixels; maximum is 20000000"),
    ("/Width 4 /Height 4", "garbage",
     "PDF image Im1 was skipped: invalid input: JPXDecode data is neither a raw JPEG 2000 codestream nor a JP2 file"),
])
def test_jpx_header_checks_fail_before_decoding(tmp_path, entries, data, warning):
    if data == "gray4x4":
        body = jpx("L", (4, 4), 5)
    elif data == "siz5000":
        # a bare codestream header: SOC, then SIZ for one 8-bit component of 5000 x 5000
        body = (b"\xff\x4f\xff\x51\x00\x29\x00\x00" + (5000).to_bytes(4, "big") * 2 + bytes(8) +
                (5000).to_bytes(4, "big") * 2 + bytes(8) + b"\x00\x01\x07\x01\x01")
    else:
        body = b"not a codestream"
    found, warnings = draw(tmp_path, entries, body, filters="/JPXDecode")
    assert (found, warnings[0]) == ([], warning)


@pytest.mark.parametrize("content, opacity, pixel", [
    # An image XObject, an inline image and a JPEG passed through take the fill alpha as
    # their opacity; a stencil mask carries it in its pixels (painted in the fill paint).
    (b"/G gs q 20 0 0 10 5 5 cm /Im1 Do Q", "0.5", (255, 0, 0)),
    (b"/G gs q 20 0 0 10 5 5 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff\x00\x00 EI Q", "0.5", (255, 0, 0)),
    (b"/G gs q 20 0 0 10 5 5 cm /Jp Do Q", "0.5", None),
    (b"1 0 0 rg /G gs q 20 0 0 10 5 5 cm /St Do Q", "1", (255, 0, 0, 128)),
    (b"q 20 0 0 10 5 5 cm /Im1 Do Q", "1", (255, 0, 0)),
])
def test_images_carry_the_fill_alpha(tmp_path, content, opacity, pixel):
    pdf = PdfBuilder()
    image = pdf.stream(b"\xff\x00\x00", IMAGE + "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")
    stencil = pdf.stream(b"\x00", IMAGE + "/Width 1 /Height 1 /ImageMask true")
    data = jpeg("RGB", (8, 8), (255, 0, 0))
    photo = pdf.stream(data, IMAGE + "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode")
    pdf.page(content, media_box=(0, 0, 200, 100),
             resources=f"<< /ExtGState << /G << /ca 0.5 >> >> /XObject << /Im1 {ref(image)} /St {ref(stencil)} "
                       f"/Jp {ref(photo)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    [(attrs, media, png)] = images(svg)
    assert warnings == []
    assert attrs["opacity"] == opacity
    if pixel is not None:
        assert pixels(png)[2] == [pixel]


def test_images_drawn_again_are_the_same_and_follow_what_decides_their_pixels(tmp_path):
    """An image drawn many times is encoded once per page: every use carries the same
    data; a stencil in another fill colour gets its own pixels, and a stencil in black is
    a grey-and-alpha picture."""
    pdf = PdfBuilder()
    image = pdf.stream(b"\xff\x00\x00", IMAGE + "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")
    stencil = pdf.stream(b"\x00", IMAGE + "/Width 1 /Height 1 /ImageMask true")
    draws = b"q 10 0 0 10 0 0 cm /Im Do Q " * 16
    stencils = b"q 10 0 0 10 0 0 cm /St Do Q q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true ID \x00 EI Q "
    content = draws + b"0 g " + stencils + b"0 0 1 rg " + stencils
    pdf.page(content, media_box=(0, 0, 200, 100),
             resources=f"<< /XObject << /Im {ref(image)} /St {ref(stencil)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    found = images(svg)
    assert warnings == [] and len(found) == 20
    assert len({attrs["href"] for attrs, _, _ in found[:16]}) == 1
    assert pixels(found[0][2])[2] == [(255, 0, 0)]
    assert [pixels(png) for _, _, png in found[16:]] == [("LA", (1, 1), [(0, 255)])] * 2 + [
        ("RGBA", (1, 1), [(0, 0, 255, 255)])] * 2


@pytest.mark.parametrize("jobs", [1, 2])
def test_images_of_earlier_pages_are_reused_and_say_their_own_warnings(tmp_path, jobs):
    """Pages after the first take an image the document already prepared (the background
    of every slide) with the same data; a stencil still follows its fill, and an image
    whose decoding warned is decoded again, so that its warning names the page's own
    resource name."""
    pdf = PdfBuilder()
    image = pdf.stream(b"\xff\x00\x00", IMAGE + "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")
    stencil = pdf.stream(b"\x00", IMAGE + "/Width 1 /Height 1 /ImageMask true")
    short_mask = pdf.stream(b"\x80", IMAGE + "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")
    masked = pdf.stream(b"\x00\xff\x00\x00\xff\x00",
                        IMAGE + f"/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {ref(short_mask)}")
    for names, fill in ((("A", "W"), b"0 g"), (("B", "V"), b"0 0 1 rg")):
        content = (b"q 10 0 0 10 0 0 cm /%s Do Q %s q 10 0 0 10 20 0 cm /St Do Q q 10 0 0 10 40 0 cm /%s Do Q"
                   % (names[0].encode(), fill, names[1].encode()))
        pdf.page(content, media_box=(0, 0, 200, 100),
                 resources=f"<< /XObject << /{names[0]} {ref(image)} /St {ref(stencil)} /{names[1]} {ref(masked)} >> >>")
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), jobs=jobs))
    pages = [images((out / f"page-000{n}.svg").read_text()) for n in (1, 2)]
    assert pages[0][0][0]["href"] == pages[1][0][0]["href"]
    assert pixels(pages[1][0][2])[2] == [(255, 0, 0)]
    assert [pixels(page[1][2]) for page in pages] == [("LA", (1, 1), [(0, 255)]), ("RGBA", (1, 1), [(0, 0, 255, 255)])]
    assert [p["warnings"] for p in report["pages"]] == [
        [f"PDF image {name} soft mask decoded to the wrong number of samples"] for name in ("W", "V")]
